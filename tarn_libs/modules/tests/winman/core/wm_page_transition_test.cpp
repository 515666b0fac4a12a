// Page transitions: the mix and the fades run frame by frame under the
// stepping test clock (so they take no real time and are exact), present
// every frame, end on exactly the new picture, and end even when the clock
// stalls.
#include "tarn_libs/modules/tests/winman/wm_probe.h"

#include "tarn_libs/platform/code/platform.h"

#include "host/shell.h"

#include <zlib.h>

namespace
{
    constexpr uint32_t BACKGROUND = 0xFF203040, OLD_COLOUR = 0xFFC02020, NEW_COLOUR = 0xFF2040E0,
                       BLACK = 0xFF000000;
    // A point on the old page's object only, and one on the new page's only.
    constexpr int OLD_X = 150, OLD_Y = 150, NEW_X = 450, NEW_Y = 300;

    struct FRAME
    {
        uint32_t on_old, on_new;
    };

    // Records the two probe pixels of every presented frame, and the main-
    // thread rendering switches.
    class FRAME_RECORDER : public RECORDING_RENDER_MANAGER
    {
    public:
        void render_window(WM_WINDOW& window, bool flag) override
        {
            if (IMAGE* back = window.get_back_buffer())
            {
                if (static_cast<int>(frames.size()) == keep_frame)
                {
                    kept.reset(back->width, back->height);
                    kept.copy(back, 0, 0, 0, 0, back->width, back->height, IMAGE_COPY_TYPE_OVERWRITE, 255);
                }
                frames.push_back({back->row(OLD_Y)[OLD_X].argb, back->row(NEW_Y)[NEW_X].argb});
            }
            RECORDING_RENDER_MANAGER::render_window(window, flag);
        }
        void set_main_thread_rendering(uint8_t on) override { log += on ? "main-on " : "main-off "; }

        std::vector<FRAME> frames;
        int keep_frame = -1;  // the frame whose whole picture is kept
        IMAGE kept;
    };

    // The old page's object, whose monitor answer starts a transition.
    PROBE* old_object = nullptr;

    void build_old(WM_PAGE_MANAGER& pm)
    {
        old_object = new PROBE(100, 100, 200, 150, COLOUR(OLD_COLOUR));
        pm.get_area_object(0)->add_object(old_object, 0);
    }

    void build_new(WM_PAGE_MANAGER& pm)
    {
        pm.get_area_object(0)->add_object(new PROBE(400, 250, 200, 150, COLOUR(NEW_COLOUR)), 0);
    }

    class Transition : public PAGE_TEST
    {
    protected:
        void SetUp() override
        {
            PAGE_TEST::SetUp();
            // The recorder in place of the fixture's renderer, before any
            // window exists.
            delete renderer;
            recorder = new FRAME_RECORDER;
            renderer = session.renderer = recorder;
            TARN_3D::RENDER_MANAGER_BASE::singleton = renderer;
            old_object = nullptr;
            open_window();
            pages->set_background_colour(COLOUR(BACKGROUND));
        }

        // The old page, shown and settled; then the new page asked for.
        void show_old_then_ask_for_new()
        {
            pages->set_next_page(0, build_old, nullptr, nullptr, nullptr, 0, 0, nullptr);
            pass();
            pass();
            ASSERT_EQ(pixel(OLD_X, OLD_Y), OLD_COLOUR);
            pages->set_next_page(0, build_new, nullptr, nullptr, nullptr, 0, 0, nullptr);
            recorder->frames.clear();
            recorder->log.clear();
        }

        uint32_t back_buffer_crc() const
        {
            uLong crc = crc32(0L, Z_NULL, 0);
            for (int y = 0; y < back->height; ++y)
                crc = crc32(crc, reinterpret_cast<const Bytef*>(back->row(y)), static_cast<uInt>(back->width * 4));
            return static_cast<uint32_t>(crc);
        }

        // The back buffer's CRC with the new page drawn directly, no
        // transition.
        uint32_t direct_crc()
        {
            pages->set_next_page(0, build_new, nullptr, nullptr, nullptr, 0, 0, nullptr);
            pages->change_page(0);
            pages->check_for_draw();
            return back_buffer_crc();
        }

        FRAME_RECORDER* recorder = nullptr;
    };

    TEST_F(Transition, AMixStartsOnTheOldPictureAndEndsOnExactlyTheNewOne)
    {
        show_old_then_ask_for_new();
        host::set_test_clock(1000);
        host::set_test_clock_step(10);
        recorder->keep_frame = 35;
        pages->mix_to_page(0);
        const uint32_t mixed = back_buffer_crc();
        host::clear_test_clock();
        if (const char* folder = std::getenv("WM_PICTURE_DIR"))
            image_goldens::write_png(recorder->kept, std::string(folder) + "/page_mix_halfway.png");

        const std::vector<FRAME>& f = recorder->frames;
        ASSERT_EQ(f.size(), 71u) << "one frame per 10 ms step: levels at 0, 10, ..., 700 ms";
        EXPECT_EQ(f.front().on_old, OLD_COLOUR) << "level 0: the old picture";
        EXPECT_EQ(f.front().on_new, BACKGROUND);
        EXPECT_EQ(f.back().on_old, BACKGROUND) << "level 255: the new picture";
        EXPECT_EQ(f.back().on_new, NEW_COLOUR);
        for (size_t i = 1; i < f.size(); ++i)
            ASSERT_GE(f[i].on_new & 0xFF, f[i - 1].on_new & 0xFF) << "the new page's blue grows, frame " << i;
        bool blended = false;
        for (const FRAME& frame : f)
            blended |= frame.on_new != BACKGROUND && frame.on_new != NEW_COLOUR;
        EXPECT_TRUE(blended) << "frames between show a mix";
        EXPECT_EQ(recorder->log, "main-on main-off ");
        EXPECT_EQ(shown_pixel(manager->get_window_handle(0), NEW_X, NEW_Y), NEW_COLOUR) << "presented";

        EXPECT_EQ(mixed, direct_crc());
    }

    struct FADE_CASE
    {
        const char* why;
        WM_MESG answer;  // the old page's answer that starts the transition
        bool starts_old, passes_black;
    };
    const FADE_CASE fade_cases[] = {
        {"fade in: from black to the new page", WM_MESG_FADE_IN_PAGE, false, false},
        {"fade out and in: old, black, new", WM_MESG_FADE_OUT_IN_PAGE, true, true},
        {"fade out, then the new page without a fade in", WM_MESG_FADE_OUT_THEN_CHANGE_PAGE, true, true},
    };

    void PrintTo(const FADE_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class TransitionFades : public Transition, public ::testing::WithParamInterface<FADE_CASE>
    {
    };

    TEST_P(TransitionFades, TheFadesGoThroughBlack)
    {
        const FADE_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        show_old_then_ask_for_new();
        old_object->answer = c.answer;
        host::set_test_clock(1000);
        host::set_test_clock_step(10);
        pass();  // the old page answers and the transition runs in this pass
        host::clear_test_clock();

        const std::vector<FRAME>& f = recorder->frames;
        ASSERT_GT(f.size(), 10u);
        if (c.starts_old)
            EXPECT_EQ(f.front().on_old, OLD_COLOUR);
        else
            EXPECT_EQ(f.front().on_new, BLACK);
        bool black = false;
        for (const FRAME& frame : f)
            black |= frame.on_old == BLACK && frame.on_new == BLACK;
        EXPECT_EQ(black, c.passes_black || !c.starts_old);
        EXPECT_EQ(f.back().on_new, NEW_COLOUR);
        EXPECT_EQ(f.back().on_old, BACKGROUND);
        EXPECT_EQ(pages->fade_time, 700u);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, TransitionFades, ::testing::ValuesIn(fade_cases));

    TEST_F(Transition, AFadeOutAndInTakesHalfTheTimeForEachHalf)
    {
        show_old_then_ask_for_new();
        host::set_test_clock(1000);
        host::set_test_clock_step(5);
        pages->mix_to_page(0);
        const size_t mix_frames = recorder->frames.size();
        recorder->frames.clear();
        pages->set_next_page(0, build_old, nullptr, nullptr, nullptr, 0, 0, nullptr);
        pages->fade_out_in_page(0);
        host::clear_test_clock();
        const std::vector<FRAME>& f = recorder->frames;
        size_t first_black = 0;
        while (first_black < f.size() && !(f[first_black].on_old == BLACK && f[first_black].on_new == BLACK))
            ++first_black;
        ASSERT_LT(first_black, f.size());
        EXPECT_EQ(f.front().on_new, NEW_COLOUR) << "the fade out starts from what was shown";
        // One frame per clock step, plus the frame at level 0 of each part.
        EXPECT_EQ(first_black + 1, (mix_frames - 1) / 2 + 1) << "the fade out lasts half a mix";
        EXPECT_EQ(f.size(), mix_frames + 1) << "out and in together last as long as one mix";
        EXPECT_EQ(f.back().on_old, OLD_COLOUR);
        EXPECT_EQ(pages->fade_time, 700u);
        EXPECT_EQ(recorder->log, "main-on main-off main-on main-off main-on main-off ");
    }

    struct STALLED_CLOCK_CASE
    {
        const char* why;
        uint32_t fade_time;
        size_t frames;
    };
    const STALLED_CLOCK_CASE stalled_clock_cases[] = {
        {"a frozen clock: one millisecond per frame", 40, 41},
        {"fade time 0: the new page at once", 0, 1},
    };

    void PrintTo(const STALLED_CLOCK_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class TransitionStalledClock : public Transition, public ::testing::WithParamInterface<STALLED_CLOCK_CASE>
    {
    };

    TEST_P(TransitionStalledClock, AStalledClockStillEndsTheTransition)
    {
        const STALLED_CLOCK_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        show_old_then_ask_for_new();
        host::set_test_clock(5000);  // no step: every read answers 5000
        pages->fade_time = c.fade_time;
        pages->mix_to_page(0);
        host::clear_test_clock();
        EXPECT_EQ(recorder->frames.size(), c.frames);
        EXPECT_EQ(recorder->frames.back().on_new, NEW_COLOUR);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, TransitionStalledClock, ::testing::ValuesIn(stalled_clock_cases));

    TEST_F(Transition, AClockThatGoesBackRestartsTheCountWithoutHanging)
    {
        show_old_then_ask_for_new();
        // The 32-bit clock wraps during the mix and so reads less than the
        // start: the count starts again, never below the frames shown.
        host::set_test_clock(0xFFFFFFFFull - 100);
        host::set_test_clock_step(10);
        pages->mix_to_page(0);
        host::clear_test_clock();
        EXPECT_EQ(recorder->frames.back().on_new, NEW_COLOUR);
        // 11 frames before the wrap, then a whole mix from the wrap.
        EXPECT_EQ(recorder->frames.size(), 82u);
    }
}
