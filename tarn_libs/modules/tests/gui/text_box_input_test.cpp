// TEXT_BOX's frames of input, driven the way the desktop sends it: events
// through the platform's dispatcher, one window-manager pass per frame, a
// settable clock.
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_floating_menu.h"
#include "tarn_libs/modules/tests/gui/text_box_fixture.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/cursor.h"
#include "host/events.h"
#include "host/shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The tests send host events and run passes, so that a box meets its input frame by frame, and
    // they read caret and selection back as short strings. A test's box starts without the focus,
    // which box_of leaves with a second box, the decoy. The clock starts at 10000, and tests that
    // depend on time count from there. Mouse, keyboard and call counter are static state, so SetUp
    // and TearDown reset them between tests.
    class TextBoxInput : public TEXT_BOX_TEST
    {
    protected:
        void SetUp() override
        {
            TEXT_BOX_TEST::SetUp();
            add_text_box_skin();
            host::set_test_clock(10000);
            set_clipboard_text("");
            calls = 0;
        }
        void TearDown() override
        {
            // These are static members and outlive the window, so a button or key left over from
            // one test would be seen by the next.
            MOUSE::buttons = 0;
            KEYBOARD::buffer_index = -1;
            KEYBOARD::code = KEY_NONE;
            TEXT_BOX_TEST::TearDown();
        }

        TEXT_BOX* box_of(const char* text, int32_t flags, int32_t max_length = 0, const char* valid = nullptr)
        {
            auto* box = new TEXT_BOX(20, 20, static_cast<int16_t>(20 + 40 * advance), 20 + 5 * SIZE, text,
                                     max_length, valid, flags, nullptr, count_call, nullptr, nullptr, 0);
            area(0).add_object(box, 0);
            // The box gets its first frame here, and the first box in the window takes the focus
            // in it. That is why the focus is handed to the decoy afterwards and another pass is
            // run before the test begins.
            pass();
            // Each test gives the focus itself, by a click or take_focus:
            // until then another box holds it.
            if (decoy == nullptr)
            {
                // The decoy is made once per test and stays for later calls. As long as a test
                // removes each box before asking for the next, Tab has just two stops.
                decoy = new TEXT_BOX(20, 400, 120, 440, "decoy", 0, nullptr, EDIT, nullptr, nullptr, nullptr, nullptr,
                                     0);
                area(0).add_object(decoy, 0);
            }
            manager->set_focal_object(0, decoy);
            pass();
            return box;
        }
        // The boxes are given no callback data here, so the count is kept in a static member. It
        // goes up for every kind of callback; which kinds can run depends on the flags a test
        // gives its box.
        static WM_MESG count_call(WM_SCREEN_OBJECT*, void*, void*)
        {
            ++calls;
            return 0;
        }

        void send(host::EVENT event)
        {
            event.window = manager->get_window_handle(0);
            dispatch_event(event);
        }
        void mouse(host::EVENT_KIND kind, int px, int py, uint8_t button = host::MOUSE_BUTTON_LEFT)
        {
            host::EVENT e;
            e.kind = kind;
            e.button = button;
            // The pointer's modifiers come from the member held, while key takes its own as an
            // argument. A test of a click with Shift has to set held and also send the Shift key.
            e.modifiers = held;
            e.x = px;
            e.y = py;
            send(e);
        }
        // A left click and release, a pass for each.
        void click(int px, int py)
        {
            mouse(host::EVENT_KIND::MOUSE_DOWN, px, py);
            // The pass between press and release gives the box a frame in which the button is
            // down.
            pass();
            mouse(host::EVENT_KIND::MOUSE_UP, px, py);
            pass();
        }
        // A left press at from_x, a move to to_x and the release there, all
        // on row y, a pass for each.
        void drag(int from_x, int to_x, int y)
        {
            mouse(host::EVENT_KIND::MOUSE_DOWN, from_x, y);
            pass();
            mouse(host::EVENT_KIND::MOUSE_MOTION, to_x, y);
            pass();
            mouse(host::EVENT_KIND::MOUSE_UP, to_x, y);
            pass();
        }
        // The modifiers are those the event itself reports, so tests release a modifier key with
        // 0.
        void key(int32_t code, uint16_t modifiers = 0, bool down = true, int32_t symbol = 0)
        {
            host::EVENT e;
            e.kind = down ? host::EVENT_KIND::KEY_DOWN : host::EVENT_KIND::KEY_UP;
            e.key = code;
            e.modifiers = modifiers;
            e.symbol = symbol;
            send(e);
        }
        // A key pressed and released, with a pass in between.
        void stroke(int32_t code, uint16_t modifiers = 0)
        {
            // The modifiers are only marked on the events; the modifier's own key is not pressed.
            // Tests that want it held down send it with key before the stroke and release it
            // after.
            key(code, modifiers);
            pass();
            key(code, modifiers, false);
            pass();
        }
        void type(const char* text)
        {
            for (const char* p = text; *p != '\0'; ++p)
            {
                host::EVENT e;
                e.kind = host::EVENT_KIND::TEXT_INPUT;
                // Only the first byte is filled, so the text has to be plain ASCII: a longer UTF-8
                // character would be sent in pieces. Each character gets its own pass because a
                // box takes one per frame.
                e.text[0] = *p;
                send(e);
                pass();
            }
        }
        // The left edge of character chr of cell (column, 0), and a y inside row 0.
        int px_of(TEXT_BOX& box, int16_t column, int chr, int16_t row = 0)
        {
            auto* cell = static_cast<TEXT_BOX_WORD*>(box.grid->get_object(column, row));
            // Multiplying by the advance works because the font is fixed-width. The extra pixel
            // puts the point inside the character and not on its border: for chr 2 it is two
            // advances and one pixel from the cell's left edge, and a click there puts the caret
            // before the third character.
            return cell->get_x() + chr * advance + 1;
        }
        int py_of(TEXT_BOX& box, int16_t row = 0)
        {
            return box.grid->get_object(0, row)->get_y() + 2;
        }
        static std::string caret(const TEXT_BOX& box)
        {
            // The order is column, row, character. All three are -1 while the box has no caret.
            return std::to_string(box.cursor_column) + "," + std::to_string(box.cursor_row) + "," +
                   std::to_string(box.cursor_char);
        }
        static std::string selection(const TEXT_BOX& box)
        {
            if (!box.has_selection())
                return "none";
            // The rows are left out, so the string is only clear for a selection within one row.
            // Words, spaces and the end of the text have cells of their own: in "hello world",
            // "0,1-2,3" runs from the 'e' to just before the 'l' of "world", which is "ello wor".
            return std::to_string(box.selection_start_column) + "," + std::to_string(box.selection_start_char) +
                   "-" + std::to_string(box.selection_end_column) + "," + std::to_string(box.selection_end_char);
        }

        static int calls;
        TEXT_BOX* decoy = nullptr;
        uint16_t held = 0;  // modifiers the pointer's events carry
        static constexpr int32_t EDIT = TEXT_BOX::FLAG_EDITABLE | TEXT_BOX::FLAG_SELECTABLE;
        // A box the player can only read, and a text that makes it scroll.
        static constexpr int32_t READ_ONLY = TEXT_BOX::FLAG_SELECTABLE | TEXT_BOX::FLAG_MULTI_LINE;
        static constexpr const char* LONG = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven\ntwelve";
    };
    int TextBoxInput::calls = 0;
}

TEST_F(TextBoxInput, ClickFocusesAndPlacesTheCaretInOneFrame)
{
    TEXT_BOX* box = box_of("hello world", EDIT);
    ASSERT_FALSE(box->has_focus());
    mouse(host::EVENT_KIND::MOUSE_DOWN, px_of(*box, 0, 2), py_of(*box));
    pass();
    EXPECT_TRUE(box->has_focus());
    EXPECT_EQ(caret(*box), "0,0,2");
    auto* cell = static_cast<TEXT_BOX_WORD*>(box->grid->get_object(0, 0));
    EXPECT_EQ(cell->caret_x, 2 * advance) << "the caret is drawn there";
    mouse(host::EVENT_KIND::MOUSE_UP, px_of(*box, 0, 2), py_of(*box));
    pass();
    EXPECT_EQ(host::current_cursor(), host::CURSOR_SHAPE::IBEAM) << "the text pointer over the text";
}

TEST_F(TextBoxInput, FocusAtEndSelectsAllOrGoesToTheEnd)
{
    TEXT_BOX* selectable = box_of("one two", EDIT | TEXT_BOX::FLAG_FOCUS_AT_END);
    // The click aims at the second character so that a caret placed by the pointer would show. The
    // expected "3,0" is the end cell, after "one", the space and "two".
    click(px_of(*selectable, 0, 1), py_of(*selectable));
    EXPECT_TRUE(selectable->has_focus());
    EXPECT_EQ(selection(*selectable), "0,0-3,0") << "everything, not the clicked place";
    area(0).remove_object(selectable, 1, 0);

    // Without the selectable flag there is nothing to select, so the same click ends with a caret
    // only.
    TEXT_BOX* editable = box_of("one two", TEXT_BOX::FLAG_EDITABLE | TEXT_BOX::FLAG_FOCUS_AT_END);
    click(px_of(*editable, 0, 1), py_of(*editable));
    EXPECT_TRUE(editable->has_focus());
    EXPECT_EQ(caret(*editable), "3,0,0") << "the caret at the end";
    EXPECT_EQ(selection(*editable), "none");
}

// Tab and Shift with Tab onto a box are no click. An editable box gets its
// caret at the end, its text selected whole when it is also selectable. A
// box the player can only read keeps its view where it was, at its first
// line or wherever the player scrolled it, and selects nothing: its caret
// and selection stay as they were.
TEST_F(TextBoxInput, TabOntoABoxKeepsAReadOnlyViewAndPutsAnEditableCaretAtTheEnd)
{
    enum class VIEW
    {
        TOP,
        MIDDLE
    };
    // Caret and selection are in the form the helpers give. "-1,-1,-1" means the read-only box
    // never got a caret, and "3,0,0" is the end cell of "one two".
    const struct
    {
        const char* why;
        const char* text;
        int32_t flags;
        bool shift;
        VIEW view;
        const char* caret;
        const char* selection;
    } cases[] = {
        {"a read-only box at its first line, Tab", LONG, READ_ONLY, false, VIEW::TOP, "-1,-1,-1", "none"},
        {"a read-only box at its first line, Shift with Tab", LONG, READ_ONLY, true, VIEW::TOP, "-1,-1,-1", "none"},
        {"a read-only box scrolled part way, Tab", LONG, READ_ONLY, false, VIEW::MIDDLE, "-1,-1,-1", "none"},
        {"a short read-only box, Tab", "one two", TEXT_BOX::FLAG_SELECTABLE, false, VIEW::TOP, "-1,-1,-1", "none"},
        {"an editable box, Tab", "one two", TEXT_BOX::FLAG_EDITABLE, false, VIEW::TOP, "3,0,0", "none"},
        {"an editable, selectable box, Tab", "one two", EDIT, false, VIEW::TOP, "3,0,0", "0,0-3,0"},
        {"an editable, selectable box, Shift with Tab", "one two", EDIT, true, VIEW::TOP, "3,0,0", "0,0-3,0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        TEXT_BOX* box = box_of(c.text, c.flags);
        // This compares pointers, not characters. It works because the rows with the long text use
        // the constant LONG itself.
        if (c.text == LONG)
        {
            ASSERT_TRUE(box->get_scrolling());
            box->set_scroll_to_top();
            if (c.view == VIEW::MIDDLE)
                box->set_scroll_position(box->get_scroll_position() / 2);
            pass();
        }
        // The position is read after the pass above, so that the comparison after Tab sees only
        // what the focus change did.
        const int32_t view = box->get_scroll_position();
        ASSERT_TRUE(decoy->has_focus());
        // The box and the decoy are the only stops: either way round.
        key(host::KEY::TAB, c.shift ? host::MODIFIER_SHIFT : 0);
        pass();
        ASSERT_TRUE(box->has_focus());
        EXPECT_EQ(caret(*box), c.caret);
        EXPECT_EQ(selection(*box), c.selection);
        if (c.text == LONG)
        {
            EXPECT_EQ(box->get_scroll_position(), view) << "the view moved";
        }
        // The box has to go, or the next round would have a third stop and one Tab might not reach
        // the new box.
        area(0).remove_object(box, 1, 0);
    }
}

// A selection the player made with the pointer is still there, and shown,
// when Tab comes back to a read-only box.
TEST_F(TextBoxInput, TabBackOntoAReadOnlyBoxShowsItsSelectionAgain)
{
    TEXT_BOX* box = box_of("hello world", TEXT_BOX::FLAG_SELECTABLE);
    drag(px_of(*box, 0, 1), px_of(*box, 2, 3), py_of(*box));
    ASSERT_EQ(selection(*box), "0,1-2,3");
    // The cell is kept across both Tabs, so the test relies on the focus changes not laying the
    // box out again, which would replace the cells.
    auto* world = static_cast<TEXT_BOX_WORD*>(box->grid->get_object(2, 0));
    stroke(host::KEY::TAB);
    ASSERT_TRUE(decoy->has_focus());
    // Only the mark on the word is taken off. The range stays in the box, which is how it can be
    // shown again below.
    EXPECT_EQ(world->selection_end_x, -1) << "hidden with the focus gone";
    stroke(host::KEY::TAB);
    ASSERT_TRUE(box->has_focus());
    EXPECT_EQ(selection(*box), "0,1-2,3");
    EXPECT_EQ(world->selection_end_x, 3 * advance) << "shown again";
}

// A box the player can only read shows that it has the keyboard focus,
// which changes nothing else on it, with a ring in its background style's
// active colour along the inside of its edge, one pixel wide, drawn over
// the background's own colour. It goes with the focus, moved on by Tab or
// handed straight to another object as a dialog does with its button. An
// editable box shows its caret instead, and a style without an active
// colour draws no ring. Drawing again changes neither the view, the caret
// nor the selection.
TEST_F(TextBoxInput, AReadOnlyBoxWithTheFocusHasARingThatGoesWithIt)
{
    // The first two repeat the fixture's colours for the box background and the page. The ring's
    // colour is used by none of the fixture's styles, so a pixel that has it can only come from
    // the ring.
    constexpr uint32_t BACKGROUND = 0xFF102030, PAGE = 0xFF204060, RING = 0xFFF0A020;
    WM_STYLE_SET* background = nullptr;
    // The fixture keeps no pointer to the styles it adds, so the record is looked up by name. The
    // cases then change that record in place.
    for (int32_t i = 0; i < store->style_sets.count; ++i)
        if (auto* style = static_cast<WM_STYLE_SET*>(store->style_sets[i]);
            std::strcmp(style->name, "TEXT_BOX_BACKGROUND") == 0)
            background = style;
    ASSERT_NE(background, nullptr);
    enum class BY
    {
        TAB,
        CLICK,
        HANDED  // leaving: straight to the decoy, without its take_focus
    };
    const struct
    {
        const char* why;
        int32_t flags;
        BY by, leave;
        uint32_t active;  // the background style's active colour
        bool ring;
    } cases[] = {
        {"a read-only box, Tab on and on", READ_ONLY, BY::TAB, BY::TAB, RING, true},
        {"a read-only box, a click, then the focus handed away", READ_ONLY, BY::CLICK, BY::HANDED, RING, true},
        {"a read-only box, Tab, then the focus handed away", READ_ONLY, BY::TAB, BY::HANDED, RING, true},
        {"a read-only box whose style has no active colour", READ_ONLY, BY::TAB, BY::TAB, 0, false},
        {"an editable box, Tab: its caret shows", TEXT_BOX::FLAG_EDITABLE | TEXT_BOX::FLAG_MULTI_LINE, BY::TAB,
         BY::TAB, RING, false},
        {"an editable, selectable box, Tab", EDIT | TEXT_BOX::FLAG_MULTI_LINE, BY::TAB, BY::TAB, RING, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The record is shared by all cases, so each one sets the colour anew, the one without an
        // active colour too. It is set before the box exists, so the whole case is drawn with one
        // value.
        background->active_colour = COLOUR(c.active);
        TEXT_BOX* box = box_of(LONG, c.flags);
        ASSERT_TRUE(box->get_scrolling());
        // The far corner is the last pixel that still belongs to the box, hence the minus one:
        // from x 20 with a width of 100 it is 119.
        const int x = box->get_x(), y = box->get_y(), x2 = x + box->get_width() - 1, y2 = y + box->get_height() - 1;
        const int w = TEXT_BOX::FOCUS_RING_WIDTH;
        // The probes stand on both sides of the ring. With a width of 1, x + 1 is the first pixel
        // inside it and x - 1 the last outside the box. The inner ones lie within the background's
        // 4-pixel gaps, clear of the text. "otherwise" is the colour expected where no ring is
        // drawn.
        const struct
        {
            int x, y;
            bool on_ring;
            uint32_t otherwise;
            const char* where;
        } probes[] = {
            {x, y, true, BACKGROUND, "the top left corner"},
            {(x + x2) / 2, y, true, BACKGROUND, "the top edge"},
            {x2, (y + y2) / 2, true, BACKGROUND, "the right edge"},
            {(x + x2) / 2, y2, true, BACKGROUND, "the bottom edge"},
            {x2, y2, true, BACKGROUND, "the bottom right corner"},
            {x, (y + y2) / 2, true, BACKGROUND, "the left edge"},
            {x + w, (y + y2) / 2, false, BACKGROUND, "just inside the left edge"},
            {(x + x2) / 2, y2 - w, false, BACKGROUND, "just inside the bottom edge"},
            {x - 1, (y + y2) / 2, false, PAGE, "just outside the left edge"},
            {(x + x2) / 2, y - 1, false, PAGE, "just outside the top edge"},
        };
        // The ring's colour is expected only if the box has the focus, the case wants a ring and
        // the probe lies on it. The same probes therefore check that the ring appears, keeps to
        // its width and goes away again.
        auto look = [&](bool focused, const char* when) {
            for (const auto& p : probes)
            {
                const uint32_t expected = focused && c.ring && p.on_ring ? RING : p.otherwise;
                EXPECT_EQ(pixel(p.x, p.y), expected) << when << ": " << p.where << " at " << p.x << "," << p.y;
            }
        };
        // The first box takes the focus in its first frame, before
        // box_of hands it to the decoy: drawn again as it now stands.
        box->request_draw(0, 1);
        pass();
        look(false, "unfocused");
        if (c.by == BY::TAB)
            stroke(host::KEY::TAB);
        else
            click(px_of(*box, 0, 1), py_of(*box));
        ASSERT_TRUE(box->has_focus());
        if (c.ring && c.by == BY::TAB)
            save_picture("text_box_focus_ring");
        look(true, "focused");

        // Caret, selection and view are noted after the focus has arrived, since taking the focus
        // may rightly change them. From here on only drawing happens, and that must leave them
        // alone.
        const std::string caret_then = caret(*box), selection_then = selection(*box);
        const int32_t view = box->get_scroll_position();
        box->request_draw(0, 1);
        pass();
        pass();
        look(true, "drawn again");
        EXPECT_EQ(caret(*box), caret_then) << "the caret moved as it was drawn";
        EXPECT_EQ(selection(*box), selection_then) << "the selection changed as it was drawn";
        EXPECT_EQ(box->get_scroll_position(), view) << "the view moved as it was drawn";

        if (c.leave == BY::TAB)
            stroke(host::KEY::TAB);
        else
        {
            manager->set_focal_object(0, decoy);
            pass();
        }
        ASSERT_TRUE(decoy->has_focus());
        // The box gets one more frame after losing the focus before its pixels are read.
        pass();
        look(false, "the focus gone");
        area(0).remove_object(box, 1, 0);
    }
}

TEST_F(TextBoxInput, DragSelectsAndDraggingBackClears)
{
    TEXT_BOX* box = box_of("hello world", EDIT);
    const int y = py_of(*box);
    mouse(host::EVENT_KIND::MOUSE_DOWN, px_of(*box, 0, 1), y);
    pass();
    mouse(host::EVENT_KIND::MOUSE_MOTION, px_of(*box, 2, 3), y);
    pass();
    EXPECT_EQ(selection(*box), "0,1-2,3");
    auto* world = static_cast<TEXT_BOX_WORD*>(box->grid->get_object(2, 0));
    EXPECT_EQ(world->selection_end_x, 3 * advance) << "the marks follow";
    EXPECT_EQ(world->caret_x, -1) << "no caret while selected";
    // The pointer returns to where the press was. Start and end are then the same place, which
    // counts as no selection and not as an empty one.
    mouse(host::EVENT_KIND::MOUSE_MOTION, px_of(*box, 0, 1), y);
    pass();
    EXPECT_EQ(selection(*box), "none") << "back at the anchor";
    mouse(host::EVENT_KIND::MOUSE_UP, px_of(*box, 0, 1), y);
    pass();

    // Shift-click beyond the end moves only the end.
    drag(px_of(*box, 0, 1), px_of(*box, 0, 3), y);
    ASSERT_EQ(selection(*box), "0,1-0,3");
    // Shift has to be known both ways, on the pointer's events and as a key that is down. The
    // anchor stays at character 1 of "hello" while the end moves from 0,3 to 2,2.
    held = host::MODIFIER_SHIFT;
    key(host::KEY::LEFT_SHIFT, held);
    click(px_of(*box, 2, 2), y);
    held = 0;
    EXPECT_EQ(selection(*box), "0,1-2,2");
    // The key is released so that Shift does not stay down in the keyboard's state.
    key(host::KEY::LEFT_SHIFT, 0, false);
    pass();
}

TEST_F(TextBoxInput, KeysCollapseASelectionToOneEnd)
{
    const uint16_t CTRL = host::MODIFIER_CONTROL;
    struct COLLAPSE
    {
        int32_t key;
        uint16_t modifiers;
        const char* caret;
        const char* why;
    };
    // Each case starts from the selection "0,1-2,3", so "0,0,1" is its start and "2,0,3" its end.
    // The caret lands exactly on one of them: if Right also moved on from the end, it would be at
    // 2,0,4.
    const COLLAPSE cases[] = {
        {host::KEY::LEFT, 0, "0,0,1", "left: the start"},
        {host::KEY::UP, 0, "0,0,1", "up: the start"},
        {host::KEY::LEFT, CTRL, "0,0,1", "control + left: the start"},
        {host::KEY::HOME, 0, "0,0,1", "home: the start"},
        {host::KEY::RIGHT, 0, "2,0,3", "right: the end"},
        {host::KEY::DOWN, 0, "2,0,3", "down: the end"},
        {host::KEY::RIGHT, CTRL, "2,0,3", "control + right: the end"},
        {host::KEY::END, 0, "2,0,3", "end: the end"},
        {host::KEY::END, CTRL, "2,0,3", "control + end: the end"},
        {host::KEY::HOME, CTRL, "2,0,3", "control + home: the end, not the start"},
    };
    for (const COLLAPSE& c : cases)
    {
        TEXT_BOX* box = box_of("hello world", EDIT);
        drag(px_of(*box, 0, 1), px_of(*box, 2, 3), py_of(*box));
        ASSERT_EQ(selection(*box), "0,1-2,3") << c.why;
        // Control goes down as a key of its own before the stroke and comes up after it, so it is
        // held through both passes of the stroke.
        if (c.modifiers & CTRL)
            key(host::KEY::LEFT_CONTROL, CTRL);
        stroke(c.key, c.modifiers);
        if (c.modifiers & CTRL)
            key(host::KEY::LEFT_CONTROL, 0, false);
        pass();
        EXPECT_EQ(caret(*box), c.caret) << c.why;
        EXPECT_EQ(selection(*box), "none") << c.why;
        area(0).remove_object(box, 1, 0);
    }
}

TEST_F(TextBoxInput, TypingFilters)
{
    constexpr int32_t NO_MARKUP = TEXT_BOX::FLAG_NO_MARKUP, KEEP = TEXT_BOX::FLAG_KEEP_LEADING_SPACE,
                      TRIM = TEXT_BOX::FLAG_TRIM_TRAILING_SPACES;
    struct TYPING
    {
        const char* text;
        int32_t flags;
        int32_t max_length;
        const char* valid;
        bool select_all;
        const char* typed;
        const char* result;
        const char* why;
    };
    // The maximum is counted in characters: "abc" with a maximum of 3 has no room for the 'd'.
    // With all of it selected the three are given back first, and only the 'd' remains.
    const TYPING cases[] = {
        {"", 0, 20, nullptr, false, "ab", "ab", "plain typing"},
        {"", 0, 20, nullptr, false, "a<b>", "ab", "no '<' or '>' with mark-up"},
        {"", NO_MARKUP, 20, nullptr, false, "a<b>", "a<b>", "without mark-up they are text"},
        {"", 0, 20, nullptr, false, " a", "a", "no leading space"},
        {"", KEEP, 20, nullptr, false, " a", " a", "unless kept"},
        {"", TRIM, 20, nullptr, false, "a ", "a", "no space at the very end when trimmed"},
        {"", 0, 20, "0123456789", false, "1a2", "12", "only valid characters"},
        {"", 0, 20, "", false, "1a", "", "an empty valid set refuses everything"},
        {"abc", 0, 3, nullptr, false, "d", "abc", "a full box refuses"},
        {"abc", 0, 3, nullptr, true, "d", "d", "but a selection makes room and is replaced"},
    };
    for (const TYPING& c : cases)
    {
        TEXT_BOX* box = box_of(c.text, EDIT | c.flags, c.max_length, c.valid);
        box->take_focus(0);
        // Taking the focus selects the whole text of an editable, selectable box. Unless the case
        // wants that, the selection is dropped; otherwise the 'd' typed into the full box would
        // replace "abc" and not be refused.
        if (!c.select_all)
        {
            box->hide_selection();
            box->clear_selection();
        }
        type(c.typed);
        EXPECT_STREQ(box->text, c.result) << c.why;
        area(0).remove_object(box, 1, 0);
    }
}

TEST_F(TextBoxInput, SubstitutionMatchesEveryWindowAroundTheTypedLetter)
{
    TEXT_BOX_SUBSTITUTION record;
    std::snprintf(record.from_text, sizeof record.from_text, "abc");
    std::snprintf(record.to_text, sizeof record.to_text, "xyz");
    // The substitutions belong to the class and not to one box, so the record has to be deleted
    // again at the end. The checks in between don't leave the test when they fail, so the deletion
    // is reached.
    TEXT_BOX::add_substitution(record);
    TEXT_BOX* box = box_of("", EDIT | TEXT_BOX::FLAG_SUBSTITUTIONS, 20);
    box->take_focus(0);
    type("ac");
    // The caret goes back between the 'a' and the 'c', and the 'b' then completes "abc". A search
    // that only looked at the text ending at the caret would see "ab" and find nothing.
    stroke(host::KEY::LEFT);
    type("b");
    EXPECT_STREQ(box->text, "xyz") << "the middle letter typed last";
    int32_t index = -1;
    box->get_text_index_from_char(box->cursor_column, box->cursor_row, box->cursor_x, box->cursor_char, index);
    // The caret stood at index 2, behind the 'b', when the match was found. It has to move past
    // the whole replacement, to 3.
    EXPECT_EQ(index, 3) << "the caret after the replacement";
    TEXT_BOX::delete_substitution(record);
}

TEST_F(TextBoxInput, ReturnCallsBackOrBreaksTheLine)
{
    TEXT_BOX* single = box_of("ab", TEXT_BOX::FLAG_EDITABLE | TEXT_BOX::FLAG_RETURN_CALLBACK);
    // The box is not selectable, so taking the focus puts the caret at the end without selecting,
    // and the 'c' is added to "ab" instead of replacing it.
    single->take_focus(0);
    type("c");
    // One step is needed in the history first, or its emptying by Return could not be seen.
    ASSERT_EQ(single->history.count, 1);
    stroke(host::KEY::RETURN);
    // The typed 'c' adds nothing to the count, because this box has the return callback flag but
    // not the one for changes.
    EXPECT_EQ(calls, 1) << "once";
    EXPECT_EQ(single->history.count, 0) << "the history is emptied";
    EXPECT_STREQ(single->text, "abc");
    area(0).remove_object(single, 1, 0);

    TEXT_BOX* plain = box_of("ab", TEXT_BOX::FLAG_EDITABLE);
    plain->take_focus(0);
    stroke(host::KEY::RETURN);
    EXPECT_STREQ(plain->text, "ab") << "a single-line box without the callback does nothing";
    area(0).remove_object(plain, 1, 0);

    TEXT_BOX* multi = box_of("ab", TEXT_BOX::FLAG_EDITABLE | TEXT_BOX::FLAG_MULTI_LINE);
    multi->take_focus(0);
    stroke(host::KEY::RETURN);
    EXPECT_STREQ(multi->text, "ab\n");
    // The line break's character gone from the queue (only the key seen):
    // Return still breaks the line.
    KEYBOARD::process_key_event(KEY_RETURN);
    pass();
    // The key was set directly and no release event follows, so its state is cleared by hand.
    KEYBOARD::key_value[KEY_RETURN] = 0;
    EXPECT_STREQ(multi->text, "ab\n\n");
}

TEST_F(TextBoxInput, OneCharacterPerFrameAndShortcuts)
{
    TEXT_BOX* box = box_of("", EDIT);
    box->take_focus(0);
    host::EVENT e;
    e.kind = host::EVENT_KIND::TEXT_INPUT;
    // Three characters arrive in one event. The box takes them in order, one per pass, and keeps
    // the rest for later frames.
    std::snprintf(e.text, sizeof e.text, "xyz");
    send(e);
    pass();
    EXPECT_STREQ(box->text, "x");
    pass();
    EXPECT_STREQ(box->text, "xy");
    pass();
    EXPECT_STREQ(box->text, "xyz");

    // Control and the GUI key both copy.
    for (uint16_t modifier : {host::MODIFIER_CONTROL, host::MODIFIER_GUI})
    {
        // The clipboard is reset in each round; otherwise the second one could pass on what the
        // first had copied.
        set_clipboard_text("");
        stroke(host::KEY::A, modifier);  // select all
        ASSERT_TRUE(box->has_selection());
        // This local is the code of the modifier key and hides the fixture's member of the same
        // name, which is not used here.
        const int32_t held = modifier == host::MODIFIER_CONTROL ? host::KEY::LEFT_CONTROL : host::KEY::LEFT_GUI;
        key(held, modifier);
        // The letter codes follow each other, so two after A is C.
        stroke(host::KEY::A + 2, modifier);
        key(held, 0, false);
        pass();
        char buffer[16] = {};
        ASSERT_TRUE(get_clipboard_text(buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "xyz");
        EXPECT_STREQ(box->text, "xyz") << "the letter is not typed";
    }
}

TEST_F(TextBoxInput, InfoMessageClearsAfterASecond)
{
    TEXT_BOX* box = box_of("", EDIT | TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_INFO_LINE, 2);
    ASSERT_NE(box->info_line, nullptr);
    std::snprintf(box->info_message, sizeof box->info_message, "Pasted text is too big");
    // The message is stamped with the clock's starting time, as if it had just appeared. At 10999
    // it is 999 old and stays; at 11000 it is exactly 1000 old and is cleared, so the limit itself
    // already counts as over.
    box->info_message_time = 10000;
    host::set_test_clock(10999);
    pass();
    EXPECT_STREQ(box->info_message, "Pasted text is too big");
    host::set_test_clock(11000);
    pass();
    EXPECT_STREQ(box->info_message, "");
}

TEST_F(TextBoxInput, ContextMenuGreysOutAndDiesWithTheBox)
{
    // Paste is only offered with something to paste, so the clipboard is filled before the menu is
    // opened.
    set_clipboard_text("paste me");
    TEXT_BOX* box = box_of("secret", EDIT | TEXT_BOX::FLAG_PASSWORD | TEXT_BOX::FLAG_CONTEXT_MENU);
    const int px = px_of(*box, 0, 1), py = py_of(*box);
    click(px, py);
    mouse(host::EVENT_KIND::MOUSE_DOWN, px, py, host::MOUSE_BUTTON_RIGHT);
    pass();
    mouse(host::EVENT_KIND::MOUSE_UP, px, py, host::MOUSE_BUTTON_RIGHT);
    pass();
    ASSERT_NE(box->context_menu, nullptr);
    const char* names[] = {"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"};
    // Nothing has been edited, so there is nothing to undo or redo, and the click left only a
    // caret, so there is nothing to cut or copy. Paste and select all remain.
    const uint8_t enabled[] = {0, 0, 0, 0, 1, 1};
    int16_t row = 0;
    for (int i = 0; i < 6; ++i)
    {
        WM_BUTTON* button = nullptr;
        // Not every row of the menu holds a button, and those without give null and are passed
        // over. The row counter is kept from one name to the next, so the buttons must come in the
        // order of the names. The bound of 20 ends the search if one is missing.
        while (button == nullptr && row < 20)
            button = box->context_menu->get_button(row++);
        ASSERT_NE(button, nullptr) << names[i];
        EXPECT_EQ(button->enabled, enabled[i]) << names[i];
    }
    // The page is rebuilt while the menu is open: the menu goes with the
    // box, and the next pass touches neither.
    ASSERT_EQ(area(0).get_modal_object_count(), 1);
    area(0).remove_object(box, 1, 0);
    EXPECT_EQ(area(0).get_modal_object_count(), 0) << "no menu is left whose rows name the deleted box";
    pass();
    pass();
}

TEST_F(TextBoxInput, HintWaitsFromArrivalAndNeverAtTheLimit)
{
    WM_SCREEN_OBJECT::hint_style_set.clear();
    plain_style(WM_SCREEN_OBJECT::hint_style_set);
    // The delay is shared by all screen objects, so it is put back after the loop.
    const int16_t saved = WM_SCREEN_OBJECT::hint_delay_time;
    for (int16_t delay : {int16_t(500), WM_SCREEN_OBJECT::NEVER_HINT})
    {
        WM_SCREEN_OBJECT::hint_delay_time = delay;
        TEXT_BOX* box = box_of("hinted", EDIT);
        box->set_hint_text("a hint");
        ASSERT_NE(box->hint, nullptr);
        mouse(host::EVENT_KIND::MOUSE_MOTION, px_of(*box, 0, 1), py_of(*box));
        pass();
        // The wait counts from the pass in which the pointer arrived. At 499 the hint must still
        // be hidden; 2 more make 501, just over the delay of 500. With the value for never, it
        // stays hidden at that point as well.
        host::advance_test_clock(499);
        pass();
        EXPECT_FALSE(box->hint->is_modal_object()) << "not before the delay";
        host::advance_test_clock(2);
        pass();
        EXPECT_EQ(box->hint->is_modal_object() != 0, delay == 500) << "delay " << delay;
        // Moving away also prepares the next round, where the pointer has to arrive at the new box
        // afresh.
        mouse(host::EVENT_KIND::MOUSE_MOTION, 700, 450);
        pass();
        EXPECT_FALSE(box->hint->is_modal_object()) << "gone when the pointer leaves";
        area(0).remove_object(box, 1, 0);
    }
    WM_SCREEN_OBJECT::hint_delay_time = saved;
}

TEST_F(TextBoxInput, PictureOfCaretAndSelection)
{
    TEXT_BOX* box = box_of("hello world", EDIT);
    const int y = py_of(*box);
    click(px_of(*box, 0, 2), y);
    save_picture("text_box_caret");
    auto* hello = static_cast<TEXT_BOX_WORD*>(box->grid->get_object(0, 0));
    // The click was on character 2, so the caret is drawn two advances from the left edge of
    // "hello".
    const int caret_x = hello->get_x() + 2 * advance;
    EXPECT_NE(pixel(caret_x, y + 4), 0xFF102030u) << "the caret's column is drawn";

    drag(px_of(*box, 0, 1), px_of(*box, 2, 3), y);
    save_picture("text_box_selection");
    auto* space = static_cast<TEXT_BOX_WORD*>(box->grid->get_object(1, 0));
    // A space draws no glyph, so the pixel has exactly the highlight colour of the word style.
    EXPECT_EQ(pixel(space->get_x() + 2, y + 2), 0xFF4060C0u) << "a selected space shows the highlight";
    auto* world = static_cast<TEXT_BOX_WORD*>(box->grid->get_object(2, 0));
    // The selection ends before character 3 of "world", so a point inside character 4 lies beyond
    // it.
    EXPECT_NE(pixel(world->get_x() + 4 * advance + 2, y + 2), 0xFF4060C0u) << "past the selection end: not";
}

// Backspace and Delete take one character either side of the caret, a
// selection grown with Shift and an arrow goes whole, and undo gives back
// each text in turn.
TEST_F(TextBoxInput, BackspaceDeleteAndShiftArrowThenUndo)
{
    TEXT_BOX* box = box_of("abc", EDIT);
    click(px_of(*box, 0, 2), py_of(*box));
    ASSERT_TRUE(box->has_focus());
    ASSERT_EQ(caret(*box), "0,0,2") << "after the b";

    const uint16_t SHIFT = host::MODIFIER_SHIFT, CTRL = host::MODIFIER_CONTROL;
    stroke(host::KEY::BACKSPACE);
    EXPECT_STREQ(box->text, "ac");
    EXPECT_EQ(caret(*box), "0,0,1");
    stroke(host::KEY::DELETE);
    EXPECT_STREQ(box->text, "a");
    // Behind the last letter the caret is written as the start of the next cell, so it is 1,0,0
    // here and not 0,0,1.
    EXPECT_EQ(caret(*box), "1,0,0") << "the end of the text";
    stroke(host::KEY::DELETE);
    EXPECT_STREQ(box->text, "a") << "nothing after the caret";

    key(host::KEY::LEFT_SHIFT, SHIFT);
    stroke(host::KEY::LEFT, SHIFT);
    key(host::KEY::LEFT_SHIFT, 0, false);
    pass();
    EXPECT_EQ(selection(*box), "0,0-1,0") << "Shift with Left grows a selection over the a";
    EXPECT_STREQ(box->text, "a");
    stroke(host::KEY::BACKSPACE);
    EXPECT_STREQ(box->text, "");
    EXPECT_EQ(selection(*box), "none");
    stroke(host::KEY::BACKSPACE);
    EXPECT_STREQ(box->text, "") << "nothing before the caret";

    // Three undos lead through all three edits. The Delete at the end and the Backspace at the
    // start changed nothing; had either been recorded as a step, one of these undos would have
    // shown the same text again.
    for (const char* before : {"a", "ac", "abc"})
    {
        key(host::KEY::LEFT_CONTROL, CTRL);
        stroke(host::KEY::A + 25, CTRL);  // Z
        key(host::KEY::LEFT_CONTROL, 0, false);
        pass();
        EXPECT_STREQ(box->text, before) << "undo";
    }

    // A box that only shows its text deletes nothing.
    area(0).remove_object(box, 1, 0);
    TEXT_BOX* shown = box_of("abc", TEXT_BOX::FLAG_SELECTABLE);
    // The click gives the box the focus, so the keys do reach it and the unchanged text is its own
    // refusal.
    click(px_of(*shown, 0, 2), py_of(*shown));
    ASSERT_TRUE(shown->has_focus());
    stroke(host::KEY::BACKSPACE);
    stroke(host::KEY::DELETE);
    EXPECT_STREQ(shown->text, "abc");
}

// A box with the click callback calls back on the press and does no more in
// that frame; a box with a default text shows it again once the focus has
// gone, laid out anew.
TEST_F(TextBoxInput, ClickCallbackAndTheDefaultTextBackOnFocusLoss)
{
    TEXT_BOX* box = box_of("abc", EDIT | TEXT_BOX::FLAG_CLICK_CALLBACK);
    mouse(host::EVENT_KIND::MOUSE_DOWN, px_of(*box, 0, 1), py_of(*box));
    pass();
    EXPECT_EQ(calls, 1) << "the press calls back";
    EXPECT_TRUE(box->has_focus()) << "and focuses the box";
    // The mark that the callback is running must be down again once it has returned.
    EXPECT_EQ(box->in_click_callback, 0);
    mouse(host::EVENT_KIND::MOUSE_UP, px_of(*box, 0, 1), py_of(*box));
    pass();
    EXPECT_EQ(calls, 1) << "the release does not";
    area(0).remove_object(box, 1, 0);

    // The default text is laid out while the box has no focus, its own
    // text while it has.
    TEXT_BOX* with_default = box_of("", EDIT);
    with_default->set_default_text("type here");
    pass();
    ASSERT_NE(with_default->grid, nullptr);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the row begins with "type". The rest of the row, with its cell separators, is left open.
    EXPECT_EQ(row_texts(*with_default, 0).rfind("type", 0), 0u) << row_texts(*with_default, 0);
    with_default->take_focus(0);
    pass();
    ASSERT_NE(with_default->grid, nullptr);
    // A single bar is a row with just the end cell, whose text is empty.
    EXPECT_EQ(row_texts(*with_default, 0), "|") << "the real, empty text while focused";
    type("x");
    ASSERT_STREQ(with_default->text, "x");
    manager->set_focal_object(0, decoy);
    pass();
    ASSERT_NE(with_default->grid, nullptr) << "laid out again";
    EXPECT_EQ(row_texts(*with_default, 0).rfind("type", 0), 0u)
        << "the default text back once the focus is gone: " << row_texts(*with_default, 0);
    // The default text is only laid out and never written into the box's own text, so program code
    // that reads it still gets what was typed.
    EXPECT_STREQ(with_default->text, "x") << "the typed text kept";
}
