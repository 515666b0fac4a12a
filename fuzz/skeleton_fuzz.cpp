// Skeleton records: any bytes read as a tagged record, then the node tree
// built from the bones' links (which may point anywhere or form loops) and
// the record written again.
#include "fuzz/fuzz_support.h"
#include "hxlibs/hxanim/generic/skeleton.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = hx_fuzz::write_input("rig.skl", data, size);
    HXANIM::SKELETON skeleton;
    {
        HXMIGRATION::INPUT_STREAM in(path.c_str());
        uint32_t tag = 0;
        in.read(tag);
        if (!skeleton.load(in))
        {
            if (!skeleton.bones.empty())
                hx_fuzz::fail("a refused record left bones behind", std::to_string(skeleton.bones.size()));
            return 0;
        }
        in.read(tag);
    }
    if (static_cast<int64_t>(skeleton.bones.size()) * HXANIM::SKELETON::BONE_RECORD_BYTES > static_cast<int64_t>(size))
        hx_fuzz::fail("more bones than the record holds", std::to_string(skeleton.bones.size()));

    for (int32_t root = -1; root < 2; ++root)
        skeleton.get_root_node(root);
    const uint8_t wanted = size ? data[size - 1] : 0;
    skeleton.get_node_ref(static_cast<HXANIM::SKELETON::BONEINDEX>(wanted), HXANIM::NODE::REF());

    const std::string saved = hx_fuzz::scratch() + "/saved.skl";
    HXMIGRATION::OUTPUT_STREAM out(saved.c_str());
    skeleton.save(out);
    return 0;
}
