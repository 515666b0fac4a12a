// The resource loader: start and stop of the animation library, the walk
// over the action types, and its trace lines.
#include "tarn_libs/modules/code/resource_loader/resource_loader.h"

#include "hxlibs/hxanim/hxanim.h"
#include "testing/hxa_builder.h"
#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HXANIM::ANIMATION_MANAGER;

namespace
{
    // Reads the singleton pointer afresh on each call, so the tests can compare it with null
    // before, during and after a loader's life. Calls that go through the result need a running
    // library.
    ANIMATION_MANAGER* manager()
    {
        return HXCORE::MANUAL_SINGLETON<ANIMATION_MANAGER>::singleton;
    }

    HXCORE::STRING text(const std::string& value)
    {
        HXCORE::STRING s;
        s.set(value.c_str());
        return s;
    }

    // The names come in the container's own order, not in load order: GET_UP_OFF_GROUND_V2 is
    // expected first in the walk test although its type, 484, is loaded last.
    std::vector<std::string> registered()
    {
        std::vector<std::string> names;
        for (const auto& [name, channel] : manager()->animations)
            names.push_back(name);
        return names;
    }

    // Captures the trace lines while it lives.
    struct TRACE_CAPTURE
    {
        std::vector<std::string> lines;
        TRACE_CAPTURE()
        {
            // The lambda captures nothing, so the object travels as the user pointer. It must
            // therefore stay at this address for as long as the writer is set.
            BASE_APPLICATION_FRAMEWORK::set_trace_writer(
                [](const char* level, const char* message, void* user) {
                    static_cast<TRACE_CAPTURE*>(user)->lines.push_back(std::string(level) + ": " + message);
                },
                this);
        }
        // Takes the writer away before the object goes; a later trace line would otherwise be
        // pushed into a destroyed vector.
        ~TRACE_CAPTURE() { BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr); }
    };
}

TEST(ResourceLoader, StartsAndStopsTheLibrary)
{
    ASSERT_EQ(manager(), nullptr);
    {
        // Declared before the loader, so it catches the line written by the loader's constructor
        // and is destroyed after the loader.
        TRACE_CAPTURE trace;
        RESOURCE_LOADER loader;
        ASSERT_NE(manager(), nullptr);
        EXPECT_TRUE(manager()->animations.empty());
        // The same 947 that the walk test uses as its number of steps.
        EXPECT_EQ(manager()->statistics.size(), 947u);
        EXPECT_FALSE(loader.are_animations_loaded());
        EXPECT_EQ(trace.lines, (std::vector<std::string>{"TRACE: Starting resource loader"}));

        // A second start keeps the manager and replaces the path.
        ANIMATION_MANAGER* first = manager();
        HXANIM::create("/some/path");
        EXPECT_EQ(manager(), first);
        EXPECT_EQ(HXANIM::get_resource_path(), "/some/path");
        HXANIM::create("");
        EXPECT_EQ(HXANIM::get_resource_path(), "");
    }
    // The loader's destructor ran at the end of the scope above and took the manager with it.
    EXPECT_EQ(manager(), nullptr);
    HXANIM::destroy();  // with no manager: only clears the pointer
    EXPECT_EQ(manager(), nullptr);

    // The render manager's way: one loader in the singleton.
    HXCORE::MANUAL_SINGLETON<RESOURCE_LOADER>::singleton = new RESOURCE_LOADER();
    EXPECT_NE(manager(), nullptr);
    // delete leaves the pointer's value unchanged, so the next line has to clear it before anyone
    // tests it for null.
    delete HXCORE::MANUAL_SINGLETON<RESOURCE_LOADER>::singleton;
    HXCORE::MANUAL_SINGLETON<RESOURCE_LOADER>::singleton = nullptr;
    EXPECT_EQ(manager(), nullptr);
}

TEST(ResourceLoader, WalksTheActionTypes)
{
    const std::string folder = hx_testing::make_temp_dir("animations");
    // Types 1, 3 and 484; the last file is spelt as its type is named.
    for (const char* name : {"GK_SAVE_NEAR_DIVE_CATCH", "GK_SMOTHER_LEFT", "GET_UP_OFF_GROUND_v2"})
        hx_testing::write_file(folder + "/" + name + ".hxa", hx_testing::HXA_BUILDER().record(1, 2, name, "loop").bytes);
    // A file for type 2 whose name is taken before the walk reaches it.
    hx_testing::write_file(folder + "/GK_WALK_CATCH.hxa", hx_testing::HXA_BUILDER().record(1, 1, "from file", "").bytes);

    TRACE_CAPTURE trace;
    RESOURCE_LOADER loader;
    loader.set_animation_folder(text(folder));
    HXCORE::REFERENCE_COUNTER<HXANIM::ANIMATION_CHANNEL> early(new HXANIM::ANIMATION_CHANNEL());
    early->name = "GK_WALK_CATCH";
    // This has to succeed before the walk starts: the name must be taken by the time type 2 comes
    // up, although a file for it exists.
    ASSERT_EQ(manager()->add_animation(early), 0);

    // The walk begins at type 0, for which this folder has no file, so the first call registers
    // nothing and the second loads type 1.
    loader.load_next_animation();
    loader.load_next_animation();
    EXPECT_EQ(registered(), (std::vector<std::string>{"GK_SAVE_NEAR_DIVE_CATCH", "GK_WALK_CATCH"}))
        << "after two steps only type 1 is loaded";
    // Steps 2 and 3 handle the types of the same numbers: GK_WALK_CATCH is already registered,
    // GK_SMOTHER_LEFT is loaded from its file.
    for (int step = 2; step < 4; ++step)
        loader.load_next_animation();
    EXPECT_EQ(registered(), (std::vector<std::string>{"GK_SAVE_NEAR_DIVE_CATCH", "GK_SMOTHER_LEFT", "GK_WALK_CATCH"}));
    // Comparing with the object itself is what tells the two apart, since an entry built from the
    // file would have the same name.
    EXPECT_EQ(manager()->find_animation("GK_WALK_CATCH"), early) << "a registered name is skipped";

    // With the four steps above this makes 947 calls. The flag is checked before each one, so it
    // may turn true only after the last.
    for (int step = 4; step < 947; ++step)
    {
        EXPECT_FALSE(loader.are_animations_loaded());
        loader.load_next_animation();  // missing files advance silently
    }
    EXPECT_TRUE(loader.are_animations_loaded());
    EXPECT_EQ(registered(), (std::vector<std::string>{"GET_UP_OFF_GROUND_V2", "GK_SAVE_NEAR_DIVE_CATCH",
                                                      "GK_SMOTHER_LEFT", "GK_WALK_CATCH"}));
    // The file is spelt with a small v, while the registered name and the metadata have a capital
    // V. Looking up the library's own name for the type must still lead to that entry.
    EXPECT_EQ(manager()->find_animation(HXANIM::ACTION::get_action_name(HXANIM::ACTION::GET_UP_OFF_GROUND_v2))
                  ->get_metadata("Action Type"),
              "GET_UP_OFF_GROUND_V2");

    loader.load_next_animation();  // a 948th step changes nothing
    loader.load_animations();      // nor does a full walk; it still traces
    EXPECT_EQ(registered().size(), 4u);
    // Neither the single steps nor the missing files add a line; the second one comes from
    // load_animations alone.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"TRACE: Starting resource loader", "TRACE: loading animations"}));
}

TEST(ResourceLoader, LoadAnimationsVisitsEveryType)
{
    const std::string folder = hx_testing::make_temp_dir("all");
    // The two files are registered under their file names, not under the texts "last" and "first"
    // in their records. A walk that stopped short of either type would lose one of the expected
    // names.
    hx_testing::write_file(folder + "/PLAYER_SIGNALLING_SAFETY_V2.hxa", hx_testing::HXA_BUILDER().record(1, 1, "last", "").bytes);
    hx_testing::write_file(folder + "/UNKNOWN.hxa", hx_testing::HXA_BUILDER().record(1, 1, "first", "").bytes);
    RESOURCE_LOADER loader;
    loader.set_animation_folder(text(folder));
    loader.load_animations();
    EXPECT_TRUE(loader.are_animations_loaded());
    EXPECT_EQ(registered(), (std::vector<std::string>{"PLAYER_SIGNALLING_SAFETY_V2", "UNKNOWN"}));
}

TEST(ResourceLoader, AStoppedLibraryOnlyAdvances)
{
    RESOURCE_LOADER loader;
    // Stops the library under a living loader, so the calls below have no manager to register
    // with, and the loader's destructor later runs with the library already stopped.
    HXANIM::destroy();
    loader.load_next_animation();
    loader.load_animation_hxa(text("/none.hxa"));
    loader.load_animations();
    // The walk reaches its end even with nothing to load into, so code that waits for this flag is
    // not held up by a stopped library.
    EXPECT_TRUE(loader.are_animations_loaded());
}
