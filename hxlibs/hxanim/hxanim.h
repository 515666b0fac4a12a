// The animation library's entry: its resource path and the one animation
// manager, created by create() and deleted by destroy().
#pragma once

#include "hxlibs/hxanim/generic/animation_manager.h"
#include "hxlibs/hxcore/generic/patterns/singleton.h"

#include <string>

namespace HXANIM
{
    extern std::string resource_path;

    // Stores the path; creates the manager only when there is none.
    void create(const char* path);
    // Deletes the manager (and the registry's references) and clears the
    // singleton, which is null afterwards in every case.
    void destroy();
    const std::string& get_resource_path();
}
