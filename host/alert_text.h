// The text of a desktop alert box laid out in lines of the box's width,
// and the same text on one line for standard error and the log.
// Apart from the box itself (host/alert_box, over SDL), so that a program
// without boxes that links the host layer never takes the box's object in
// for a piece of the string library the two share.
#pragma once

#include <cstddef>
#include <string>

namespace host
{
    // The text as the box lays it out: lines of at most columns characters
    // (UTF-8 sequences count as one), broken at spaces, which the break
    // drops. A word longer than a line (a web address) starts a line of its
    // own and is cut after the last '/', '?', '&' or '-' that leaves the
    // piece within the line, else at the line's end. The text's own line
    // ends stay. columns 0: the text as it is.
    std::string wrap_alert_text(const std::string& text, size_t columns);

    // The text whole on one line, as a reader reads the box: each run of
    // line ends (LF, CR), with the blanks around it, becomes one space;
    // those at the start and the end go. Blanks inside a line stay.
    std::string one_line_alert_text(const std::string& text);
}
