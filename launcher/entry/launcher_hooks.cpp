// The launcher's program hooks: the platform's main asks these for the
// application object and for the names of the per-user folders.
#include "launcher/code/launcher.h"

TARN_APPLICATION* TARN_APPLICATION::create(int16_t argc, char** argv)
{
    bool gendata = false;
    bool generate_3d = false;
    LAUNCHER::scan_arguments(argc, argv, gendata, generate_3d);
    return new LAUNCHER(gendata, generate_3d);
}

bool TARN_APPLICATION::should_close()
{
    return true;
}

const char* TARN_APPLICATION::get_application_name()
{
    return LAUNCHER::hook_application_name();
}

const char* TARN_APPLICATION::get_unique_data_folder()
{
    return LAUNCHER::hook_unique_data_folder();
}

const char* TARN_APPLICATION::get_unique_identifier()
{
    return LAUNCHER::hook_unique_identifier();
}

const char* TARN_APPLICATION::get_instance_title()
{
    return LAUNCHER::INSTANCE_TITLE;
}

bool TARN_APPLICATION::only_allow_one_instance()
{
    return true;
}
