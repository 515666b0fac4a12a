// How a text or data file is opened through DISK_MANAGER.
#pragma once

enum FILE_MODE : int
{
    FILE_MODE_READ = 0,
    FILE_MODE_WRITE = 1,   // created or truncated
    FILE_MODE_APPEND = 2
};
