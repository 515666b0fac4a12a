// The action table: built-in names, mirror types, range tests, and the
// action data read once from the channels' metadata.
#include "hxlibs/hxanim/generic/action/action.h"

#include "hxlibs/hxanim/generic/animation_channel.h"
#include "hxlibs/hxanim/generic/animation_manager.h"
#include "hxlibs/hxcore/generic/patterns/singleton.h"
#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include <mutex>
#include <string_view>

namespace HXANIM
{
    // Turns action numbers into names and back, pairs left actions with right ones, and answers
    // questions about an action from its number or its animation's metadata. Name and mirror
    // lookups go through build_action_table, which fills the shared table once, with each row at
    // the index of its type. Range tests compare numbers and need no table. Stance, hold and ball
    // contact are read for the whole table in one pass at the first request, so ANIMATION_MANAGER
    // and its animations must be ready by then: the results are kept and the pass is not repeated.
    HXMIGRATION::ARRAY<ACTION::ACTION_LOOKUP> ACTION::action_table;
    // Stored with release order after the last row is filled, so a thread that loads true with
    // acquire order also sees the rows. What keeps the pass from running twice is data_once, not
    // this flag.
    std::atomic<bool> ACTION::extra_data_calculated{false};

    namespace
    {
        using TABLE = HXMIGRATION::ARRAY<ACTION::ACTION_LOOKUP>;

        // Each HX_ACTION entry becomes its name as text, and its position in the list becomes its
        // type number. The list must therefore keep the order of ACTION::TYPE; the assertion below
        // compares only the counts.
        constexpr const char* BUILT_IN_NAMES[] = {
#define HX_ACTION(name) #name,
#include "hxlibs/hxanim/generic/action/action_names.inc"
#undef HX_ACTION
        };
        static_assert(std::size(BUILT_IN_NAMES) == ACTION::NUMBER_OF_TYPES);

        // Two guards are needed: the metadata pass reaches build_action_table again through
        // get_action_name, and call_once entered again on its own flag would deadlock.
        std::once_flag table_once;
        std::once_flag data_once;

        // Ignores case, since both sides went through the same toupper. The rows are scanned in
        // order, so the first of two equal names wins; an empty or unlisted name gives UNKNOWN.
        ACTION::TYPE find_type(const TABLE& table, const std::string& name)
        {
            if (name.empty())
                return ACTION::UNKNOWN;
            const std::string wanted = HXMIGRATION::toupper(name);
            for (const ACTION::ACTION_LOOKUP& row : table.elements)
                if (row.lookup_name == wanted)
                    return row.type;
            return ACTION::UNKNOWN;
        }

        // Exchanges the first "_LEFT" for "_RIGHT", or, if there is none, the first "_RIGHT" for
        // "_LEFT", and looks up the result: KICK_LEFT_LOW_SOFT leads to KICK_RIGHT_LOW_SOFT. A
        // name with neither token gives its own type, and a partner that is not in the table gives
        // UNKNOWN. The tokens are matched in upper case only, unlike the lookup itself.
        ACTION::TYPE mirrored_type_in(const TABLE& table, const std::string& name)
        {
            // The name's own type when it is too long to swap: the original
            // swapped in a 1024-byte buffer and kept that limit.
            constexpr size_t LONGEST_SWAPPED = 1023;
            // Built from c_str, so the text ends at the first null character.
            const std::string_view text(name.c_str());
            std::string_view token = "_LEFT", partner = "_RIGHT";
            size_t at = text.find(token);
            if (at == std::string_view::npos)
            {
                std::swap(token, partner);
                at = text.find(token);
            }
            // The longest name still swapped has 1016 characters, as 1016 + 7 is exactly 1023.
            if (at == std::string_view::npos || name.size() + 7 > LONGEST_SWAPPED)
                return find_type(table, name);
            std::string swapped(text.substr(0, at));
            swapped += partner;
            swapped += text.substr(at + token.size());
            return find_type(table, swapped);
        }

        // Needs the names of all rows in place, because a partner can stand later in the table
        // than the row being filled.
        void mirror_rows(TABLE& table)
        {
            for (size_t i = 0; i < table.size(); ++i)
                table[i].mirrored_type = mirrored_type_in(table, table[i].name);
        }

        // Both ends are included, and last must not be below first. For 10 to 20, type 15 gives 5
        // <= 10 and is inside, while type 9 wraps to 4294967295 and is outside.
        bool in_range(ACTION::TYPE type, int32_t first, int32_t last)
        {
            // As unsigned offsets, so negative types are outside every range.
            return static_cast<uint32_t>(type) - static_cast<uint32_t>(first) <=
                   static_cast<uint32_t>(last - first);
        }

        // The sign is tested before the cast, which would turn a negative type into a huge index.
        bool in_table(ACTION::TYPE type)
        {
            return type >= 0 && static_cast<size_t>(type) < ACTION::action_table.size();
        }

        // Types without a row share the row of FALLBACK_TYPE. The table must be built before the
        // call, since an empty one has no fallback row either.
        const ACTION::ACTION_LOOKUP& row_or_fallback(ACTION::TYPE type)
        {
            return ACTION::action_table[static_cast<size_t>(in_table(type) ? type : ACTION::FALLBACK_TYPE)];
        }

        // The value of the first entry whose text equals the metadata text.
        template <size_t N>
        int32_t code_of(const std::string& text, const std::pair<int32_t, const char*> (&codes)[N])
        {
            for (const auto& [value, name] : codes)
                if (text == name)
                    return value;
            // Covers both absent metadata, which arrives as empty text, and a text not in the
            // list. The comparison is exact, including case.
            return -1;
        }
    }

    // The upper-case copy is stored so that find_type converts only the name it looks for, not
    // every row on every search.
    ACTION::ACTION_LOOKUP::ACTION_LOOKUP(TYPE type, const std::string& name)
        : type(type), name(name), lookup_name(HXMIGRATION::toupper(name))
    {
    }

    void ACTION::build_action_table()
    {
        // Built aside and published whole under a once guard: no thread can
        // see a partly built table and take it for a built one.
        std::call_once(table_once, [] {
            TABLE table;
            table.elements.reserve(NUMBER_OF_TYPES);
            // Storing type t at index t is what lets the other methods use a type directly as an
            // index.
            for (int32_t t = 0; t < NUMBER_OF_TYPES; ++t)
                table.set(ACTION_LOOKUP(static_cast<TYPE>(t), BUILT_IN_NAMES[t]), t);
            // Works on the local table; going through calculate_mirrored_type here would enter
            // table_once a second time.
            mirror_rows(table);
            action_table = std::move(table);
        });
    }

    // Recomputes every mirror even when the table was built long before, so changed row names are
    // taken into account.
    void ACTION::calculate_mirroring()
    {
        build_action_table();
        mirror_rows(action_table);
    }

    ACTION::TYPE ACTION::calculate_mirrored_type(const std::string& name)
    {
        // An empty name gives UNKNOWN before any row is read, so it needs no table.
        if (!name.empty())
            build_action_table();
        return mirrored_type_in(action_table, name);
    }

    ACTION::TYPE ACTION::get_action_type(const std::string& name)
    {
        if (name.empty())
            return UNKNOWN;
        build_action_table();
        return find_type(action_table, name);
    }

    // The reference points to a static text or into the table, so nothing is copied. NO_ANIMATION
    // is answered before the table is touched; other types without a row get the fallback row's
    // name.
    const std::string& ACTION::get_action_name(TYPE type)
    {
        static const std::string no_anim_str = "NO_ANIMATION";
        if (type == NO_ANIMATION)
            return no_anim_str;
        build_action_table();
        return row_or_fallback(type).name;
    }

    ACTION::TYPE ACTION::get_mirrored_type(TYPE type)
    {
        if (type == NO_ANIMATION)
            return UNKNOWN;
        build_action_table();
        return row_or_fallback(type).mirrored_type;
    }

    // The ranges rest on the order of the enumerators: an action inserted between two bounds joins
    // that group, and moving a bound changes its members.
    bool ACTION::action_can_have_other_tracks(TYPE type)
    {
        return in_range(type, MOVE_STAND, RUN_LEFT_135DEG) ||
               in_range(type, WALK_RIGHT_135DEG, MOVE_SPRINT_BACKWARDS_RIGHT_135DEG) ||
               in_range(type, STAND_OFF_BALL_IN_PLAY, STAND_OFF_BALL_DEAD_TIME_V8) ||
               in_range(type, STOP_BALL_FOOT_RIGHT, RUN_STOP_BALL_FOOT_RIGHT_RUN_LOW) ||
               in_range(type, LINESMAN_IDLE_STAND_07, LINESMAN_WALK_RIGHT_90DEG_SIDEWAYS);
    }

    bool ACTION::is_kick_action(TYPE type)
    {
        return in_range(type, KICK_LEFT_LOW_SOFT, KICK_OVERHEAD_RIGHT);
    }

    bool ACTION::is_slide_tackle_action(TYPE type)
    {
        return in_range(type, TACKLE_LEFT_SLIDING, SLIDE_TACKLE_90_DEGREE_RIGHT_V3) ||
               in_range(type, SLIDE_TACKLE_DEGREE_LEFT, SLIDE_TACKLE_LEFT_LOW);
    }

    // 0 to 3 as listed in calculate_end_stance, or -1 when the metadata names none of them. A type
    // without a row gets the fallback row's value.
    int32_t ACTION::get_end_stance(TYPE type)
    {
        calculate_remaining_data();
        return row_or_fallback(type).end_stance;
    }

    int32_t ACTION::get_hold_type(TYPE type)
    {
        calculate_remaining_data();
        return row_or_fallback(type).hold_type;
    }

    HXMATH::FIXED_POINT ACTION::get_start_ball_contact(TYPE type)
    {
        calculate_remaining_data();
        // No fallback row here: type 0 and types outside the built-in range have no contact time
        // and give zero.
        if (type < 1 || type >= NUMBER_OF_TYPES)
            return HXMATH::FIXED_POINT::ZERO;
        return action_table[static_cast<size_t>(type)].start_ball_contact;
    }

    void ACTION::calculate_remaining_data()
    {
        build_action_table();
        // A second thread arriving during the pass waits here until every row is filled, so the
        // getters read finished rows.
        std::call_once(data_once, [] {
            for (size_t i = 0; i < action_table.size(); ++i)
            {
                ACTION_LOOKUP& row = action_table[i];
                row.start_ball_contact = calculate_start_ball_contact(row.type);
                row.end_stance = calculate_end_stance(row.type);
                row.hold_type = calculate_holding_type(row.type);
            }
            extra_data_calculated.store(true, std::memory_order_release);
        });
    }

    // Takes the frames from "Start Frame" to "Start Ball Contact", divides by 60 and multiplies by
    // 8. Contact 45 with start 15 leaves 30 frames, 30 / 60 is 0.5, and the result is 4. Without a
    // contact entry it is zero.
    HXMATH::FIXED_POINT ACTION::calculate_start_ball_contact(TYPE type)
    {
        const HXMIGRATION::STRING contact(get_metadata_string(type, "Start Ball Contact"));
        if (contact.size() == 0)
            return HXMATH::FIXED_POINT::ZERO;
        // Both values are digits only (get_value skips signs), so the
        // difference cannot overflow.
        int32_t frames = contact.get_value();
        const HXMIGRATION::STRING start(get_metadata_string(type, "Start Frame"));
        // Without a start entry the contact frame counts from 0.
        if (start.size() != 0)
            frames -= start.get_value();
        // A contact before the start frame counts as contact at the start.
        if (frames < 0)
            frames = 0;
        return HXMATH::FIXED_POINT(frames) / HXMATH::FIXED_POINT(60) * HXMATH::FIXED_POINT(8);
    }

    int32_t ACTION::calculate_end_stance(TYPE type)
    {
        static const std::pair<int32_t, const char*> stance_defs[] = {
            {0, "RUN"}, {1, "STAND"}, {2, "SLIDING"}, {3, "ON_FLOOR"}};
        return code_of(get_metadata_string(type, "Animation End Position"), stance_defs);
    }

    int32_t ACTION::calculate_holding_type(TYPE type)
    {
        static const std::pair<int32_t, const char*> holding_defs[] = {{0, "BOTH"}, {1, "LEFT"}, {2, "RIGHT"}};
        return code_of(get_metadata_string(type, "Main hand"), holding_defs);
    }

    // Empty text stands for every failure: no manager, a type outside the table (any type while it
    // is still empty), or no animation for the action or its mirror.
    std::string ACTION::get_metadata_string(TYPE type, const std::string& key)
    {
        ANIMATION_MANAGER* manager = HXCORE::MANUAL_SINGLETON<ANIMATION_MANAGER>::singleton;
        if (!manager || !in_table(type))
            return std::string();
        const ACTION_LOOKUP& row = action_table[static_cast<size_t>(type)];
        HXCORE::REFERENCE_COUNTER<ANIMATION_CHANNEL> channel = manager->find_animation(row.name);
        // An action without an animation of its own uses the metadata of its mirrored action.
        if (!channel)
            channel = manager->find_animation(get_action_name(row.mirrored_type));
        if (!channel)
            return std::string();
        return channel->get_metadata(key);
    }
}
