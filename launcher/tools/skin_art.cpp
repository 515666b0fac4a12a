// The default skin's art: one light palette with azure accents, drawn as
// distance-field shapes (anti-aliased rounded corners, chevrons and check
// marks) and cut into the slices that the image boxes put together.
#include "launcher/tools/skin_art.h"

#include "launcher/tools/art_canvas.h"

#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace skin_art
{
    namespace
    {
        // The palette: ink and slate greys on near-white panels, one azure
        // accent, navy for the splash and the logo.
        const RGBA INK = rgb(0x1B2430);
        const RGBA WHITE = rgb(0xFFFFFF);
        const RGBA BORDER = rgb(0xC9D2DD);
        const RGBA SHADOW = rgb(0x0E1B2E, 0.20f);
        const RGBA NAVY_TOP = rgb(0x1B3152);
        const RGBA NAVY_BOTTOM = rgb(0x0C1828);
        const RGBA AZURE = rgb(0x2F6FE4);
        const RGBA AZURE_LIGHT = rgb(0x5FA0FF);
        const RGBA SPLASH_PANEL = rgb(0xF7F9FC);

        // Where the files go; every write goes through the platform's disk
        // manager, as the program reads them back.
        class OUTPUT
        {
        public:
            // The caller's string is held by reference and must outlive this object. It is also
            // the state shared by the writes: the drawing functions ignore the returned flags and
            // the outcome is read from it at the end.
            explicit OUTPUT(std::string& error_in) : error(error_in) {}

            bool png(const std::string& folder, const std::string& name, const ART_CANVAS& canvas)
            {
                IMAGE image;
                canvas.to_image(image, true);
                return write(folder, name + ".png", image, false);
            }

            bool write(const std::string& folder, const std::string& file, const IMAGE& image, bool jpeg)
            {
                // After the first failure later writes do nothing, so the message that is kept
                // names the first file or folder that went wrong.
                if (!error.empty())
                    return false;
                // The result of creating the folder is not looked at, because it may well exist
                // already; set_path just below decides whether it can be used.
                std::error_code ignored;
                std::filesystem::create_directories(folder, ignored);
                DISK_MANAGER place;
                if (!place.set_path(folder.c_str()))
                {
                    error = "cannot enter " + folder;
                    return false;
                }
                // A local copy gives a non-const pointer to the name, as file itself is const.
                std::string name = file;
                DATA_FILE* data = place.open_data_file(name.data(), FILE_MODE_WRITE, BYTEORDER_LITTLE);
                if (!data)
                {
                    error = "cannot write " + folder + "/" + file;
                    return false;
                }
                // Quality 92 keeps the panel's plain colour plain: the status
                // texts are drawn on it.
                const bool saved = jpeg ? image.save_jpg(data, 92, 0) : image.save_png(data);
                // The file is closed even if saving failed, and a failed close counts as a failed
                // write too.
                const bool closed = DISK_MANAGER::close(data);
                if (!saved || !closed)
                    error = "cannot write " + folder + "/" + file;
                return error.empty();
            }

            // A slice set cut from canvas: corners cw x ch, one-pixel edges
            // and centre taken from column cx and row cy.
            void nine(const std::string& folder, const std::string& base, const ART_CANVAS& canvas, int left, int top,
                      int right, int bottom)
            {
                const int w = canvas.width(), h = canvas.height();
                // The repeated column and row are the first ones after the left and top corners,
                // so the drawing must already be straight there. The canvas needs at least left +
                // 1 + right columns and top + 1 + bottom rows; with a larger canvas the rest of
                // the middle is not written.
                const int cx = left, cy = top;
                png(folder, base + "_top_left", canvas.crop(0, 0, left, top));
                png(folder, base + "_top_mid", canvas.crop(cx, 0, 1, top));
                png(folder, base + "_top_right", canvas.crop(w - right, 0, right, top));
                png(folder, base + "_mid_left", canvas.crop(0, cy, left, 1));
                png(folder, base + "_mid_mid", canvas.crop(cx, cy, 1, 1));
                png(folder, base + "_mid_right", canvas.crop(w - right, cy, right, 1));
                png(folder, base + "_bottom_left", canvas.crop(0, h - bottom, left, bottom));
                png(folder, base + "_bottom_mid", canvas.crop(cx, h - bottom, 1, bottom));
                png(folder, base + "_bottom_right", canvas.crop(w - right, h - bottom, right, bottom));
            }

            // Left cap, one middle column, right cap, all of the canvas's
            // height: the middle repeats across, so vertical gradients stay.
            void across(const std::string& folder, const std::string& base, const ART_CANVAS& canvas, int left,
                        int right)
            {
                const int w = canvas.width(), h = canvas.height();
                // For a 40-pixel canvas with caps of 10 this writes columns 0 to 9, column 10 and
                // columns 30 to 39. Columns 11 to 29 are left out, so nothing that varies across
                // the middle survives.
                png(folder, base + "_left", canvas.crop(0, 0, left, h));
                png(folder, base + "_mid", canvas.crop(left, 0, 1, h));
                png(folder, base + "_right", canvas.crop(w - right, 0, right, h));
            }

            std::string& error;
        };

        // ---- controls

        struct BUTTON_LOOK
        {
            // Becomes the last part of the file name before the slice's own suffix, so a change
            // here renames the files.
            const char* state;
            // An alpha of 0 in highlight does more than leave out the light line: button then
            // shades the top edge as for a pressed button.
            RGBA top, bottom, border, highlight;
            bool raised;  // a soft shadow under it; a pressed button sits flat
            RGBA ring = {};  // the keyboard focus's mark inside the border; none at alpha 0
        };

        // The keyboard focus's mark: a ring 2 pixels wide, 2 pixels inside
        // the button's edge, on the face of the unfocused button.
        void focus_ring(ART_CANVAS& canvas, float w, float body, RGBA colour)
        {
            canvas.fill(
                [=](float x, float y) {
                    // The larger of two distances is the overlap of two shapes, and a negated
                    // distance is the outside of one: this keeps what is in the outer rectangle
                    // but not in the inner one. The radii 4.5 and 2.5 differ by the ring's width,
                    // so both arcs turn around the same centre and the ring is equally wide in the
                    // corners.
                    return std::max(rounded_rect_distance(x, y, 2, 2, w - 2, body - 2, 4.5f),
                                    -rounded_rect_distance(x, y, 4, 4, w - 4, body - 4, 2.5f));
                },
                solid(colour), 0, 0, canvas.width() - 1, static_cast<int>(body));
        }

        // The face takes 30 rows and the last two are for the shadow. Flat buttons keep those two
        // rows empty, so a button does not change size between its states.
        constexpr int BUTTON_HEIGHT = 32;
        // Must be wider than the corner rounding of the face (6) and of the focus ring (6.5 from
        // the edge), because the column just after the cap is the one that is repeated.
        constexpr int BUTTON_CAP = 10;

        ART_CANVAS button(const BUTTON_LOOK& look)
        {
            ART_CANVAS canvas(2 * BUTTON_CAP + 20, BUTTON_HEIGHT);
            const float w = static_cast<float>(canvas.width());
            const float body = BUTTON_HEIGHT - 2.0f;
            // Drawn first, so the face hides all but its lower rim. In the middle columns row 30
            // gets the full 0.16 and row 31, whose centre lies on the shadow's edge, gets half of
            // it.
            if (look.raised)
                canvas.rounded_rect(0.5f, 1.5f, w - 0.5f, body + 1.5f, 6.5f, solid(rgb(0x0E1B2E, 0.16f)));
            // The gradient runs from 1 to body - 1, the part inside the one-pixel border, so both
            // end colours fall on the visible face.
            canvas.framed_rect(0, 0, w, body, 6, 1, solid(look.border), vertical(look.top, look.bottom, 1, body - 1));
            if (look.highlight.a > 0)
                canvas.capsule(6, 1.5f, w - 6, 1.5f, 0.5f, solid(look.highlight));
            else
                // Pressed: the top lies in a little shade.
                canvas.fill(
                    [=](float x, float y) {
                        // The face inside the border, cut off below y = 4. The shade fades to
                        // nothing at the same height, so the cut leaves no visible line.
                        return std::max(rounded_rect_distance(x, y, 1, 1, w - 1, body - 1, 5), y - 4.0f);
                    },
                    vertical(rgb(0x0E1B2E, 0.14f), rgb(0x0E1B2E, 0.0f), 1, 4), 0, 0, canvas.width() - 1, 5);
            // The ring goes on last, over the face and its highlight, so neither can dim it.
            if (look.ring.a > 0)
                focus_ring(canvas, w, body, look.ring);
            return canvas;
        }

        void buttons(OUTPUT& out, const std::string& folder)
        {
            // "over" is also the look of the button with the keyboard focus:
            // the face of "up" with a ring of at least 3:1 against it, so
            // that the focused button is seen at a glance (white on the
            // primary face about 5.5:1, the accent on the neutral face about
            // 4.6:1).
            const std::vector<BUTTON_LOOK> primary = {
                // White text keeps a contrast of 4.5 or more on each.
                {"up", rgb(0x3168D6), rgb(0x2150B4), rgb(0x1B4596), rgb(0xFFFFFF, 0.28f), true},
                {"over", rgb(0x3168D6), rgb(0x2150B4), rgb(0x1B4596), rgb(0xFFFFFF, 0.28f), true, rgb(0xFFFFFF)},
                {"down", rgb(0x1C469C), rgb(0x2352B4), rgb(0x163A80), rgb(0, 0.0f), false},
                {"highlighted", rgb(0x1C469C), rgb(0x2352B4), rgb(0x163A80), rgb(0, 0.0f), false},
                {"disabled", rgb(0xBFCDE6), rgb(0xB3C3E0), rgb(0xA9B9D6), rgb(0xFFFFFF, 0.25f), false},
            };
            // As in the primary set, "highlighted" repeats the look of "down", and those two have
            // a gradient that runs from dark to light, the reverse of "up". The two entries have
            // to be changed together to stay alike.
            const std::vector<BUTTON_LOOK> neutral = {
                {"up", rgb(0xFFFFFF), rgb(0xEEF2F7), rgb(0xB8C3D1), rgb(0xFFFFFF, 0.9f), true},
                {"over", rgb(0xFFFFFF), rgb(0xEEF2F7), rgb(0xB8C3D1), rgb(0xFFFFFF, 0.9f), true, rgb(0x2F6FE4)},
                {"down", rgb(0xDCE3EC), rgb(0xE9EEF4), rgb(0xA6B2C2), rgb(0, 0.0f), false},
                {"highlighted", rgb(0xDCE3EC), rgb(0xE9EEF4), rgb(0xA6B2C2), rgb(0, 0.0f), false},
                {"disabled", rgb(0xF3F5F8), rgb(0xEEF1F5), rgb(0xD6DCE4), rgb(0xFFFFFF, 0.5f), false},
            };
            // A look gives three files, for example primary_up_left, primary_up_mid and
            // primary_up_right.
            for (const BUTTON_LOOK& look : primary)
                out.across(folder, std::string("primary_") + look.state, button(look), BUTTON_CAP, BUTTON_CAP);
            for (const BUTTON_LOOK& look : neutral)
                out.across(folder, std::string("neutral_") + look.state, button(look), BUTTON_CAP, BUTTON_CAP);
        }

        // The tick: two strokes with round ends.
        void check_mark(ART_CANVAS& canvas, float size, RGBA colour)
        {
            // The points are laid out on a 14 x 14 square and scaled from there, stroke width
            // included.
            const float s = size / 14.0f;
            // Both strokes share the point (6.0, 9.6), where their round ends merge into a clean
            // corner. A translucent colour would show darker at that joint, as it is blended twice
            // there.
            canvas.capsule(3.6f * s, 7.2f * s, 6.0f * s, 9.6f * s, 1.05f * s, solid(colour));
            canvas.capsule(6.0f * s, 9.6f * s, 10.6f * s, 4.4f * s, 1.05f * s, solid(colour));
        }

        void check_boxes(OUTPUT& out, const std::string& folder)
        {
            struct LOOK
            {
                const char* state;
                RGBA top, bottom, border;
                bool ticked;
                RGBA tick;
                // Looks that give no width get 1; the two keyboard focus looks set 2.
                float border_width = 1;
            };
            // "over" is also the box with the keyboard focus: a border twice
            // as wide in the accent (about 4.6:1 against the white face).
            const std::vector<LOOK> looks = {
                {"up", rgb(0xFFFFFF), rgb(0xF3F6FA), rgb(0x9AA8BA), false, {}},
                {"over", rgb(0xFFFFFF), rgb(0xF3F6FA), rgb(0x2F6FE4), false, {}, 2},
                {"down", rgb(0xDDE4EE), rgb(0xE8EDF3), rgb(0x8593A6), false, {}},
                {"highlighted", rgb(0xDDE4EE), rgb(0xE8EDF3), rgb(0x8593A6), false, {}},
                {"disabled", rgb(0xF1F3F6), rgb(0xF1F3F6), rgb(0xCDD4DE), false, {}},
                {"active_up", rgb(0x3168D6), rgb(0x2150B4), rgb(0x1B4596), true, WHITE},
                {"active_over", rgb(0x3168D6), rgb(0x2150B4), rgb(0x1B2430), true, WHITE, 2},
                {"active_down", rgb(0x1C469C), rgb(0x2352B4), rgb(0x163A80), true, rgb(0xE6EEFC)},
                {"active_highlighted", rgb(0x1C469C), rgb(0x2352B4), rgb(0x163A80), true, rgb(0xE6EEFC)},
                {"active_disabled", rgb(0xB7C7E4), rgb(0xB7C7E4), rgb(0xA9B9D6), true, rgb(0xF4F7FC)},
            };
            for (const LOOK& look : looks)
            {
                ART_CANVAS canvas(14, 14);
                // A wider border grows inwards, so the box stays 14 x 14 in every state: with a
                // width of 2 the face shrinks to 2..12 and its corner radius to 1.5.
                canvas.framed_rect(0, 0, 14, 14, 3.5f, look.border_width, solid(look.border),
                                   vertical(look.top, look.bottom, 1, 13));
                if (look.ticked)
                    check_mark(canvas, 14, look.tick);
                // The box is written whole, not in slices, under names such as check_up and
                // check_active_up.
                out.png(folder, std::string("check_") + look.state, canvas);
            }
        }

        void progress_bar(OUTPUT& out, const std::string& folder)
        {
            // The literal 24 and the highlight's end at 19 below are worked out from CAP: 2 x 8 +
            // 8 = 24. They have to follow if CAP changes. CAP must also stay above the corner
            // radius of 6 for the middle column to be straight.
            constexpr int H = 22, CAP = 8;
            ART_CANVAS empty(2 * CAP + 8, H);
            // The gradient ends at row 8 and its lower colour holds from there down, which gives
            // the empty track a shaded top and makes it look hollow.
            empty.framed_rect(0, 0, 24, H, 6, 1, solid(rgb(0xC3CDD9)), vertical(rgb(0xE2E8F0), rgb(0xF3F6FA), 1, 8));
            out.across(folder, "progress_empty", empty, CAP, CAP);

            ART_CANVAS full(2 * CAP + 8, H);
            full.framed_rect(0, 0, 24, H, 6, 1, solid(rgb(0x3B78DC)), vertical(rgb(0x8DBBFB), rgb(0x5593F2), 1, H - 1));
            // A little thicker than a pixel: row 1 is fully covered and row 2 by about a fifth, so
            // the light line has a soft lower edge. It runs level through column 8, the one that
            // is repeated.
            full.capsule(5, 1.6f, 19, 1.6f, 0.6f, solid(rgb(0xFFFFFF, 0.45f)));
            out.across(folder, "progress_full", full, CAP, CAP);
        }

        // A card with a soft shadow, lifted 2 pixels above its shadow. The
        // slices meet on the one row and column where the card's sides run
        // straight: corners above it take the top rounding, corners below it
        // the bottom rounding and the deeper shadow.
        struct CARD
        {
            ART_CANVAS canvas;
            int corner;  // left and right corner width
            int top;     // top corner height; the bottom ones take the rest
        };

        CARD card(int margin, int radius, RGBA accent)
        {
            // For margin 10 and radius 10 the corner is 20 and the canvas 41 x 41. The one extra
            // pixel is the straight column and row between the roundings.
            const int corner = margin + radius;
            const int size = 2 * corner + 1;
            // The top corner is 2 less than the side corners because the card sits 2 pixels
            // higher: with 10 and 10 it is 18 rows, the straight row is 18, and 22 rows remain
            // below.
            CARD made{ART_CANVAS(size, size), corner, margin - 2 + radius};
            ART_CANVAS& canvas = made.canvas;
            const float x0 = static_cast<float>(margin), x1 = static_cast<float>(size - margin);
            const float y0 = static_cast<float>(margin) - 2, y1 = static_cast<float>(size - margin) - 2;
            // The shadow lies 2 pixels below the card and is drawn before it. A blur of margin - 1
            // lets the fade end one pixel before the canvas edge at the sides, so the outer slices
            // do not end in a hard line.
            canvas.shadow(x0, y0 + 2, x1, y1 + 2, static_cast<float>(radius), static_cast<float>(margin) - 1, SHADOW);
            const float r = static_cast<float>(radius);
            canvas.framed_rect(x0, y0, x1, y1, r, 1, solid(BORDER), solid(WHITE));
            // The accent is the top 4 pixels of the card's own outline, border included, so it
            // follows the rounded corners. A colour with alpha 0, as the menu passes, leaves the
            // card plain.
            if (accent.a > 0)
                canvas.fill(
                    [=](float x, float y) {
                        return std::max(rounded_rect_distance(x, y, x0, y0, x1, y1, r), y - (y0 + 4));
                    },
                    solid(accent), 0, 0, size - 1, static_cast<int>(y0) + 6);
            return made;
        }

        void nine_card(OUTPUT& out, const std::string& folder, const std::string& base, const CARD& made)
        {
            const int size = made.canvas.height();
            // The bottom height is what remains after the top corner and the one repeated row, so
            // the three heights add up to the canvas: 18 + 1 + 22 = 41.
            out.nine(folder, base, made.canvas, made.corner, made.top, made.corner, size - made.top - 1);
        }

        void dialogs(OUTPUT& out, const std::string& folder)
        {
            struct KIND
            {
                const char* name;
                RGBA accent;
            };
            // "dialog" and "dialog_confirm" share one accent and come out as equal pictures under
            // two names, so that either can be changed alone.
            const KIND kinds[] = {{"dialog", rgb(0x2F6FE4)},
                                  {"dialog_confirm", rgb(0x2F6FE4)},
                                  {"dialog_warning", rgb(0xE3A008)},
                                  {"dialog_error", rgb(0xD14343)}};
            for (const KIND& kind : kinds)
                nine_card(out, folder, kind.name, card(10, 10, kind.accent));
        }

        void popups(OUTPUT& out, const std::string& folder)
        {
            ART_CANVAS hint(13, 13);
            // The canvas is 13 wide, two corners of 6 and one middle pixel, and the radius of 4
            // stays inside the corners.
            hint.rounded_rect(0, 0, 13, 13, 4, solid(rgb(0x1D2B40, 0.96f)));
            out.nine(folder, "hint", hint, 6, 6, 6, 6);

            // With margin 6 and radius 6 the slices are 12 wide at the sides, 10 high at the top
            // and 14 at the bottom.
            nine_card(out, folder, "menu", card(6, 6, rgb(0, 0.0f)));

            ART_CANVAS separator(3, 9);
            // Paints row 4 alone, the middle one of nine. The edges lie on whole pixels and the
            // radius is 0, so the line is sharp and runs through all three slices without a break.
            separator.rounded_rect(0, 4, 3, 5, 0, solid(rgb(0xDDE3EA)));
            out.across(folder, "menu_sep", separator, 1, 1);
        }

        // The frame "Currently Downloading": a bordered card whose top rows
        // are the title band and its divider.
        void frame(OUTPUT& out, const std::string& folder)
        {
            // The canvas is 25 x 45: rows 0 to 31 form the top slices with the divider as their
            // last row, row 32 is repeated downwards, and 12 rows close the card.
            constexpr int CORNER = 12, BAND = 32, BOTTOM = 12;
            ART_CANVAS canvas(2 * CORNER + 1, BAND + 1 + BOTTOM);
            const float w = static_cast<float>(canvas.width()), h = static_cast<float>(canvas.height());
            canvas.framed_rect(0, 0, w, h, 8, 1, solid(BORDER), solid(WHITE));
            // The band uses the outline one pixel in, with the radius reduced from 8 to 7, so the
            // card's border stays visible around it. It is cut off at y = 31, just above the
            // divider.
            canvas.fill(
                [=](float x, float y) { return std::max(rounded_rect_distance(x, y, 1, 1, w - 1, h - 1, 7), y - 31.0f); },
                vertical(rgb(0xF5F8FC), rgb(0xE9EFF7), 1, 31), 0, 0, canvas.width() - 1, 31);
            canvas.fill([=](float x, float y) {
                // The second term is a strip half a pixel to each side of y = 31.5, which is row
                // 31 exactly; the first one stops it at the border.
                return std::max(rounded_rect_distance(x, y, 1, 1, w - 1, h - 1, 7), std::fabs(y - 31.5f) - 0.5f);
            },
                        solid(rgb(0xD5DDE7)), 0, 30, canvas.width() - 1, 32);
            out.nine(folder, "frame", canvas, CORNER, BAND, CORNER, BOTTOM);
        }

        void scrollbars(OUTPUT& out, const std::string& folder)
        {
            struct PART
            {
                const char* name;
                RGBA colour;
            };
            // The bar entries are the track and the slider entries the part that moves in it, told
            // apart by colour alone: all of them share one shape.
            const PART parts[] = {{"scroll_bar", rgb(0xE8EDF3)},          {"scroll_bar_over", rgb(0xE0E6EE)},
                                  {"scroll_bar_disabled", rgb(0xF1F4F7)}, {"scroll_slider_up", rgb(0xB3BECC)},
                                  {"scroll_slider_over", rgb(0x8E9DB1)},  {"scroll_slider_down", rgb(0x7688A0)},
                                  {"scroll_slider_disabled", rgb(0xD6DDE6)}};
            for (const PART& part : parts)
            {
                ART_CANVAS canvas(9, 9);
                // A radius of half the size makes a full disc. Cut with corners of 4 around the
                // middle pixel, it stretches into a bar with round ends.
                canvas.rounded_rect(0, 0, 9, 9, 4.5f, solid(part.colour));
                out.nine(folder, part.name, canvas, 4, 4, 4, 4);
            }
            ART_CANVAS separator(3, 9);
            separator.rounded_rect(0, 4, 3, 5, 0, solid(rgb(0xDDE3EA)));
            out.across(folder, "separator", separator, 1, 1);
        }

        void profile(OUTPUT& out, const std::string& folder)
        {
            ART_CANVAS title(5, 5);
            // Only the bottom row is painted, so the slices add an underline and leave the rest of
            // the title clear. The line lies in the second row of the bottom slices.
            title.rounded_rect(0, 4, 5, 5, 0, solid(rgb(0xDCE3EB)));
            out.nine(folder, "profile_title", title, 2, 2, 2, 2);
        }

        // ---- named images

        // The emblem: a ring with a tail, a "Q" of light.
        void emblem(ART_CANVAS& canvas, float cx, float cy, float radius, float thickness)
        {
            // Ring and tail share this gradient, which depends on the height alone, so they have
            // the same colour where they meet. Below the ring the tail keeps the lower colour.
            const PAINT light = vertical(AZURE_LIGHT, AZURE, cy - radius, cy + radius);
            canvas.ring(cx, cy, radius, thickness, light);
            // The tail starts inside the ring, at about 0.4 of the radius along both axes, and
            // ends at 1.05 along both, so it crosses the band at the lower right. For a radius of
            // 15 it runs from about 5.9 to 15.75 on each axis.
            const float t = radius * 0.72f;
            canvas.capsule(cx + t * 0.55f, cy + t * 0.55f, cx + radius * 1.05f, cy + radius * 1.05f, thickness * 0.5f,
                           light);
            canvas.disc(cx - radius * 0.12f, cy - radius * 0.12f, thickness * 0.42f, solid(rgb(0xFFFFFF, 0.9f)));
        }

        void glow(ART_CANVAS& canvas, float cx, float cy, float radius, RGBA colour)
        {
            for (int y = 0; y < canvas.height(); ++y)
                for (int x = 0; x < canvas.width(); ++x)
                {
                    const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
                    // Besides skipping work, this keeps d / radius below 1 and so t above 0; with
                    // a radius of 0 every pixel is skipped before the division.
                    if (d >= radius)
                        continue;
                    // The strength falls with the square: full at the centre, a quarter at half
                    // the radius. The glow is not clipped to any shape and also tints clear pixels
                    // in its reach, so its centre and radius have to suit what is drawn beneath.
                    const float t = 1.0f - d / radius;
                    canvas.blend(x, y, colour, t * t);
                }
        }

        ART_CANVAS background()
        {
            ART_CANVAS canvas(800, 500);
            canvas.rounded_rect(0, 0, 800, 500, 0, vertical(rgb(0xF5F7FB), rgb(0xE1E7F0), 0, 500));
            // Both glows have their centres outside the canvas, so only their weaker outer parts
            // fall on the page.
            glow(canvas, 760, 520, 420, rgb(0x2F6FE4, 0.10f));
            glow(canvas, 30, -40, 320, rgb(0x5FA0FF, 0.08f));
            // The emblem's ring, faint, in the corner that the pages leave
            // free, and an accent line along the top.
            canvas.ring(700, 420, 150, 34, solid(rgb(0x2F6FE4, 0.035f)));
            // The distance is that of everything above y = 3, which fills rows 0 to 2. The paint
            // is written out here because the colour runs across and vertical only follows y.
            canvas.fill([](float, float y) { return y - 3.0f; },
                        [](float x, float) { return mix(AZURE, AZURE_LIGHT, x / 800.0f); }, 0, 0, 799, 3);
            return canvas;
        }

        ART_CANVAS app_logo()
        {
            ART_CANVAS canvas(64, 64);
            // The same plate two pixels lower, drawn first, so that only its lower rim shows as a
            // shadow.
            canvas.rounded_rect(2, 3, 62, 63, 14, solid(rgb(0x0E1B2E, 0.18f)));
            canvas.rounded_rect(2, 1, 62, 61, 14, vertical(NAVY_TOP, NAVY_BOTTOM, 1, 61));
            glow(canvas, 30, 28, 30, rgb(0x5FA0FF, 0.18f));
            emblem(canvas, 30, 29, 15, 6);
            return canvas;
        }

        // Chevrons pointing the way of name, in a 12 x 12 square.
        ART_CANVAS arrow(const std::string& way, RGBA colour)
        {
            ART_CANVAS canvas(12, 12);
            // a, b and c are the positions along the chevron and lo and hi the two depths across
            // it. Each pair lies evenly around 6, the middle of the square, so the four directions
            // come out equally large and centred.
            const float a = 3.2f, b = 6.0f, c = 8.8f, lo = 4.6f, hi = 7.4f, r = 1.15f;
            // Each chevron is two strokes that meet at the tip. Whatever is not one of the three
            // names tested is drawn pointing right.
            if (way == "UP")
            {
                canvas.capsule(a, hi, b, lo, r, solid(colour));
                canvas.capsule(b, lo, c, hi, r, solid(colour));
            }
            else if (way == "DOWN")
            {
                canvas.capsule(a, lo, b, hi, r, solid(colour));
                canvas.capsule(b, hi, c, lo, r, solid(colour));
            }
            else if (way == "LEFT")
            {
                canvas.capsule(hi, a, lo, b, r, solid(colour));
                canvas.capsule(lo, b, hi, c, r, solid(colour));
            }
            else
            {
                canvas.capsule(lo, a, hi, b, r, solid(colour));
                canvas.capsule(hi, b, lo, c, r, solid(colour));
            }
            return canvas;
        }

        // Twelve frames of twelve spokes turning clockwise, each frame size
        // x size, the brightest spoke at the frame's number.
        ART_CANVAS please_wait(int size, RGBA colour)
        {
            // The frames lie side by side in one row, so a size of 24 with twelve frames gives a
            // strip of 288 x 24.
            ART_CANVAS strip(size * PLEASE_WAIT_FRAMES, size);
            const float pi = 3.14159265358979f;
            const float half = static_cast<float>(size) * 0.5f;
            for (int frame = 0; frame < PLEASE_WAIT_FRAMES; ++frame)
            {
                const float cx = static_cast<float>(frame * size) + half, cy = half;
                for (int spoke = 0; spoke < 12; ++spoke)
                {
                    // Counts how many frames ago the spoke was the brightest. The added 12 keeps
                    // the remainder from going negative: in frame 0, spoke 11 gives (0 - 11 + 12)
                    // % 12 = 1, the one just behind.
                    const int behind = (frame - spoke + 12) % 12;
                    const float fade = 1.0f - static_cast<float>(behind) / 12.0f;
                    RGBA tint = colour;
                    // The leading spoke keeps the full alpha, the next one about 0.87 of it and
                    // the last one about 0.17. The base of 0.16 keeps the whole wheel visible in
                    // every frame.
                    tint.a = colour.a * (0.16f + 0.84f * fade * fade);
                    const float angle = static_cast<float>(spoke) * pi / 6.0f;
                    // Spoke 0 points up, and as y grows downwards the angle runs clockwise: spoke
                    // 3 gives (1, 0), to the right.
                    const float dx = std::sin(angle), dy = -std::cos(angle);
                    // The outer end and its round cap must stay inside the frame, or they would
                    // show in the neighbouring one. For a size of 24 the reach is 9.6 + 1.49,
                    // about 11.1 of the 12 pixels available.
                    strip.capsule(cx + dx * half * 0.46f, cy + dy * half * 0.46f, cx + dx * half * 0.80f,
                                  cy + dy * half * 0.80f, half * 0.095f + 0.35f, solid(tint));
                }
            }
            return strip;
        }

        // ---- splash

        int16_t text_width(int8_t font, int16_t size, const char* text)
        {
            // Takes one size for both size arguments, as the draw_text calls in splash do, so that
            // the text is measured the way it is drawn. The font must already be loaded.
            return FONT_MANAGER::get_instance()->get_string_width(font, size, size, text, -1, 0);
        }

        bool splash(OUTPUT& out, const std::string& data, int8_t regular, int8_t bold)
        {
            ART_CANVAS canvas(SPLASH_WIDTH, SPLASH_HEIGHT);
            // The right part is one plain colour: the status box (230, 25) to
            // (424, 182) is cleared from it. Its edge lies on a boundary of
            // the JPEG's 16-pixel colour blocks, 6 pixels left of the box, so
            // every block under the box is plain and decodes to one colour.
            constexpr int SPLIT = 224;
            canvas.rounded_rect(SPLIT, 0, SPLASH_WIDTH, SPLASH_HEIGHT, 0, solid(SPLASH_PANEL));
            canvas.rounded_rect(0, 0, SPLIT, SPLASH_HEIGHT, 0, vertical(NAVY_TOP, NAVY_BOTTOM, 0, SPLASH_HEIGHT));
            // With a radius of 110 around x = 111 the glow ends at 221, before the panel, whose
            // colour has to stay plain.
            glow(canvas, 111, 56, 110, rgb(0x5FA0FF, 0.16f));
            canvas.rounded_rect(SPLIT - 2, 0, SPLIT, SPLASH_HEIGHT, 0, solid(AZURE));
            emblem(canvas, 111, 50, 24, 8);

            IMAGE picture;
            // The picture goes out as a JPEG, so the PNG loader's correction is left out. The
            // conversion comes before the text because draw_text works on the image, not on the
            // canvas.
            canvas.to_image(picture, false);
            const char* word = "Quendale";
            const int16_t size = 26;
            // 111 is the middle of the navy part, which is 222 pixels wide without the accent
            // line. Half the text's width is taken off to centre the word.
            picture.draw_text(static_cast<int16_t>(111 - text_width(bold, size, word) / 2), 88, COLOUR(0xFFFFFFFF),
                              COLOUR(0), COLOUR(0), bold, size, size, "%s", word);
            // "LAUNCHER", its letters spaced out.
            const char* caption = "LAUNCHER";
            const int16_t small = 11;
            const int spacing = 3;
            int caption_width = 0;
            // The gap is counted between letters only: c[1] is zero at the last one, so eight
            // letters have seven gaps, 21 pixels. Counting an eighth would push the caption off
            // centre.
            for (const char* c = caption; *c; ++c)
                caption_width += text_width(regular, small, std::string(1, *c).c_str()) + (c[1] ? spacing : 0);
            int x = 111 - caption_width / 2;
            for (const char* c = caption; *c; ++c)
            {
                picture.draw_text(static_cast<int16_t>(x), 121, COLOUR(0xFF9DB8E0), COLOUR(0), COLOUR(0), regular, small,
                                  small, "%c", *c);
                // Advances by the same single-letter widths that were added up above, so the drawn
                // caption is as wide as the one that was centred.
                x += text_width(regular, small, std::string(1, *c).c_str()) + spacing;
            }
            return out.write(data, "splash_screen.jpg", picture, true);
        }

        std::string join(const std::string& a, const std::string& b)
        {
            return a + "/" + b;
        }
    }

    bool generate(const std::string& data, const std::string& font_folder, std::string& error)
    {
        // Must come before any write, because OUTPUT refuses to write while the string holds a
        // message.
        error.clear();
        DISK_MANAGER fonts;
        if (!fonts.set_path(font_folder.c_str()))
        {
            error = "no font folder " + font_folder;
            return false;
        }
        FONT_MANAGER& manager = *FONT_MANAGER::get_instance();
        // The fonts are loaded before anything is drawn, so a wrong font folder is reported before
        // the first file is written. Only the splash needs them.
        const int8_t regular = manager.load_font("FreeSans.otf", -1, &fonts);
        const int8_t bold = manager.load_font("FreeSansBold.otf", -1, &fonts);
        if (regular < 0 || bold < 0)
        {
            error = "cannot load FreeSans.otf and FreeSansBold.otf from " + font_folder;
            return false;
        }

        // From here on failures gather in the caller's error string, so the calls below need no
        // checks of their own.
        OUTPUT out(error);
        const std::string skin = join(data, "skins/viredudi");
        const std::string sets = join(skin, "style_sets");
        buttons(out, join(sets, "buttons"));
        check_boxes(out, join(sets, "check_box"));
        progress_bar(out, join(sets, "progress"));
        dialogs(out, join(sets, "dialog"));
        popups(out, join(sets, "common"));
        frame(out, join(sets, "frame"));
        scrollbars(out, join(sets, "text_box"));
        profile(out, join(sets, "profile"));

        const std::string images = join(skin, "images");
        out.png(images, "background", background());
        out.png(images, "app_logo", app_logo());
        out.png(images, "please_wait", please_wait(24, AZURE));
        for (const char* way : {"UP", "DOWN", "LEFT", "RIGHT"})
        {
            std::string name = way;
            // Shifts capital letters to small ones, so "UP" gives arrow_up; it holds only for
            // names made of A to Z. arrow itself is still given the capital form, which it
            // compares with.
            for (char& c : name)
                c = static_cast<char>(c - 'A' + 'a');
            out.png(images, "arrow_" + name, arrow(way, rgb(0x4A5668)));
            out.png(images, "arrow_" + name + "_disabled", arrow(way, rgb(0xB4BECB)));
        }

        // This strip and the splash go straight into the data folder, not into the skin.
        out.png(data, "please_wait_animation", please_wait(32, rgb(0xFFFFFF, 0.95f)));
        // The splash's result is not needed, as a failure is left in error like the others.
        if (error.empty())
            splash(out, data, regular, bold);
        // The fonts are released after the last text is drawn, and also when a write has failed,
        // since failed writes do not leave the function early.
        manager.free_font(regular);
        manager.free_font(bold);
        return error.empty();
    }
}
