// The render manager: its harmless defaults, the resource loader it keeps
// alive, and presentation of a window's back buffer.
#include "tarn_libs/modules/tests/winman/wm_test_app.h"

#include "hxlibs/hxanim/hxanim.h"
#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/resource_loader/resource_loader.h"
#include "tarn_libs/platform/code/colour.h"

namespace
{
    // Gives a reference to the singleton pointer itself, so a test can put a loader in place by
    // assigning through it as well as read what is there.
    RESOURCE_LOADER*& loader()
    {
        return HXCORE::MANUAL_SINGLETON<RESOURCE_LOADER>::singleton;
    }

    HXANIM::ANIMATION_MANAGER* animation_library()
    {
        return HXCORE::MANUAL_SINGLETON<HXANIM::ANIMATION_MANAGER>::singleton;
    }
}

TEST(RenderManager, StartsTheResourceLoaderOrKeepsOneAndRemovesItEitherWay)
{
    // The second round needs the first to have left no loader behind, which the assertion at its
    // start checks.
    for (const bool existing : {false, true})
    {
        SCOPED_TRACE(existing ? "a loader already running" : "no loader yet");
        ASSERT_EQ(loader(), nullptr);
        // The existing loader goes into the singleton before the render manager is built. The test
        // does not delete it: deleting the renderer takes it away, just as it takes a loader the
        // renderer started itself.
        RESOURCE_LOADER* before = existing ? (loader() = new RESOURCE_LOADER()) : nullptr;
        // Set to 1 first, so that the 0 read below can only come from the constructor.
        TARN_WINDOWED_APPLICATION::use_external_rendering = 1;
        auto* renderer = new TARN_3D::RENDER_MANAGER_NO_3D();
        EXPECT_EQ(TARN_WINDOWED_APPLICATION::use_external_rendering, 0) << "the platform copies back buffers";
        ASSERT_NE(loader(), nullptr);
        if (existing)
        {
            EXPECT_EQ(loader(), before) << "a second start keeps the loader in place";
        }
        EXPECT_NE(animation_library(), nullptr) << "the loader started the animation library";
        delete renderer;
        EXPECT_EQ(loader(), nullptr);
        EXPECT_EQ(animation_library(), nullptr) << "the library stopped with the loader";
    }
}

TEST(RenderManager, ASecondRenderManagerKeepsTheLoaderOfTheFirst)
{
    auto* first = new TARN_3D::RENDER_MANAGER_NO_3D();
    RESOURCE_LOADER* started = loader();
    ASSERT_NE(started, nullptr);
    auto* second = new TARN_3D::RENDER_MANAGER_NO_3D();
    EXPECT_EQ(loader(), started);
    delete second;
    EXPECT_EQ(loader(), nullptr) << "whichever goes first takes the loader with it";
    // The loader went with the second manager, so this destructor runs with the singleton already
    // null and has to accept that.
    delete first;  // nothing left to delete twice
    EXPECT_EQ(loader(), nullptr);
    EXPECT_EQ(animation_library(), nullptr);
}

TEST(RenderManager, DefaultsAnswerHarmlessly)
{
    TARN_3D::RENDER_MANAGER_BASE base;
    const HXCORE::STRING& hardware = base.get_graphics_hardware();
    // Addresses are compared here, not text: callers get a reference, and two calls must name the
    // same object.
    EXPECT_EQ(&hardware, &base.get_graphics_hardware()) << "one string, every call";
    // The temporary manager is gone at the end of this statement, so the string cannot be a member
    // of one manager.
    EXPECT_EQ(&hardware, &TARN_3D::RENDER_MANAGER_BASE().get_graphics_hardware()) << "shared by every manager";
    EXPECT_EQ(hardware.get_length(), 0);
    // The indexes include a negative one and one far too large; the default answers true for each
    // of them without checking the range.
    for (int index : {-1, 0, 3, 4, 5, 1000})
        EXPECT_TRUE(base.lock_backbuffer(index, 1, 0)) << index;
    EXPECT_FALSE(base.get_use_3d_rendering());
    EXPECT_FALSE(base.is_3d_capable());
}

TEST_F(WINMAN_TEST, PresentingCopiesTheBackBufferToTheScreen)
{
    ASSERT_TRUE(add(0, {800, 500}));
    ASSERT_TRUE(draw(0));
    WM_WINDOW* window = manager->get_window(0);
    IMAGE* back_buffer = manager->get_back_buffer(0);
    ASSERT_NE(back_buffer->pixels, nullptr);
    back_buffer->fill_rect(0, 0, 99, 99, COLOUR_RED, 1);
    // Cleared first, so the 1 expected below is set by the presentation and not left from the
    // drawing before it.
    platform_state().events_something_done = 0;

    TARN_3D::RENDER_MANAGER_NO_3D::singleton->render_window(*window, false);
    uint32_t rgb = 0;
    ASSERT_TRUE(host::read_window_pixel(window->handle, 50, 50, rgb));
    // The pixel read from the window has no alpha byte: red is 0xFF0000 here. Point (50, 50) lies
    // well inside the filled square from 0 to 99.
    EXPECT_EQ(rgb, 0xFF0000u);
    EXPECT_EQ(platform_state().events_something_done, 1);
    EXPECT_FALSE(back_buffer->is_dirty()) << "the copied rectangle is clean";
}
