// The windowed application interface's statics and the cross-cast.
#include "tarn_libs/platform/code/tarn_windowed_application.h"

#include "tarn_libs/platform/code/tarn_application.h"

// Holds the two process-wide presentation flags, both clear at start, and finds the windowed
// interface at run time by casting sideways from the registered application object.
uint8_t TARN_WINDOWED_APPLICATION::use_external_rendering = 0;
uint8_t TARN_WINDOWED_APPLICATION::first_window_drawn = 0;

TARN_WINDOWED_APPLICATION::~TARN_WINDOWED_APPLICATION() = default;

TARN_WINDOWED_APPLICATION* TARN_WINDOWED_APPLICATION::get_instance()
{
    return dynamic_cast<TARN_WINDOWED_APPLICATION*>(TARN_APPLICATION::get_instance());
}
