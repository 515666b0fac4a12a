// Shared by the fuzz targets: a private temporary home and program folder
// per fuzzing process, the input written out as a file, folder managers on
// scratch folders, and a check that a run wrote nothing outside its folder.
#pragma once

#include "tarn_libs/platform/code/disk_manager.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace hx_fuzz
{
    // Once per process, from LLVMFuzzerInitialize: the temporary home (as
    // the tests have), a base folder for DISK_MANAGER with a "data" folder
    // beside it, and an empty scratch folder. Returns the scratch folder.
    const std::string& set_up();
    const std::string& scratch();

    // The input as the file name in the scratch folder; its full path.
    std::string write_input(const char* name, const uint8_t* data, size_t size);

    // size bytes at data as the file at path, replacing it; fatal when it
    // cannot be written.
    void write_file(const std::string& path, const void* data, size_t size);

    // The whole file at path; empty when it cannot be opened.
    std::string read_file(const std::string& path);

    // A manager standing in path (an existing folder); fatal when it cannot.
    DISK_MANAGER folder_at(const std::string& path);

    // An empty folder name in the scratch folder, emptied first when it
    // exists (what an earlier input left).
    std::string fresh_folder(const char* name);

    // Every item below root, links not followed, as one name per line
    // ("name -> target" for a link), sorted.
    std::string list_tree(const std::string& root);

    // Aborts, so that libFuzzer keeps the input, with why.
    [[noreturn]] void fail(const char* what, const std::string& detail);
}
