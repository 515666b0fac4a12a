// One loaded animation: its name, one keyframe track per animated node and
// upper-cased text metadata; shared through counted references. Also the
// reader of one ".hxa" animation record.
#pragma once

#include "hxlibs/hxcore/generic/patterns/reference_counted.h"
#include "hxlibs/hxmath/generic/matrix.h"
#include "hxlibs/hxmath/generic/quat.h"
#include "hxlibs/hxmath/generic/vector3.h"
#include "hxlibs/hxmigration/generic/streams.h"
#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace HXANIM
{
    struct NODE_STATE
    {
        HXMATH::VECTOR3_BASE<float> position;
        HXMATH::QUAT_BASE<float> orientation;
        HXMATH::VECTOR3_BASE<float> scale;
    };

    // Key times and values; entry i of times belongs to entry i of values.
    template <class T>
    struct KEYFRAME_TRACK
    {
        std::vector<float> times;
        std::vector<T> values;
    };

    struct NODE_TRACK
    {
        KEYFRAME_TRACK<HXMATH::VECTOR3_BASE<float>> position;
        KEYFRAME_TRACK<HXMATH::QUAT_BASE<float>> orientation;
        KEYFRAME_TRACK<HXMATH::VECTOR3_BASE<float>> scale;
    };

    struct ANIMATION_TRACK
    {
        int32_t node_index = -1;  // -1 until the first key binds the track
        NODE_TRACK node_track;
    };

    class ANIMATION_CHANNEL : public HXCORE::REFERENCE_COUNTED<ANIMATION_CHANNEL>
    {
    public:
        // A record's first word after its marker.
        static constexpr int32_t FILE_VERSION = 4;
        // The flip tables cover at most 25 bones; texts are string records.
        static constexpr int32_t MAX_BONES = 25;
        // Mirrored tracks drive the nodes from here on.
        static constexpr int32_t MIRROR_NODE_BASE = 50;

        ANIMATION_CHANNEL() = default;
        ANIMATION_CHANNEL(const ANIMATION_CHANNEL&) = delete;
        ANIMATION_CHANNEL& operator=(const ANIMATION_CHANNEL&) = delete;

        // Appends a key to track_index. The first key binds the track to
        // node_index and reserves reserve_count entries; later keys keep
        // the first binding. An index outside the tracks adds nothing.
        void add_keyframe(int32_t node_index, const NODE_STATE& state, float time, int32_t reserve_count,
                          int32_t track_index);
        // Position from the translation row, orientation from the rotation,
        // scale one; dropped when the orientation is not of unit length.
        void add_keyframe(int32_t node_index, const HXMATH::MATRIX_BASE<float>& transform, float time,
                          int32_t reserve_count, int32_t track_index);

        // Keys and values are stored upper-cased.
        void set_metadata(const std::string& key, const std::string& value);
        // The value under the upper-cased key, or STRING::empty.
        const std::string& get_metadata(const std::string& key) const;
        // text2 "unused": text1 holds TAB-separated fields in a fixed order;
        // otherwise text1 is the action type and text2 the playback mode.
        void init_metadata(const HXMIGRATION::STRING& text1, const HXMIGRATION::STRING& text2);

        // Reads one record into this channel, named after the stream's
        // file. False for a version other than 4, a record that breaks the
        // limits (bones 0..25, texts under 1024 bytes, samples that fit in
        // the rest of the file) or one cut short. Once a read of the stream
        // has failed, no further record of it loads. A channel that failed
        // to load must be dropped.
        bool load(HXMIGRATION::BASIC_INPUT_STREAM& in);

        std::string name;
        std::vector<ANIMATION_TRACK> tracks;
        std::map<std::string, std::string> metadata;
    };
}
