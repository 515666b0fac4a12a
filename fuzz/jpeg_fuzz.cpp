// JPEG loading from a data device, at the file's own size or placed into
// a size the caller asks for (the input's last four bytes).
#include "fuzz/fuzz_support.h"
#include "tarn_libs/platform/code/image.h"
#include "testing/memory_device.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Mostly the file's own size, as the launcher asks; sometimes another.
    int16_t width = 0, height = 0;
    if (input.ConsumeIntegral<uint8_t>() & 1)
    {
        width = input.ConsumeIntegralInRange<int16_t>(-2, 300);
        height = input.ConsumeIntegralInRange<int16_t>(-2, 300);
    }
    MEMORY_DEVICE device(input.ConsumeRemainingBytesAsString());
    IMAGE image;
    if (!image.load_jpg(&device, width, height))
        return 0;
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr)
        hx_fuzz::fail("a loaded JPEG has no pixels", std::to_string(image.width) + "x" + std::to_string(image.height));
    if ((width > 0 && image.width != width) || (height > 0 && image.height != height))
        hx_fuzz::fail("a JPEG was not placed into the size asked for", std::to_string(image.width) + "x" + std::to_string(image.height));
    return 0;
}
