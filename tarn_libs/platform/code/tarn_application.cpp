// The application registry and the last-input record.
#include "tarn_libs/platform/code/tarn_application.h"

std::atomic<TARN_APPLICATION*> TARN_APPLICATION::instance{nullptr};
std::atomic<uint32_t> GLOBAL_INPUT::recorded_input{0};

TARN_APPLICATION::TARN_APPLICATION()
{
    // The old object's destructor clears instance before this one is set.
    delete instance.load();
    instance.store(this);
}

TARN_APPLICATION::~TARN_APPLICATION()
{
    instance.store(nullptr);
}

TARN_APPLICATION* TARN_APPLICATION::get_instance()
{
    return instance.load();
}

void TARN_APPLICATION::shutdown()
{
    delete instance.load();
    instance.store(nullptr);
}

void GLOBAL_INPUT::record_input(uint32_t time)
{
    recorded_input.store(time);
}

uint32_t GLOBAL_INPUT::get_input_time()
{
    return recorded_input.load();
}

// Each program defines the hooks. These weak fall-backs let executables
// that are no program of the system (tests, benchmarks, tools) link
// without them: no application object, no names of their own.
__attribute__((weak)) TARN_APPLICATION* TARN_APPLICATION::create(int16_t, char**)
{
    return nullptr;
}
__attribute__((weak)) bool TARN_APPLICATION::should_close()
{
    return true;
}
__attribute__((weak)) const char* TARN_APPLICATION::get_application_name()
{
    return nullptr;
}
__attribute__((weak)) const char* TARN_APPLICATION::get_unique_data_folder()
{
    return nullptr;
}
__attribute__((weak)) const char* TARN_APPLICATION::get_unique_identifier()
{
    return nullptr;
}
__attribute__((weak)) const char* TARN_APPLICATION::get_instance_title()
{
    return nullptr;
}
__attribute__((weak)) bool TARN_APPLICATION::only_allow_one_instance()
{
    return false;
}
