// STARTER: the starter program's application object. It installs the
// launcher into the per-user installation folder when it is not there yet,
// opens it and ends the process, all during its construction.
#pragma once

#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/tarn_application.h"

class STARTER : public TARN_APPLICATION
{
public:
    // Does the whole work; every road through it ends the process.
    STARTER();
    ~STARTER() override;

    // Never reached: the process ends inside the constructor.
    bool monitor() override { return false; }

    void initialise();
    void destroy() {}
    void startup_manual_singletons() {}
    void shutdown_manual_singletons() {}

    static STARTER* instance;

    // "starter.cfg" in the "config" folder of the application data folder.
    CONFIG_FILE config_file;
};
