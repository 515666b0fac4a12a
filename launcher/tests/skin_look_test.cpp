// The skin's look, put together from its slices the way the image boxes
// put them together: a mock-up of the download page with a message box over
// it, every button state, a check box both ways, and the splash with its
// status texts. The pictures are saved for a person to look at (into
// $HX_SKIN_MOCKUP_DIR when it is set); the probes check that each state is
// told apart and that every text is readable on what lies under it.
#include "launcher/tests/skin_data_fixture.h"

#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
    using skin_data::APPDATA;

    // Indexes of WM_STYLE_SET::runtime_boxes.
    enum BOX : int
    {
        BASE = 0,
        UP = 1,
        DOWN = 2,
        DISABLED = 3,
        OVER = 4,
        ACTIVE_UP = 5,
        HIGHLIGHTED = 9,
        EMPTY = 14,
        FULL = 15,
        BAR = 16,
        SLIDER_UP = 19,
    };

    double luminance(COLOUR colour)
    {
        auto channel = [](uint32_t value) {
            const double c = value / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.get_red()) + 0.7152 * channel(colour.get_green()) +
               0.0722 * channel(colour.get_blue());
    }

    // The usual contrast ratio of two opaque colours, 1 to 21.
    double contrast(COLOUR a, COLOUR b)
    {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    class MOCKUP
    {
    public:
        MOCKUP() : store(*WM_PAGE_TOOL_MANAGER::get_instance()) {}

        const WM_STYLE_SET& style(const char* name)
        {
            const WM_STYLE_SET* set = store.find_style_set(name, nullptr);
            EXPECT_NE(set, nullptr) << name;
            static WM_STYLE_SET empty;
            return set ? *set : empty;
        }

        IMAGE* image(const char* name)
        {
            const WM_PTM_IMAGE_INFO* record = store.find_image(name, nullptr);
            EXPECT_TRUE(record && record->image) << name;
            return record ? record->image : nullptr;
        }

        void box(IMAGE& target, const WM_STYLE_SET& set, int which, int x1, int y1, int x2, int y2)
        {
            IMAGE_BOX* found = set.runtime_boxes[which];
            ASSERT_TRUE(found && found->are_images_valid()) << (set.name ? set.name : "?") << " box " << which;
            found->draw(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                        static_cast<int16_t>(y2), &target, 0, IMAGE_COPY_TYPE_BLEND);
        }

        // A line of text in the style's font, placed by its alignment flags
        // (centred without them) inside the gaps.
        void text(IMAGE& target, const WM_STYLE_SET& set, COLOUR colour, int x1, int y1, int x2, int y2,
                  const char* words)
        {
            target.draw_single_line_string(
                static_cast<int16_t>(x1 + set.get_object_left_gap()), static_cast<int16_t>(y1 + set.get_object_top_gap()),
                static_cast<int16_t>(x2 - set.get_object_right_gap()),
                static_cast<int16_t>(y2 - set.get_object_bottom_gap()), colour, COLOUR(0), COLOUR(0), set.font,
                set.font_x_sz, set.font_y_sz, words, set.get_text_drawing_flags(), nullptr);
        }

        WM_PAGE_TOOL_MANAGER& store;
    };

    void save(const IMAGE& picture, const std::string& name)
    {
        std::vector<std::string> folders = {hx_testing::temp_home()};
        if (const char* wanted = std::getenv("HX_SKIN_MOCKUP_DIR"))
            folders.push_back(wanted);
        for (const std::string& folder : folders)
        {
            std::filesystem::create_directories(folder);
            DISK_MANAGER place;
            ASSERT_TRUE(place.set_path(folder.c_str()));
            std::string file = name;
            DATA_FILE* data = place.open_data_file(file.data(), FILE_MODE_WRITE, BYTEORDER_LITTLE);
            ASSERT_NE(data, nullptr) << folder << "/" << name;
            EXPECT_TRUE(picture.save_png(data));
            DISK_MANAGER::close(data);
        }
    }

    uint32_t at(const IMAGE& image, int x, int y)
    {
        return image.row(y)[x].argb;
    }

    struct STATE
    {
        int box;
        const char* label;
    };
    const STATE BUTTON_STATES[] = {{UP, "Normal"}, {OVER, "Hover"}, {HIGHLIGHTED, "Pressed"}, {DISABLED, "Disabled"}};

    // The colour a button draws its text in, in a state (as the button
    // chooses it: the state's own colour when the style gives one).
    COLOUR text_colour(const WM_STYLE_SET& set, int state)
    {
        if (state == OVER && set.mouse_over_text_colour.get_alpha() != 0)
            return set.mouse_over_text_colour;
        if (state == HIGHLIGHTED && set.highlight_text_colour.get_alpha() != 0)
            return set.highlight_text_colour;
        return set.fg_colour;
    }

    class SkinLook : public ::testing::Test
    {
    protected:
        SkinLook() : appdata(skin_data::staged_data())
        {
            skin_data::build_from_sources(APPDATA::skin_folder());
        }
        APPDATA appdata;
        MOCKUP skin;
    };

    TEST_F(SkinLook, ButtonStatesAreApartAndTheirTextsReadable)
    {
        for (const char* name : {"DIALOG_BUTTON_ACKNOWLEDGE", "DIALOG_BUTTON_CANCEL"})
        {
            const WM_STYLE_SET& set = skin.style(name);
            std::vector<uint32_t> centres;
            for (const STATE& state : BUTTON_STATES)
            {
                IMAGE button(120, 32);
                button.clear(COLOUR(0xFFEBEFF5), 1);
                skin.box(button, set, state.box, 0, 0, 119, 31);
                const uint32_t centre = at(button, 60, 15);
                if (state.box == OVER)
                {
                    // Hover is also the keyboard focus's look: the face of
                    // Normal with a ring inside the edge that stands out from
                    // it by 3:1 or more.
                    EXPECT_GE(contrast(COLOUR(at(button, 3, 15)), COLOUR(centres.front())), 3.0)
                        << name << ": the focus ring on #" << std::hex << centres.front();
                    EXPECT_GE(contrast(text_colour(set, OVER), COLOUR(centre)), 4.5)
                        << name << ", " << state.label << ": text on #" << std::hex << centre;
                    continue;
                }
                for (uint32_t earlier : centres)
                    EXPECT_NE(centre, earlier) << name << ": " << state.label << " looks like another state";
                centres.push_back(centre);
                if (state.box != DISABLED)
                {
                    EXPECT_GE(contrast(text_colour(set, state.box), COLOUR(centre)), 4.5)
                        << name << ", " << state.label << ": text on #" << std::hex << centre;
                }
            }
        }
    }

    TEST_F(SkinLook, TextsAreReadableOnWhatLiesUnderThem)
    {
        struct CASE
        {
            const char* style;
            int box;  // -1: on the window's background
            const char* why;
        };
        const CASE cases[] = {
            {"DIALOG_PROGRESS_BAR", EMPTY, "the download text over the empty track"},
            {"DIALOG_PROGRESS_BAR", FULL, "the download text over the fill"},
            {"DIALOG_CHECK_BOX", -1, "the check box's label on the page"},
            {"DIALOG_LABEL", -1, "labels on the page"},
            {"DIALOG_MESSAGE_TEXT_BOX_WORD", -1, "the error page's message"},
            {"DIALOG_DESCRIPTION_TEXT_BOX_WORD", BASE, "descriptions inside the frame's card"},
            {"DIALOG_PROFILE_LABEL", BASE, "profile labels inside the frame's card"},
            {"HINT", BASE, "hints on their card"},
        };
        IMAGE* background = skin.image("BACKGROUND");
        ASSERT_NE(background, nullptr);
        for (const CASE& c : cases)
        {
            const WM_STYLE_SET& set = skin.style(c.style);
            // Cards are white inside; the text's own set draws the others.
            uint32_t under = 0xFFFFFFFF;
            if (c.box == -1)
                under = at(*background, 400, 480);
            else if (std::string(c.style) != "DIALOG_DESCRIPTION_TEXT_BOX_WORD" &&
                     std::string(c.style) != "DIALOG_PROFILE_LABEL")
            {
                IMAGE part(200, 40);
                part.clear(COLOUR(0xFFFFFFFF), 1);
                skin.box(part, set, c.box, 0, 0, 199, 39);
                under = at(part, 100, 20);
            }
            EXPECT_GE(contrast(set.fg_colour, COLOUR(under)), 4.5) << c.why;
        }
    }

    // A link with the keyboard focus takes its style's active look: a
    // ground that stands out by 3:1 or more from whatever it lies on (the
    // window's background below the accent stripe along its top, where no
    // text goes, or a white card), as a button's focus ring does, and text
    // readable on that ground. The focused word also
    // counts as under the pointer, so no pointer text colour may take the
    // active one's place there.
    TEST_F(SkinLook, AFocusedLinkStandsOutAndStaysReadable)
    {
        IMAGE* background = skin.image("BACKGROUND");
        ASSERT_NE(background, nullptr);
        std::vector<uint32_t> grounds = {0xFFFFFFFFu};
        constexpr int STRIPE_ROWS = 3;
        for (int y = STRIPE_ROWS; y < background->height; y += 4)
            for (int x = 0; x < background->width; x += 4)
                grounds.push_back(at(*background, x, y));
        for (const char* name : {"TEXT_BOX_BUTTON", "DIALOG_MESSAGE_TEXT_BOX_BUTTON",
                                 "DIALOG_DESCRIPTION_TEXT_BOX_BUTTON", "DIALOG_PANEL_FRAME_TITLE_TEXT_BOX_BUTTON"})
        {
            SCOPED_TRACE(name);
            const WM_STYLE_SET& set = skin.style(name);
            ASSERT_EQ(set.active_colour.get_alpha(), 255u);
            double weakest = 21;
            uint32_t weakest_ground = 0;
            for (uint32_t ground : grounds)
                if (const double ratio = contrast(set.active_colour, COLOUR(ground)); ratio < weakest)
                {
                    weakest = ratio;
                    weakest_ground = ground;
                }
            EXPECT_GE(weakest, 3.0) << "the mark on #" << std::hex << weakest_ground;
            EXPECT_EQ(set.active_text_colour.get_alpha(), 255u);
            EXPECT_GE(contrast(set.active_text_colour, set.active_colour), 4.5) << "the text on the mark";
            EXPECT_EQ(set.mouse_over_text_colour.get_alpha(), 0u);
        }
    }

    // A description with the keyboard focus shows its background style's
    // active colour as a ring along the inside of its edge: it stands out
    // by 3:1 or more from the white card the box lies on, as a focused
    // button's ring and a focused link do, and the background's gaps keep
    // the text, the accents over the first line's capitals too, off it.
    TEST_F(SkinLook, AFocusedDescriptionsRingStandsOutBesideItsText)
    {
        const WM_STYLE_SET& set = skin.style("DIALOG_DESCRIPTION_TEXT_BOX_BACKGROUND");
        ASSERT_EQ(set.active_colour.get_alpha(), 255u);
        EXPECT_GE(contrast(set.active_colour, COLOUR(0xFFFFFFFFu)), 3.0);
        for (const int16_t gap : {set.border_left_gap, set.border_right_gap, set.border_top_gap, set.border_bottom_gap})
            EXPECT_GE(gap, TEXT_BOX::FOCUS_RING_WIDTH);
    }

    // The download page as the launcher lays it out (rows of 44, columns
    // 1 : 15 : 1), with the box "Cancel Download?" over it, and the splash.
    TEST_F(SkinLook, MockupsOfTheWindowAndTheSplash)
    {
        IMAGE page(800, 500);
        IMAGE* background = skin.image("BACKGROUND");
        ASSERT_NE(background, nullptr);
        background->put(0, 0, &page, IMAGE_COPY_TYPE_OVERWRITE, 255);

        const int left = 47, right = 752;
        // Row 0: the progress bar in an empty label.
        const WM_STYLE_SET& bar = skin.style("DIALOG_PROGRESS_BAR");
        const int y1 = bar.border_top_gap, y2 = 35 - bar.border_bottom_gap;
        skin.box(page, bar, EMPTY, left, y1, right, y2);
        skin.box(page, bar, FULL, left, y1, left + (right - left) * 42 / 100, y2);
        skin.text(page, bar, bar.fg_colour, left, 0, right, 35, "Downloading 2 of 3   42% - 812.4 Kb/s");

        // Row 1: the buttons, every state of both looks.
        int x = left;
        for (const char* name : {"DIALOG_BUTTON_ACKNOWLEDGE", "DIALOG_BUTTON_CANCEL"})
        {
            const WM_STYLE_SET& set = skin.style(name);
            for (const STATE& state : BUTTON_STATES)
            {
                skin.box(page, set, state.box, x, 46, x + 83, 77);
                skin.text(page, set, text_colour(set, state.box), x, 46, x + 83, 77, state.label);
                x += 89;
            }
        }

        // Row 2 on: the frame "Currently Downloading" with the add-on panel.
        const int top = 88, bottom = 500 - 44;
        const WM_STYLE_SET& frame = skin.style("DIALOG_PANEL_FRAME_BACKGROUND");
        skin.box(page, frame, BASE, left, top, right, bottom);
        const WM_STYLE_SET& title = skin.style("DIALOG_PANEL_FRAME_TITLE_TEXT_BOX_WORD");
        page.draw_single_line_string(static_cast<int16_t>(left + 13), static_cast<int16_t>(top + 1),
                                     static_cast<int16_t>(right - 13), static_cast<int16_t>(top + 30), title.fg_colour,
                                     COLOUR(0), COLOUR(0), title.font, title.font_x_sz, title.font_y_sz,
                                     "Currently Downloading", TEXT_STYLE_LEFT, nullptr);
        const int inner_left = left + 15, inner_top = top + 44, inner_right = right - 15;
        const WM_STYLE_SET& heading = skin.style("DIALOG_PROFILE_TITLE_ONLY");
        skin.box(page, heading, BASE, inner_left, inner_top, inner_right, inner_top + 21);
        skin.text(page, heading, heading.fg_colour, inner_left, inner_top, inner_right, inner_top + 21, "Application");
        IMAGE* logo = skin.image("APP_LOGO");
        ASSERT_NE(logo, nullptr);
        logo->put(static_cast<int16_t>(inner_left + 6), static_cast<int16_t>(inner_top + 30), &page,
                  IMAGE_COPY_TYPE_BLEND, 255);
        const WM_STYLE_SET& label = skin.style("DIALOG_PROFILE_LABEL");
        const WM_STYLE_SET& entry = skin.style("DIALOG_PROFILE_ENTRY");
        const char* rows[][2] = {{"Add On Name", "Application"}, {"Type", "Client"}, {"Build Number", "1207"},
                                 {"Size", "48.2 MB"}};
        for (int row = 0; row < 4; ++row)
        {
            const int ry = inner_top + 26 + 22 * row;
            skin.text(page, label, label.fg_colour, inner_left + 84, ry, inner_left + 220, ry + 21, rows[row][0]);
            skin.text(page, entry, entry.fg_colour, inner_left + 224, ry, inner_right, ry + 21, rows[row][1]);
        }
        const int description = inner_top + 26 + 22 * 4 + 10;
        skin.box(page, heading, BASE, inner_left, description, inner_right, description + 21);
        skin.text(page, heading, heading.fg_colour, inner_left, description, inner_right, description + 21,
                  "Description");
        const WM_STYLE_SET& words = skin.style("DIALOG_DESCRIPTION_TEXT_BOX_WORD");
        page.draw_multi_line_string(static_cast<int16_t>(inner_left + 2), static_cast<int16_t>(description + 28),
                                    static_cast<int16_t>(inner_right - 16), static_cast<int16_t>(bottom - 12),
                                    words.fg_colour, COLOUR(0), COLOUR(0), words.font, words.font_x_sz,
                                    words.font_y_sz,
                                    "The game client with its maps, sounds and the latest fixes. For more "
                                    "information and for news and support visit the web site.",
                                    TEXT_STYLE_LEFT | TEXT_STYLE_TOP);
        const WM_STYLE_SET& scroll = skin.style("DIALOG_DESCRIPTION_TEXT_BOX_SCROLLBAR");
        skin.box(page, scroll, BAR, inner_right - 10, description + 28, inner_right - 1, bottom - 12);
        skin.box(page, scroll, SLIDER_UP, inner_right - 10, description + 28, inner_right - 1, description + 60);

        // Below the frame: the check box, unticked and ticked.
        const WM_STYLE_SET& check = skin.style("DIALOG_CHECK_BOX");
        for (int ticked = 0; ticked < 2; ++ticked)
        {
            const int cx = left + 2 + ticked * 360, cy = bottom + 14;
            skin.box(page, check, ticked ? ACTIVE_UP : UP, cx, cy + 2, cx + 15, cy + 15);
            page.draw_single_line_string(static_cast<int16_t>(cx + 22), static_cast<int16_t>(cy),
                                         static_cast<int16_t>(cx + 350), static_cast<int16_t>(cy + 17),
                                         check.fg_colour, COLOUR(0), COLOUR(0), check.font, check.font_x_sz,
                                         check.font_y_sz, "Launch the game when the download is complete",
                                         TEXT_STYLE_LEFT, nullptr);
        }

        // The message box "Cancel Download?", with a hint beside it.
        const WM_STYLE_SET& dialog = skin.style("DIALOG_BACKGROUND_WARNING");
        const int dx = 400 - 190, dy = 170, dw = 380, dh = 180;
        skin.box(page, dialog, BASE, dx, dy, dx + dw - 1, dy + dh - 1);
        const WM_STYLE_SET& dialog_title = skin.style("DIALOG_TITLE");
        skin.text(page, dialog_title, dialog_title.fg_colour, dx + dialog.border_left_gap, dy + dialog.border_top_gap,
                  dx + dw - dialog.border_right_gap, dy + dialog.border_top_gap + 20, "Cancel Download?");
        const WM_STYLE_SET& message = skin.style("DIALOG_MESSAGE_TEXT_BOX_WORD");
        page.draw_multi_line_string(static_cast<int16_t>(dx + dialog.border_left_gap),
                                    static_cast<int16_t>(dy + dialog.border_top_gap + 30),
                                    static_cast<int16_t>(dx + dw - dialog.border_right_gap),
                                    static_cast<int16_t>(dy + dh - 60), message.fg_colour, COLOUR(0), COLOUR(0),
                                    message.font, message.font_x_sz, message.font_y_sz,
                                    "Are you sure that you wish to cancel the download? The download will "
                                    "resume next time you start the application",
                                    TEXT_STYLE_LEFT | TEXT_STYLE_TOP);
        const WM_STYLE_SET& yes = skin.style("DIALOG_BUTTON_POSITIVE_ACTION");
        const WM_STYLE_SET& no = skin.style("DIALOG_BUTTON_NEGATIVE_ACTION");
        const int by = dy + dh - dialog.border_bottom_gap - 32;
        skin.box(page, yes, OVER, dx + dw - 24 - 224, by, dx + dw - 24 - 120, by + 31);
        skin.text(page, yes, text_colour(yes, OVER), dx + dw - 24 - 224, by, dx + dw - 24 - 120, by + 31, "Yes");
        skin.box(page, no, UP, dx + dw - 24 - 104, by, dx + dw - 25, by + 31);
        skin.text(page, no, no.fg_colour, dx + dw - 24 - 104, by, dx + dw - 25, by + 31, "No");
        IMAGE* wait = skin.image("PLEASE_WAIT_ANIMATION");
        ASSERT_NE(wait, nullptr);
        wait->put(static_cast<int16_t>(dx + dialog.border_left_gap), static_cast<int16_t>(by + 4), 0, 0, wait->height,
                  wait->height, &page, IMAGE_COPY_TYPE_BLEND, 255);
        const WM_STYLE_SET& hint = skin.style("HINT");
        skin.box(page, hint, BASE, 640, 84, 770, 106);
        skin.text(page, hint, hint.fg_colour, 640, 84, 770, 106, "Stop the download");
        save(page, "mockup_window.png");

        // The probes: the hover, pressed and disabled buttons of one look
        // differ at their middles, and the ticked box differs from the
        // unticked one.
        EXPECT_NE(at(page, left + 42, 48), at(page, left + 89 + 42, 48));
        EXPECT_NE(at(page, left + 42, 61), at(page, left + 2 * 89 + 42, 61));
        EXPECT_NE(at(page, left + 42, 61), at(page, left + 3 * 89 + 42, 61));
        EXPECT_NE(at(page, left + 2 + 8, bottom + 23), at(page, left + 362 + 8, bottom + 23));

        // The error page: the window at 500 x 250, the background resampled
        // to it, the message in black with a red link, "Ok" centred low.
        IMAGE error(500, 250);
        IMAGE resized(800, 500);
        background->put(0, 0, &resized, IMAGE_COPY_TYPE_OVERWRITE, 255);
        resized.resize(500, 250, 1);
        resized.put(0, 0, &error, IMAGE_COPY_TYPE_OVERWRITE, 255);
        const WM_STYLE_SET& page_style = skin.style("DIALOG_BACKGROUND");
        const WM_STYLE_SET& error_words = skin.style("DIALOG_MESSAGE_TEXT_BOX_WORD");
        error.draw_multi_line_string(static_cast<int16_t>(page_style.border_left_gap),
                                     static_cast<int16_t>(page_style.border_top_gap),
                                     static_cast<int16_t>(500 - page_style.border_right_gap - 1),
                                     static_cast<int16_t>(250 - 2 * 32 - 1), COLOUR(0xFF000000), COLOUR(0), COLOUR(0),
                                     error_words.font, error_words.font_x_sz, error_words.font_y_sz,
                                     "Unable to connect to the patch server.\nPlease check your internet connection.",
                                     TEXT_STYLE_LEFT | TEXT_STYLE_TOP);
        const WM_STYLE_SET& link = skin.style("DIALOG_MESSAGE_TEXT_BOX_BUTTON");
        error.draw_single_line_string(static_cast<int16_t>(page_style.border_left_gap), 84, 480, 100,
                                      COLOUR(0xFFFF0000), COLOUR(0), COLOUR(0xFFFF0000), link.font, link.font_x_sz,
                                      link.font_y_sz, "support site", TEXT_STYLE_LEFT, nullptr);
        const WM_STYLE_SET& ok = skin.style("DIALOG_BUTTON_ACKNOWLEDGE");
        skin.box(error, ok, UP, 250 - 45, 250 - 32 - 16, 250 + 44, 250 - 32 + 15);
        skin.text(error, ok, ok.fg_colour, 250 - 45, 250 - 32 - 16, 250 + 44, 250 - 32 + 15, "Ok");
        save(error, "mockup_error_page.png");

        // The splash: the picture, the status texts as the launcher draws
        // them (black, "Success" in green, 10 x 10) and one frame of the
        // strip at x = 111 - strip width / 24, y = 150.
        IMAGE splash;
        DISK_MANAGER data;
        ASSERT_TRUE(data.set_path(skin_data::staged_data().c_str()));
        ASSERT_TRUE(splash.load(data, "splash_screen.jpg", -1, -1));
        IMAGE strip;
        ASSERT_TRUE(strip.load(data, "please_wait_animation.png", -1, -1));
        const char* lines[][2] = {{"Installed add-on versions:", ""}, {"Application", "1207"},
                                  {"", ""},
                                  {"Connect attempt 1 of 10...", "Success"},
                                  {"Sent validation request...", "Success"},
                                  {"Receiving validation response...", "Success"}};
        const int8_t font = skin.style("DEFAULT").font;
        for (int row = 0; row < 6; ++row)
        {
            const int16_t y = static_cast<int16_t>(25 + 10 * row);
            splash.draw_text(230, y, COLOUR(0xFF000000), COLOUR(0), COLOUR(0), font, 10, 10, "%s", lines[row][0]);
            const std::string value = lines[row][1];
            const COLOUR colour = value == "Success" ? COLOUR(0xFF00C800) : COLOUR(0xFF000000);
            const int16_t width = FONT_MANAGER::get_instance()->get_string_width(font, 10, 10, value.c_str(), -1, 0);
            splash.draw_text(static_cast<int16_t>(425 - width), y, colour, COLOUR(0), COLOUR(0), font, 10, 10, "%s",
                             value.c_str());
        }
        strip.put(static_cast<int16_t>(111 - strip.width / 24), 150, 0, 0, strip.height, strip.height, &splash,
                  IMAGE_COPY_TYPE_BLEND, 255);
        save(splash, "mockup_splash.png");
    }
}
