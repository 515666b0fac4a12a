// PNG loading from a data device: any bytes, every colour type and chunk
// libpng accepts, truncated and oversized images.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/platform/code/image.h"
#include "testing/memory_device.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MEMORY_DEVICE device(std::string(reinterpret_cast<const char*>(data), size));
    IMAGE image;
    if (image.load_png(&device) && (image.width <= 0 || image.height <= 0 || image.pixels == nullptr))
        hx_fuzz::fail("a loaded PNG has no pixels", std::to_string(image.width) + "x" + std::to_string(image.height));
    return 0;
}
