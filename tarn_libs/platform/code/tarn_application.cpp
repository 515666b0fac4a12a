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
