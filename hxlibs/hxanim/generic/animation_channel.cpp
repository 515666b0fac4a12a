// Animation channels: keyframe tracks, metadata, and the record reader.
#include "hxlibs/hxanim/generic/animation_channel.h"

#include "hxlibs/hxanim/generic/skeleton.h"
#include "hxlibs/hxmigration/generic/files.h"

#include <algorithm>

namespace HXANIM
{
    namespace
    {
        using VECTOR3 = HXMATH::VECTOR3_BASE<float>;
        using QUAT = HXMATH::QUAT_BASE<float>;
        using MATRIX = HXMATH::MATRIX_BASE<float>;

        // The fields of an "unused" record's first text, by position; null
        // fields are not kept.
        constexpr const char* METADATA_FIELDS[] = {
            nullptr,       nullptr,         "Starting Pos",       "Ending Pos",       "Action Type",
            "Playback Mode", "Action Description", "HX Type",     "Start Frame",      "Start Ball Contact",
            "End Ball Contact", "End Frame", "Animation End Position", "Main hand"};

        // Only capacity changes here; the track keeps its length, and the next appends up to count
        // entries need no reallocation.
        template <class T>
        void reserve(KEYFRAME_TRACK<T>& track, size_t count)
        {
            track.times.reserve(count);
            track.values.reserve(count);
        }

        // Times and values grow together here, which keeps both vectors equally long so that one
        // index serves both.
        template <class T>
        void append(KEYFRAME_TRACK<T>& track, float time, const T& value)
        {
            track.times.push_back(time);
            track.values.push_back(value);
        }

        // Rx(rx) x Ry(ry) x Rz(rz) with the rotations the files were made
        // with, translation row (px, py, pz, 1).
        MATRIX bone_matrix(float rx, float ry, float rz, float px, float py, float pz)
        {
            MATRIX x, y, z;
            x.set_rotation_x(rx, true);
            y.set_rotation_y(ry, true);
            z.set_rotation_z(rz, true);
            // The translation sits in row 3, so points are row vectors and the leftmost factor
            // acts first: x, then y, then z. Another order of factors gives a different pose.
            MATRIX m = (x * y) * z;
            m(3, 0) = px;
            m(3, 1) = py;
            m(3, 2) = pz;
            m(3, 3) = 1.0f;
            return m;
        }
    }

    void ANIMATION_CHANNEL::add_keyframe(int32_t node_index, const NODE_STATE& state, float time,
                                         int32_t reserve_count, int32_t track_index)
    {
        if (track_index < 0 || static_cast<size_t>(track_index) >= tracks.size())
            return;
        ANIMATION_TRACK& track = tracks[static_cast<size_t>(track_index)];
        // Space is reserved once, with the first key that is stored. A reserve_count of zero or
        // less becomes 0, because a negative count cast to size_t would ask for an enormous
        // allocation.
        if (track.node_index == -1)
        {
            track.node_index = node_index;
            const size_t count = reserve_count > 0 ? static_cast<size_t>(reserve_count) : 0;
            reserve(track.node_track.position, count);
            reserve(track.node_track.orientation, count);
            reserve(track.node_track.scale, count);
        }
        // All three tracks receive a key at the same time, so they stay equally long even when a
        // value does not change.
        append(track.node_track.position, time, state.position);
        append(track.node_track.orientation, time, state.orientation);
        append(track.node_track.scale, time, state.scale);
    }

    void ANIMATION_CHANNEL::add_keyframe(int32_t node_index, const MATRIX& transform, float time,
                                         int32_t reserve_count, int32_t track_index)
    {
        NODE_STATE state;
        state.position = VECTOR3(transform(3, 0), transform(3, 1), transform(3, 2));
        state.orientation = QUAT(transform);
        state.scale = VECTOR3::ONE;
        // A key dropped here does not bind the track and leaves a gap in its times. Tracks of one
        // channel can therefore differ in length, so look keys up by time and not by frame number.
        if (!state.orientation.is_normalised(QUAT::QUAT_EPSILON_SQ))
            return;
        add_keyframe(node_index, state, time, reserve_count, track_index);
    }

    void ANIMATION_CHANNEL::set_metadata(const std::string& key, const std::string& value)
    {
        metadata.insert_or_assign(HXMIGRATION::toupper(key), HXMIGRATION::toupper(value));
    }

    const std::string& ANIMATION_CHANNEL::get_metadata(const std::string& key) const
    {
        // The reference points into the map and shows a new value if the key is set again. A
        // missing key and a stored empty value look the same to the caller.
        auto it = metadata.find(HXMIGRATION::toupper(key));
        return it == metadata.end() ? HXMIGRATION::STRING::empty : it->second;
    }

    void ANIMATION_CHANNEL::init_metadata(const HXMIGRATION::STRING& text1, const HXMIGRATION::STRING& text2)
    {
        if (text2 != "unused")
        {
            set_metadata("Action Type", text1);
            set_metadata("Playback Mode", text2);
            return;
        }
        // Fields are numbered from 0; an empty field still takes its number,
        // and a TAB at the very end starts no further field.
        size_t start = 0;
        // For "A", TAB, TAB, "Walk", field 0 is "A" and has no key, field 1 is empty, and field 2
        // stores "WALK" under "STARTING POS".
        for (size_t field = 0; start < text1.size(); ++field)
        {
            size_t end = text1.find('\t', start);
            if (end == std::string::npos)
                end = text1.size();
            // The table has entries for positions 0 to 13; later fields are passed over. An empty
            // field makes no entry, so it cannot overwrite an earlier value.
            if (field < std::size(METADATA_FIELDS) && METADATA_FIELDS[field] && end > start)
                set_metadata(METADATA_FIELDS[field], text1.substr(start, end - start));
            start = end + 1;
        }
    }

    bool ANIMATION_CHANNEL::load(HXMIGRATION::BASIC_INPUT_STREAM& in)
    {
        // Upper case is what find_animation looks up. Records read from one stream share this
        // name, and the registry refuses a name it already holds.
        name = HXMIGRATION::toupper(HXMIGRATION::extract(HXMIGRATION::STRING(in.file_name), HXMIGRATION::PATH_NAME));

        int32_t version = 0;
        in.read(version);
        if (version != FILE_VERSION || in.failed())
            return false;

        // Every count below comes from the file, so each is checked before
        // it sizes anything.
        int32_t bone_count = 0, frame_count = 0;
        in.read(bone_count);
        // The bound also keeps the casts to uint8_t below lossless and the track count at 50 or
        // less.
        if (bone_count < 0 || bone_count > MAX_BONES)
            return false;
        in.read(frame_count);
        HXMIGRATION::STRING text1, text2;
        in.read_string(text1).read_string(text2);  // a text of 1024 bytes or more fails the stream
        if (in.failed())
            return false;
        // A negative frame count is treated as 0: such a record still loads, with its metadata and
        // with tracks that no key has bound.
        const int64_t frames = frame_count > 0 ? frame_count : 0;
        constexpr int64_t SAMPLE_BYTES = 6 * sizeof(float);
        // The product is taken in 64 bits, where even the largest frame count times 25 bones times
        // 24 bytes fits. For example, 60 frames of 20 bones need 28800 bytes.
        if (frames * bone_count * SAMPLE_BYTES > in.bytes_remaining())
            return false;

        init_metadata(text1, text2);
        // Each bone owns two neighbouring tracks: bone 3 fills track 6 as recorded and track 7
        // mirrored.
        tracks.resize(static_cast<size_t>(2 * bone_count));

        // Frame k is at k single-precision additions of 1/60.
        const float frame_time = 1.0f / 60.0f;
        float time = 0.0f;
        // Without the test on bone_count, a record with no bones could spin through a huge frame
        // count, since its sample size of 0 passes the check above.
        for (int32_t frame = 0; bone_count > 0 && frame < frame_count; ++frame)
        {
            for (int32_t bone = 0; bone < bone_count; ++bone)
            {
                // One read per sample rather than six: a long record is
                // hundreds of thousands of samples.
                unsigned char sample[6 * sizeof(float)];
                in.read(sample, static_cast<int32_t>(sizeof sample));
                auto value = [&](int i) {
                    return HXMIGRATION::BASIC_INPUT_STREAM::from_little_endian<float>(sample + 4 * i);
                };
                const float rx = value(0), ry = value(1), rz = value(2), px = value(3), py = value(4), pz = value(5);
                add_keyframe(bone & 0xFF, bone_matrix(rx, ry, rz, px, py, pz), time, frame_count, 2 * bone);
                // Mirroring across the plane x = 0 keeps rx and negates ry, rz and px: angles (10,
                // 20, 30) at (1, 2, 3) become (10, -20, -30) at (-1, 2, 3). The track stays beside
                // its source bone, but the node it drives belongs to the opposite bone, offset by
                // 50.
                const int32_t mirror =
                    SKELETON::get_flipped_index(static_cast<uint8_t>(bone_count), static_cast<uint8_t>(bone)) +
                    MIRROR_NODE_BASE;
                add_keyframe(mirror, bone_matrix(rx, -ry, -rz, -px, py, pz), time, frame_count, 2 * bone + 1);
            }
            // Time advances after the last bone, so the keys of one frame share one time.
            // Computing it as frame times frame_time instead would round differently in later
            // frames.
            time += frame_time;
        }
        // Never hand out a half-filled channel.
        return !in.failed();
    }
}
