// The launcher's owner of the animation library: its constructor starts the
// library with an empty animation manager and its destructor stops it; its
// loading operations walk the 947 action types and read the ".hxa" file of
// each type that is not registered yet.
#pragma once

#include "hxlibs/hxcore/generic/strings/string.h"

#include <atomic>
#include <cstdint>

class RESOURCE_LOADER
{
public:
    RESOURCE_LOADER();
    ~RESOURCE_LOADER();
    RESOURCE_LOADER(const RESOURCE_LOADER&) = delete;
    RESOURCE_LOADER& operator=(const RESOURCE_LOADER&) = delete;

    // May be polled from another thread while one thread loads.
    bool are_animations_loaded() const;
    // Every remaining action type, in ascending order.
    void load_animations();
    void load_animations_internal();
    // One action type per call; the walk ends after exactly 947 steps.
    void load_next_animation();
    void load_next_animation_internal();
    // Every record of one ".hxa" file into the manager; faults are silent.
    void load_animation_hxa(const HXCORE::STRING& path);

    // The folder the walk reads "<folder>/<action name>.hxa" from; empty
    // by default, which is the root folder. Nothing in the launcher walks.
    void set_animation_folder(const HXCORE::STRING& folder);

private:
    std::atomic<int32_t> next_action_index{0};
    HXCORE::STRING animation_folder;
};
