// The launcher's seams: the real effects, and which seams are in use.
#include "launcher/code/launcher_seams.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/shell.h"

std::atomic<LAUNCHER_SEAMS*> LAUNCHER_SEAMS::in_use{nullptr};

LAUNCHER_SEAMS::LAUNCHER_SEAMS() : previous(in_use.load()), installed(true)
{
    in_use.store(this);
}

LAUNCHER_SEAMS::~LAUNCHER_SEAMS()
{
    // Scoped seams end in the reverse order of their start.
    LAUNCHER_SEAMS* self = this;
    if (installed)
        in_use.compare_exchange_strong(self, previous);
}

LAUNCHER_SEAMS& LAUNCHER_SEAMS::current()
{
    static LAUNCHER_SEAMS real{REAL_TAG{}};
    LAUNCHER_SEAMS* seams = in_use.load();
    return seams ? *seams : real;
}

void LAUNCHER_SEAMS::run_pass(AUTOPATCH_SYSTEM& engine)
{
    engine.monitor();
}

void LAUNCHER_SEAMS::before_pass() {}

const char* LAUNCHER_SEAMS::current_version()
{
    return AUTOPATCH_SYSTEM::get_current_version();
}

int32_t LAUNCHER_SEAMS::run_program(DISK_MANAGER& folder, const char* name, std::string& why)
{
    const int32_t failed = start_program(folder, name, why);
    // Started: nothing is shut down or written back on this path.
    if (failed == 0)
        host::exit_process(0);
    return failed;
}

void LAUNCHER_SEAMS::generate_data(bool generate_3d)
{
    ADD_ONS_MANAGER::generate_data(generate_3d);
}

void LAUNCHER_SEAMS::status_text(int, const char*, int16_t, COLOUR) {}
