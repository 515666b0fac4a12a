// Text for the terminal over the C library's locales and iconv.
#include "host/console_text.h"

#include <cctype>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace host
{
    namespace
    {
        // Finds the character set the terminal reads and writes ISO 8859-1 text in it.
        // latin1_for_console takes the set from console_charset and passes it to
        // latin1_to_charset, which handles UTF-8 and ISO 8859-1 itself and opens an iconv
        // converter for other sets. Bytes are handled one by one, control characters first, so one
        // that cannot be shown costs a single '?' and the rest goes on.
        constexpr const char* ASCII = "ANSI_X3.4-1968";

        // Lower case, without '-' and '_': "UTF-8", "utf8" and "UTF_8"
        // alike.
        std::string folded(const std::string& name)
        {
            std::string plain;
            // tolower is undefined for negative values other than EOF, hence the cast for bytes
            // above 0x7F.
            for (const char c : name)
                if (c != '-' && c != '_')
                    plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return plain;
        }

        // The locale's name as the C library picks it from the environment.
        std::string locale_name()
        {
            // The first variable that is set and not empty wins; an empty one counts as unset.
            for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
                if (const char* value = std::getenv(variable); value && *value)
                    return value;
            return "";
        }

        bool control(unsigned char c)
        {
            return c < 0x20 || (c >= 0x7F && c <= 0x9F);
        }
    }

    std::string console_charset()
    {
        // A locale object of its own: setlocale would change the process's.
        if (locale_t environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr)))
        {
            const std::string codeset = nl_langinfo_l(CODESET, environment);
            freelocale(environment);
            return codeset;
        }
        const std::string name = locale_name();
        const size_t dot = name.find('.');
        if (dot == std::string::npos || dot + 1 == name.size())
            return ASCII;
        // In "de_DE.ISO-8859-15@euro" the dot is at 5 and the '@' at 17, so 11 characters are
        // taken: "ISO-8859-15". Without an '@' the length is larger than what is left, and substr
        // stops at the end of the name.
        const std::string codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
        return codeset.empty() ? ASCII : codeset;
    }

    std::string latin1_to_charset(std::string_view text, const std::string& charset)
    {
        const std::string set = folded(charset);
        const bool utf8 = set == "utf8";
        const bool latin1 = set == "iso88591" || set == "latin1";
        iconv_t converter = reinterpret_cast<iconv_t>(-1);
        if (!utf8 && !latin1)
            converter = iconv_open(charset.c_str(), "ISO-8859-1");
        // False as well when iconv_open fails; bytes below 0x80 then pass and those above become
        // '?'.
        const bool converting = converter != reinterpret_cast<iconv_t>(-1);

        std::string shown;
        for (const char c : text)
        {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (control(byte))
                shown += '?';
            else if (converting)
            {
                // One character at a time: one the set lacks is replaced
                // alone.
                char in[1] = {c};
                char out[16];
                char* in_at = in;
                char* out_at = out;
                size_t in_left = sizeof in, out_left = sizeof out;
                if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1))
                    shown += '?';
                else
                    shown.append(out, static_cast<size_t>(out_at - out));
            }
            else if (byte < 0x80 || latin1)
                shown += c;
            else if (utf8)
            {
                // An ISO 8859-1 byte is its own code point, so two bytes are enough: 0xE9 gives
                // 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
                shown += static_cast<char>(0xC0 | (byte >> 6));
                shown += static_cast<char>(0x80 | (byte & 0x3F));
            }
            else
                shown += '?';
        }
        if (converting)
        {
            // A set with shift states ends in its initial one.
            char out[16];
            char* out_at = out;
            size_t out_left = sizeof out;
            if (iconv(converter, nullptr, nullptr, &out_at, &out_left) != static_cast<size_t>(-1))
                shown.append(out, static_cast<size_t>(out_at - out));
            iconv_close(converter);
        }
        return shown;
    }

    std::string latin1_for_console(std::string_view text)
    {
        // C++ initialises a local static once even when threads race here; a later change of the
        // environment has no effect.
        static const std::string charset = console_charset();
        return latin1_to_charset(text, charset);
    }
}
