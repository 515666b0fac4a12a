// The fixed vocabulary of the animation library: the 947 action types with
// their names and mirror types, the range tests, and the per-action data
// (end stance, holding hand, first ball contact) read once from the loaded
// channels' metadata.
#pragma once

#include "hxlibs/hxmath/generic/fixed_point.h"
#include "hxlibs/hxmigration/generic/array.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace HXANIM
{
    class ACTION
    {
    public:
        ACTION() = delete;

        // The types are also the table's row numbers; -1 is no animation.
        enum TYPE : int32_t
        {
            NO_ANIMATION = -1,
#define HX_ACTION(name) name,
#include "hxlibs/hxanim/generic/action/action_names.inc"
#undef HX_ACTION
        };
        static constexpr int32_t NUMBER_OF_TYPES = 947;
        // The row that answers for types out of range.
        static constexpr TYPE FALLBACK_TYPE = MOVE_STAND;
        static_assert(PLAYER_SIGNALLING_SAFETY_V2 == NUMBER_OF_TYPES - 1 && FALLBACK_TYPE == 195);

        struct ACTION_LOOKUP
        {
            // The default row, which set() appends when it grows an array.
            ACTION_LOOKUP() = default;
            ACTION_LOOKUP(TYPE type, const std::string& name);

            TYPE type = UNKNOWN;
            TYPE mirrored_type = UNKNOWN;
            // -1 ("none") until the data pass has run.
            int32_t end_stance = -1;
            int32_t hold_type = -1;
            HXMATH::FIXED_POINT start_ball_contact;
            // As built in, and so the base name of the type's animation file.
            std::string name = "UNKNOWN";
            // The name upper-cased, which look-ups compare with: the one
            // built-in name with a lower-case letter is then found by its
            // own name like every other.
            std::string lookup_name = "UNKNOWN";
        };

        // Empty until the first use builds all 947 rows at once; never
        // changes afterwards, so references to row names stay valid.
        static HXMIGRATION::ARRAY<ACTION_LOOKUP> action_table;
        // Set for good by the first data pass.
        static std::atomic<bool> extra_data_calculated;

        // Builds the table once; safe to call from several threads.
        static void build_action_table();
        // Sets every present row's mirror type again (the build does this).
        static void calculate_mirroring();
        // The type named by the name with its first "_LEFT" (or, when there
        // is none, its first "_RIGHT") exchanged for the other side; the
        // search is case-sensitive, the look-up is not. Names of 1017
        // characters or more, and names without a token, give their own
        // type. 0 when no row bears the name looked for.
        static TYPE calculate_mirrored_type(const std::string& name);
        // The type whose name equals the name in upper case, or 0. An empty
        // name gives 0 without building the table.
        static TYPE get_action_type(const std::string& name);
        // -1 gives "NO_ANIMATION"; types out of range give row 195's name.
        static const std::string& get_action_name(TYPE type);
        // -1 gives 0; types out of range give row 195's mirror (195).
        static TYPE get_mirrored_type(TYPE type);

        static bool action_can_have_other_tracks(TYPE type);
        static bool is_kick_action(TYPE type);
        static bool is_slide_tackle_action(TYPE type);

        // The action data. The first call of any getter builds the table
        // and reads every row's data from the channels registered at that
        // moment; the answers are fixed from then on, so animations must be
        // loaded first.
        static int32_t get_end_stance(TYPE type);    // row 195's when out of range
        static int32_t get_hold_type(TYPE type);     // row 195's when out of range
        static HXMATH::FIXED_POINT get_start_ball_contact(TYPE type);  // zero outside 1..946

        // The data pass, once; builds the table first when needed.
        static void calculate_remaining_data();
        // Eight units per second from the start frame to the first contact,
        // at 60 frames per second; zero without a contact frame.
        static HXMATH::FIXED_POINT calculate_start_ball_contact(TYPE type);
        // RUN, STAND, SLIDING, ON_FLOOR -> 0..3, else -1.
        static int32_t calculate_end_stance(TYPE type);
        // BOTH, LEFT, RIGHT -> 0..2, else -1.
        static int32_t calculate_holding_type(TYPE type);
        // The metadata value under key of the type's channel, else of its
        // mirror's channel, else empty. A copy: the channel may go away.
        static std::string get_metadata_string(TYPE type, const std::string& key);
    };

    // Movement speeds in metres per second. Nothing reads them.
    struct MOVE_SPEEDS
    {
        static constexpr float VERY_SLOW_WALK = 0.5f;
        static constexpr float SLOW_WALK = 1.0f;
        static constexpr float WALK = 1.524f;
        static constexpr float FAST_WALK = 2.0f;
        static constexpr float SLOW_JOG = 3.0f;
        static constexpr float JOG = 4.064f;
        static constexpr float FAST_RUN = 5.7912f;
        static constexpr float SPRINT = 7.3152f;
        static constexpr float DASHING_RUN = 7.3152f;
        static constexpr float SPRINT_BACKWARDS = 7.5f;
        static constexpr float JOG_BACKWARDS = 4.0f;
        static constexpr float WALK_BACKWARDS = WALK;
        static constexpr float WALK_SIDEWAYS = 1.5f;
        static constexpr float JOG_SIDEWAYS_45DEG = 4.7f;
        static constexpr float JOG_SIDEWAYS_90DEG = 4.8f;
        static constexpr float JOG_SIDEWAYS_135DEG = 4.5f;
        static constexpr float SPRINT_SIDEWAYS_45DEG = 7.3f;
        static constexpr float CELEBRATION_WALKING = 1.25f;
        static constexpr float CELEBRATION_JOGGING = 1.57f;
        static constexpr float CELEBRATION_RUNNING = 4.36f;
    };
}
