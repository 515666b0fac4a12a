// DATA_DEVICE reading: texts in both forms, core strings, integers,
// growable strings and stored images, over a memory device in any byte order or over a data
// file with its byte-order header. The input's last bytes pick the device
// and the reads; the rest is the device's content.
#include "fuzz/fuzz_support.h"
#include "hxlibs/hxcore/generic/strings/string.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/tarn_string.h"
#include "testing/memory_device.h"

#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Serves twice: as the device's read callback and, through TRANSLATOR, as the check on what a
    // translator is handed. Both strings must still be equal when it runs.
    void read_hook(char* text, char* copy)
    {
        if (std::strcmp(text, copy) != 0)
            hx_fuzz::fail("the copy handed to a read hook differs from the text", text);
    }

    // Compares first and changes the text afterwards, since the altered first letter would make
    // the comparison fail. An empty text is left alone because its first byte is the terminator.
    // The length never grows, which the length check in run() relies on.
    class TRANSLATOR : public TEXT_TRANSLATOR
    {
    public:
        void translate(char* text, char* copy) override
        {
            read_hook(text, copy);
            if (*text)
                text[0] = 'x';  // in place, as translators may
        }
    };

    // Performs the steps in order on one device, so each read meets the state that the earlier
    // ones left. Step 0x37, for example, is case 7 with argument 3, a bounded read with limit 9.
    // Low halves 9 to 15 do nothing.
    void run(const DATA_DEVICE& device, const std::vector<uint8_t>& steps, size_t content)
    {
        for (uint8_t step : steps)
        {
            // The low four bits pick the read, the high four its argument.
            const uint8_t argument = step >> 4;
            switch (step & 15)
            {
            case 0:
            {
                // Starts as null so that the delete below is harmless when the read supplies no
                // text. The delete runs whether or not the read succeeded, as the text belongs to
                // this block.
                char* text = nullptr;
                if (device.read_dynamic_text(text, argument & 1) && text && std::strlen(text) > content)
                    hx_fuzz::fail("a text longer than the device", std::to_string(std::strlen(text)));
                delete[] text;
                break;
            }
            case 1:
            {
                const int64_t buffer_size = 1 + argument;
                // Buffer sizes run from 1 to 16. The fill is a non-zero byte, so a zero found in
                // the first buffer_size bytes was written by the read; with a zero fill the
                // termination check could not fail.
                std::vector<char> buffer(static_cast<size_t>(buffer_size) + 8, '\x7F');
                if (device.read_dynamic_text(buffer.data(), buffer_size, 0) &&
                    std::memchr(buffer.data(), 0, static_cast<size_t>(buffer_size)) == nullptr)
                    hx_fuzz::fail("a text buffer left unterminated", std::to_string(buffer_size));
                break;
            }
            case 2:
            {
                HXCORE::STRING string;
                device >> string;
                break;
            }
            case 3:
            {
                TARN_STRING string;
                string.get_from_data_device(device);
                break;
            }
            case 4:
            {
                uint8_t value;
                device >> value;
                break;
            }
            case 5:
            {
                int16_t value;
                device >> value;
                break;
            }
            case 6:
            {
                uint32_t value;
                device >> value;
                break;
            }
            case 7:
            {
                std::string bytes;
                // Limits run from 0 to 45 in steps of three, so asking for nothing is covered too.
                device.read_bounded(argument * 3, bytes);
                break;
            }
            case 8:
            {
                IMAGE image;
                image.get_from_data_device(device);
                break;
            }
            default:
                break;
            }
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // FuzzedDataProvider takes integers from the end of the input and strings from the front, so
    // kind is the very last byte. Once the input runs out it yields the lowest value, and an empty
    // input means kind 0 and no steps. The remaining bytes have to be taken last, after every
    // integer.
    const uint8_t kind = input.ConsumeIntegral<uint8_t>();
    std::vector<uint8_t> steps(input.ConsumeIntegralInRange<size_t>(0, 24));
    for (uint8_t& step : steps)
        step = input.ConsumeIntegral<uint8_t>();
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    // Declared ahead of both devices because each holds a pointer to it while run() reads.
    TRANSLATOR translator;
    // The top bit picks the route: 0x81 goes through a file, 0x01 through a memory device with
    // order value 1.
    if (kind & 0x80)
    {
        // A data file whose first byte says its order.
        hx_fuzz::write_input("input.bin", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        DISK_MANAGER folder = hx_fuzz::folder_at(hx_fuzz::scratch());
        char name[] = "input.bin";
        DATA_FILE* file = folder.open_data_file(name, FILE_MODE_READ, BYTEORDER_FROM_FILE);
        // Content that cannot be opened as a data file is an acceptable outcome, not a failure.
        if (!file)
            return 0;
        file->text_read_callback = read_hook;
        file->text_translator = &translator;
        run(*file, steps, bytes.size());
        DISK_MANAGER::close(file);
        return 0;
    }
    // Any order value: only 0 is little-endian.
    MEMORY_DEVICE device(bytes, static_cast<BYTEORDER_TYPE>(kind & 0x7F));
    device.text_read_callback = read_hook;
    device.text_translator = &translator;
    run(device, steps, bytes.size());
    return 0;
}
