// TEXT_FILE reading: any bytes as a file, opened as the settings reader
// opens it (byte-order mark detection), read with the line or character
// reader, and each line written back through the escape-run writer.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/platform/code/text_file.h"

#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const uint8_t how = input.ConsumeIntegral<uint8_t>();
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    hx_fuzz::write_input("input.txt", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

    DISK_MANAGER folder = hx_fuzz::folder_at(hx_fuzz::scratch());
    char name[] = "input.txt";
    TEXT_FILE* in = folder.open_text_file(name, FILE_MODE_READ, 0);
    if (!in)
        hx_fuzz::fail("an existing file did not open", name);
    char out_name[] = "output.txt";
    TEXT_FILE* out = folder.open_text_file(out_name, FILE_MODE_WRITE, how & 1);

    // Every successful read consumes at least one byte of the file (or the
    // last, empty line): more reads than that is a reader that stopped
    // moving.
    const size_t most_reads = bytes.size() + 2;
    size_t reads = 0;
    if (how & 2)
    {
        char c = 0;
        while (*in >> c)
            if (++reads > most_reads)
                hx_fuzz::fail("the character reader does not advance", std::to_string(reads));
    }
    else
    {
        std::vector<char> line(static_cast<size_t>(in->max_line) + 16, '\x7F');
        while (*in >> line.data())
        {
            if (std::memchr(line.data(), 0, static_cast<size_t>(in->max_line)) == nullptr)
                hx_fuzz::fail("a line was not terminated inside its buffer", std::to_string(in->max_line));
            if (++reads > most_reads)
                hx_fuzz::fail("the line reader does not advance", std::to_string(reads));
            if (out)
                *out << line.data();
        }
    }
    DISK_MANAGER::close(in);
    DISK_MANAGER::close(out);
    return 0;
}
