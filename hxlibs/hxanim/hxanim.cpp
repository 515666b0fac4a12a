// The animation library's start and stop.
#include "hxlibs/hxanim/hxanim.h"

namespace HXANIM
{
    std::string resource_path;

    void create(const char* path)
    {
        // The path is replaced on every call, even when the manager already exists; a null path is
        // stored as an empty string.
        resource_path = path ? path : "";
        if (!HXCORE::MANUAL_SINGLETON<ANIMATION_MANAGER>::singleton)
            HXCORE::MANUAL_SINGLETON<ANIMATION_MANAGER>::singleton = new ANIMATION_MANAGER();
    }

    void destroy()
    {
        delete HXCORE::MANUAL_SINGLETON<ANIMATION_MANAGER>::singleton;
        // Clearing the pointer lets a second destroy delete null harmlessly and a later create
        // build a new manager.
        HXCORE::MANUAL_SINGLETON<ANIMATION_MANAGER>::singleton = nullptr;
    }

    const std::string& get_resource_path()
    {
        return resource_path;
    }
}
