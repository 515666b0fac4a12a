// The run's result codes, which the launcher shows with a text and a
// support article (AUTOPATCH_SYSTEM::get_error_str, get_error_url). Their
// own header so that the pieces below the engine (ARCHIVE_RECEIVER) report
// with them without seeing the engine.
#pragma once

#include <cstdint>

enum AUTOPATCH_ERROR_CODE : int32_t
{
    AUTOPATCH_ERROR_NONE = 0,
    AUTOPATCH_ERROR_CONNECT = 1,
    AUTOPATCH_ERROR_MEMORY = 2,
    AUTOPATCH_ERROR_CORRUPT_DOWNLOAD = 3,
    AUTOPATCH_ERROR_UNZIP = 4,
    AUTOPATCH_ERROR_OPEN_PACKAGE = 5,
    AUTOPATCH_ERROR_EXTRACT = 6,
    AUTOPATCH_ERROR_CONFIG_MISSING = 7,
    AUTOPATCH_ERROR_SERVER = 8
};
