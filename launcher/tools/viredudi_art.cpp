// viredudi_art: draws the default skin's slices and images and the splash
// screen into the launcher's data folder. The build runs it; a person can
// run it too. Exit status 0 on success, 1 when a file could not be drawn or
// written, 2 for a bad command line.
#include "launcher/tools/skin_art.h"

#include "tarn_libs/platform/code/tarn_application.h"

#include <cstdio>
#include <string>

// The program hooks whose answers differ from the platform's defaults.
const char* TARN_APPLICATION::get_application_name()
{
    return "Quendale";
}
const char* TARN_APPLICATION::get_instance_title()
{
    return "viredudi_art";
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: viredudi_art DATA_FOLDER FONT_FOLDER\n"
                             "  DATA_FOLDER  the launcher's data folder, holding skins/viredudi\n"
                             "  FONT_FOLDER  a folder with FreeSans.otf and FreeSansBold.otf\n");
        return 2;
    }
    std::string error;
    if (!skin_art::generate(argv[1], argv[2], error))
    {
        std::fprintf(stderr, "viredudi_art: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
