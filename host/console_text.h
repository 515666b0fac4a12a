// Text for the terminal: the system's 8-bit text (ISO 8859-1) written in
// the character set the terminal reads, the one the user's locale names.
//
// Promises: the process's own locale is never changed (the engine's text
// handling must not depend on where it runs); any thread may call these;
// nothing fails: what cannot be converted becomes '?'.
#pragma once

#include <string>
#include <string_view>

namespace host
{
    // The codeset of the locale the environment names (LC_ALL, LC_CTYPE,
    // LANG, as the C library reads them), as nl_langinfo(CODESET) names it
    // ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"). A locale that is not
    // installed gives the set its name says after the '.' ("UTF-8" of
    // "en_GB.UTF-8"), else ASCII: a terminal is set up by the name, whether
    // the locale is installed or not.
    std::string console_charset();

    // ISO 8859-1 text in charset: UTF-8 with two bytes for each character
    // above 0x7F, ISO 8859-1 as it stands, any other set through the C
    // library's converter (iconv). A character the set cannot hold, and
    // every control character (below 0x20, 0x7F, and 0x80 to 0x9F), becomes
    // '?': a text from outside must not steer the terminal. A set the
    // converter does not know is taken for ASCII.
    std::string latin1_to_charset(std::string_view text, const std::string& charset);

    // latin1_to_charset with console_charset, read once per process.
    std::string latin1_for_console(std::string_view text);
}
