// The animation registry and the ".hxa" readers that fill it.
#include "hxlibs/hxanim/generic/animation_manager.h"

namespace HXANIM
{
    ANIMATION_MANAGER::ANIMATION_MANAGER() : statistics(ACTION::NUMBER_OF_TYPES) {}

    HXCORE::RESULT ANIMATION_MANAGER::add_animation(const CHANNEL_REF& channel)
    {
        if (!channel)
            return 1;
        // One insertion that fails when the key exists: no window between
        // the test and the insertion.
        return animations.try_emplace(channel->name, channel).second ? 0 : 1;
    }

    HXCORE::RESULT ANIMATION_MANAGER::add_animation(HXMIGRATION::BASIC_INPUT_STREAM& in)
    {
        return add_animation(load_animation(in));
    }

    ANIMATION_MANAGER::CHANNEL_REF ANIMATION_MANAGER::load_animation(HXMIGRATION::BASIC_INPUT_STREAM& in)
    {
        CHANNEL_REF channel(new ANIMATION_CHANNEL());
        if (!channel->load(in))
            return CHANNEL_REF();
        return channel;
    }

    HXCORE::RESULT ANIMATION_MANAGER::add_anim(const HXMIGRATION::STRING& path)
    {
        HXMIGRATION::INPUT_STREAM in(path.c_str());
        if (!in.is_open())
            return 1;
        uint32_t marker = 0;
        in.read(marker);  // stands where the marker is; not compared
        return add_animation(in);
    }

    void ANIMATION_MANAGER::add_animations_from_file(const std::string& path)
    {
        HXMIGRATION::INPUT_STREAM in(path.c_str());
        if (!in.is_open())
            return;
        // Every pass consumes at least one word, so the loop ends at the end
        // of the file whatever the records hold. A last word shorter than
        // four bytes is no marker.
        while (!in.at_end() && in.bytes_remaining() >= 4)
        {
            uint32_t word = 0;
            in.read(word);
            if (word != RECORD_MARKER)
                continue;
            (void)add_animation(in);
            uint32_t end_word = 0;
            in.read(end_word);
        }
    }

    ANIMATION_MANAGER::CHANNEL_REF ANIMATION_MANAGER::find_animation(const std::string& name) const
    {
        auto it = animations.find(HXMIGRATION::toupper(name));
        return it == animations.end() ? CHANNEL_REF() : it->second;
    }

    void ANIMATION_MANAGER::find_by_metadata(const std::string& key, const std::string& value,
                                             std::vector<CHANNEL_REF>& result) const
    {
        result.clear();
        for (const auto& [name, channel] : animations)
            if (HXMIGRATION::toupper(channel->get_metadata(key)) == value)
                result.push_back(channel);
    }

    void ANIMATION_MANAGER::release_animations()
    {
        animations.clear();
    }

    void ANIMATION_MANAGER::add_animation_played_statistic(ACTION::TYPE) {}

    void ANIMATION_MANAGER::reset_animation_statistics()
    {
        for (ANIMATION_STATISTIC& statistic : statistics)
            statistic.play_count = 0;
    }

    void ANIMATION_MANAGER::dump_animation_statistics() const
    {
        for (size_t type = 0; type < statistics.size(); ++type)
            (void)ACTION::get_action_name(static_cast<ACTION::TYPE>(type));
    }
}
