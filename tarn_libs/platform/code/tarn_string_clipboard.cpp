// TARN_STRING and the desktop's clipboard: apart from the rest of the
// class, so that a headless program that uses strings links no desktop.
#include "tarn_libs/platform/code/tarn_string.h"

#include "tarn_libs/platform/code/platform.h"

void TARN_STRING::copy_into_clipboard() const
{
    set_clipboard_text(text);
}

bool TARN_STRING::copy_from_clipboard()
{
    char buffer[1024];
    buffer[0] = '\0';
    if (!is_text_in_clipboard() || !get_clipboard_text(buffer, sizeof buffer))
        return false;
    clear();
    *this = buffer;
    return true;
}
