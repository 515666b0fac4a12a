// The one registry of loaded animation channels, keyed by channel name,
// with a play counter per action type; and the readers that fill it from
// ".hxa" records.
#pragma once

#include "hxlibs/hxanim/generic/action/action.h"
#include "hxlibs/hxanim/generic/animation_channel.h"
#include "hxlibs/hxcore/generic/patterns/reference_counted.h"
#include "hxlibs/hxcore/generic/results/result.h"
#include "hxlibs/hxmigration/generic/streams.h"
#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace HXANIM
{
    class ANIMATION_MANAGER
    {
    public:
        using CHANNEL_REF = HXCORE::REFERENCE_COUNTER<ANIMATION_CHANNEL>;

        // A record's marker word, "SMNA" from the low byte: 53 4D 4E 41 on disk.
        static constexpr uint32_t RECORD_MARKER = 0x414E4D53;

        struct ANIMATION_STATISTIC
        {
            uint32_t play_count = 0;
        };

        ANIMATION_MANAGER();
        ANIMATION_MANAGER(const ANIMATION_MANAGER&) = delete;
        ANIMATION_MANAGER& operator=(const ANIMATION_MANAGER&) = delete;

        // Registers the channel under its name as it is: 0, or 1 (nothing
        // changes) when that name is taken or the reference is null.
        HXCORE::RESULT add_animation(const CHANNEL_REF& channel);
        // Reads one record from a stream standing behind its marker and
        // registers it: 1 when it does not load or the name is taken.
        HXCORE::RESULT add_animation(HXMIGRATION::BASIC_INPUT_STREAM& in);
        // A new channel read from the stream, or null.
        CHANNEL_REF load_animation(HXMIGRATION::BASIC_INPUT_STREAM& in);
        // Skips the file's first word and reads one record from the rest.
        HXCORE::RESULT add_anim(const HXMIGRATION::STRING& path);
        // Reads every marked record of a ".hxa" file; a file that does not
        // open, and every fault inside one, is silent.
        void add_animations_from_file(const std::string& path);

        // Looks the name up in upper case.
        CHANNEL_REF find_animation(const std::string& name) const;
        // The channels whose upper-cased metadata under key equals value
        // byte for byte (value is not upper-cased), in name order.
        void find_by_metadata(const std::string& key, const std::string& value,
                              std::vector<CHANNEL_REF>& result) const;
        void release_animations();

        // The counters are never incremented.
        void add_animation_played_statistic(ACTION::TYPE type);
        void reset_animation_statistics();
        // Walks the types and fetches their names; writes nothing.
        void dump_animation_statistics() const;

        std::map<std::string, CHANNEL_REF> animations;
        std::vector<ANIMATION_STATISTIC> statistics;
    };
}
