// Start and stop of the animation library, and the walk over the action
// types that loads their animation files.
#include "tarn_libs/modules/code/resource_loader/resource_loader.h"

#include "hxlibs/hxanim/hxanim.h"
#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"

namespace
{
    HXANIM::ANIMATION_MANAGER* manager()
    {
        return HXCORE::MANUAL_SINGLETON<HXANIM::ANIMATION_MANAGER>::singleton;
    }
}

RESOURCE_LOADER::RESOURCE_LOADER()
{
    BASE_APPLICATION_FRAMEWORK::output_trace("Starting resource loader");
    HXANIM::create("");
}

RESOURCE_LOADER::~RESOURCE_LOADER()
{
    HXANIM::destroy();
}

bool RESOURCE_LOADER::are_animations_loaded() const
{
    return next_action_index.load(std::memory_order_acquire) >= HXANIM::ACTION::NUMBER_OF_TYPES;
}

void RESOURCE_LOADER::load_animations()
{
    BASE_APPLICATION_FRAMEWORK::output_trace("loading animations");
    while (!are_animations_loaded())
        load_next_animation_internal();
}

void RESOURCE_LOADER::load_animations_internal()
{
    load_animations();
}

void RESOURCE_LOADER::load_next_animation()
{
    load_next_animation_internal();
}

void RESOURCE_LOADER::load_next_animation_internal()
{
    const int32_t index = next_action_index.load(std::memory_order_acquire);
    if (index >= HXANIM::ACTION::NUMBER_OF_TYPES)
        return;
    const std::string& name = HXANIM::ACTION::get_action_name(static_cast<HXANIM::ACTION::TYPE>(index));
    // Without a manager (the library stopped under the loader) there is
    // nothing to look in or load into: the step only advances.
    if (!name.empty() && manager() && !manager()->find_animation(name))
    {
        // The table keeps the name alive, so the string may refer to it.
        HXCORE::STRING name_text;
        name_text.set(name.c_str(), -1, HXCORE::COPY_MODE_REFERENCE);
        load_animation_hxa(animation_folder.add("/").add(name_text).add(".hxa"));
    }
    next_action_index.fetch_add(1, std::memory_order_acq_rel);
}

void RESOURCE_LOADER::load_animation_hxa(const HXCORE::STRING& path)
{
    if (!manager())
        return;
    HXCORE::STRING::STRING_PROXY text = path.get_buffer();
    manager()->add_animations_from_file(text.as_c8());
}

void RESOURCE_LOADER::set_animation_folder(const HXCORE::STRING& folder)
{
    animation_folder = folder;
}
