// ".hxa" animation files: any bytes scanned for records by the file
// reader, and one record read by the single-record reader.
#include "fuzz/fuzz_support.h"
#include "hxlibs/hxanim/generic/animation_manager.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = hx_fuzz::write_input("walk.hxa", data, size);
    HXANIM::ANIMATION_MANAGER manager;
    manager.add_animations_from_file(path);
    for (const auto& [name, channel] : manager.animations)
    {
        if (name != "WALK" || !channel)
            hx_fuzz::fail("a channel registered under another name", name);
        // Two tracks per bone, and at most 25 bones.
        if (channel->tracks.size() > 50)
            hx_fuzz::fail("more tracks than a skeleton has bones", std::to_string(channel->tracks.size()));
    }
    std::vector<HXANIM::ANIMATION_MANAGER::CHANNEL_REF> found;
    manager.find_by_metadata("Action Type", "WALK", found);

    HXANIM::ANIMATION_MANAGER single;
    single.add_anim(HXMIGRATION::STRING(path));
    return 0;
}
