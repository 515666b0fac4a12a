// TEXT_BOX's editing requests: the undo history, the clipboard requests
// with their room and cleaning, select all, the context menu's codes and
// the inserts of program code.
#include "tarn_libs/modules/tests/gui/text_box_fixture.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The tests call a box's request handlers directly instead of sending input events, then read
    // its text, history and the clipboard. The clipboard is reached through free functions and not
    // held by the fixture, so SetUp resets it for each test. Boxes from editable report to the
    // counter changes, whose address they get as callback data.
    class TextBoxEdit : public TEXT_BOX_TEST
    {
    protected:
        void SetUp() override
        {
            // The base SetUp has to run first: it clears the style store, which would drop a skin
            // added earlier, and it sets the store pointer that add_text_box_skin writes through.
            TEXT_BOX_TEST::SetUp();
            add_text_box_skin();
            set_clipboard_text("");
        }

        // A single-line editable box, laid out wide enough for the tests.
        TEXT_BOX* editable(const char* text, int32_t max_length, const char* valid = nullptr, int32_t more_flags = 0)
        {
            const int32_t flags = TEXT_BOX::FLAG_EDITABLE | TEXT_BOX::FLAG_SELECTABLE | more_flags;
            auto* box = new TEXT_BOX(20, 20, static_cast<int16_t>(20 + 40 * advance), 20 + 3 * SIZE, text,
                                     max_length, valid, flags, nullptr, changed, &changes, nullptr, 0);
            // No test deletes a box itself; one that has to go before the test ends is taken out
            // with the area's remove_object.
            area(0).add_object(box, 0);
            return box;
        }
        // Pastes one piece, as a keystroke would add it: one history step.
        static void type(TEXT_BOX& box, const char* piece)
        {
            // This goes through the real clipboard, so whatever a test had put or copied there is
            // gone afterwards.
            set_clipboard_text(piece);
            box.handle_paste_request();
        }
        static std::string clipboard()
        {
            char buffer[256] = {};
            // The marker keeps a failed read apart from a clipboard that was read and held
            // nothing.
            if (!get_clipboard_text(buffer, sizeof buffer))
                return "<none>";
            return buffer;
        }
        static WM_MESG changed(WM_SCREEN_OBJECT*, void* data1, void*)
        {
            ++*static_cast<int*>(data1);
            // A value other than 0 lets a test see that the callback's own result is passed on,
            // since the refused menu codes give 0.
            return 3;
        }
        int changes = 0;
    };
}

TEST_F(TextBoxEdit, UndoAndRedoWalkTheHistory)
{
    TEXT_BOX* box = editable("", 50, nullptr, TEXT_BOX::FLAG_CHANGE_CALLBACK);
    for (const char* piece : {"a", "b", "c"})
        type(*box, piece);
    ASSERT_STREQ(box->text, "abc");
    ASSERT_EQ(changes, 3);
    enum OP
    {
        UNDO,
        REDO,
        TYPE_X
    };
    // Position is the expected history_position. It is the index of the history text being shown,
    // so 0 is the oldest, 1 is "a" and 2 is "ab", while -1 means the box shows its live text.
    struct STEP
    {
        OP op;
        const char* text;
        int32_t position;
        const char* why;
    };
    // The steps run on one box and build on each other, so a row can't be moved or removed without
    // working out the later ones again. The first undo goes from live "abc" to entry 2, "ab"; two
    // redos after the second undo lead back to -1.
    const STEP steps[] = {
        {UNDO, "ab", 2, "the live text is kept, the one before shown"},
        {UNDO, "a", 1, "one more step back"},
        {REDO, "ab", 2, "forward again"},
        {REDO, "abc", -1, "at the newest entry: live again"},
        {REDO, "abc", -1, "nothing to redo"},
        {UNDO, "ab", 2, ""},
        {UNDO, "a", 1, ""},
        {UNDO, "", 0, "the oldest text"},
        {UNDO, "", 0, "nothing older"},
        {REDO, "a", 1, ""},
        {TYPE_X, "ax", -1, "an edit after an undo drops the undone entries"},
        {REDO, "ax", -1, "so nothing is left to redo"},
        {UNDO, "a", 1, "and undo goes back to where the edit was made"},
    };
    for (const STEP& s : steps)
    {
        if (s.op == UNDO)
            box->handle_undo_request();
        else if (s.op == REDO)
            box->handle_redo_request();
        else
            type(*box, "x");
        EXPECT_STREQ(box->text, s.text) << s.why;
        EXPECT_EQ(box->history_position, s.position) << s.why;
    }

    // A box that is not editable has no undo.
    TEXT_BOX* shown = make_box("abc", TEXT_BOX::FLAG_SELECTABLE, 20);
    // An entry is put in by hand so that the refusal can't come from an empty history: there is
    // something to go back to, and the box still keeps "abc".
    shown->history.add(new char[2]{'a', '\0'});
    EXPECT_EQ(shown->handle_undo_request(), 0);
    EXPECT_STREQ(shown->text, "abc");
}

TEST_F(TextBoxEdit, PasteCountsTheRoomAndCleans)
{
    struct PASTE
    {
        const char* text;
        int32_t max_length;
        bool select_all;
        const char* valid;
        const char* clip;
        const char* result;
        const char* why;
    };
    // The room is the maximum less the present length, plus what is selected. With "12" and a
    // maximum of 5 it is 3, so "ab\tcdefgh" is cut to "ab\t"; cleaning then drops the tab and
    // "12ab" results, one short of the maximum.
    const PASTE cases[] = {
        {"", 5, false, nullptr, "abcdefgh", "abcde", "cut to the room"},
        {"12", 5, false, nullptr, "ab\tcdefgh", "12ab", "the room is counted before cleaning"},
        {"12345", 5, false, nullptr, "ab", "12345", "no room"},
        {"12345", 5, true, nullptr, "xy", "xy", "a selection is counted as room and replaced"},
        {"", 9, false, "abc", "abdc", "ab?c", "characters outside the valid ones arrive as '?'"},
        {"", 9, false, nullptr, "\t\n", "", "nothing valid: nothing"},
    };
    for (const PASTE& c : cases)
    {
        TEXT_BOX* box = editable(c.text, c.max_length, c.valid);
        if (c.select_all)
            box->handle_select_all_request();
        set_clipboard_text(c.clip);
        box->handle_paste_request();
        EXPECT_STREQ(box->text, c.result) << c.why;
        // Boxes from editable share the same place in the window, so each one goes before the next
        // is added.
        area(0).remove_object(box, 1, 0);
    }

    // The desktop's clipboard holds UTF-8: a character beyond Latin-1
    // arrives as '?'.
    TEXT_BOX* box = editable("", 9);
    // The host call stores the bytes as they are. E2 82 AC is one character in UTF-8, so a single
    // '?' is expected for three bytes. The literal is split because the 'b' would otherwise be
    // read as another digit of the last hex escape.
    host::clipboard_set_text("a\xE2\x82\xAC" "b");
    box->handle_paste_request();
    EXPECT_STREQ(box->text, "a?b");
}

TEST_F(TextBoxEdit, PasteWithNothingLeftInTheRoomSaysSo)
{
    // The clock is fixed before the paste so that the time stamped on the message can be compared
    // exactly.
    host::set_test_clock(1000);
    TEXT_BOX* box = editable("", 2, nullptr, TEXT_BOX::FLAG_INFO_LINE | TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_CHANGE_CALLBACK);
    ASSERT_NE(box->info_line, nullptr);
    // With a maximum of 2 the paste is cut to the two tabs, and cleaning removes both. The letters
    // behind them never come into play.
    set_clipboard_text("\t\tabc");
    box->handle_paste_request();
    EXPECT_STREQ(box->text, "");
    EXPECT_STREQ(box->info_message, "Pasted text is too big");
    EXPECT_EQ(box->info_message_time, 1000u);
    EXPECT_EQ(changes, 1) << "the change callback runs even when nothing was inserted";
    EXPECT_EQ(box->history.count, 0) << "and no history step is recorded";
}

TEST_F(TextBoxEdit, CopyAndCutNeedASelection)
{
    TEXT_BOX* box = editable("one two", 50);
    set_clipboard_text("old");
    box->handle_copy_request();
    box->handle_cut_request();
    EXPECT_EQ(clipboard(), "old") << "nothing selected";
    EXPECT_STREQ(box->text, "one two");

    box->handle_select_all_request();
    ASSERT_TRUE(box->has_selection());
    box->handle_copy_request();
    EXPECT_EQ(clipboard(), "one two");

    // The caret goes to the start and the old selection is dropped before the new one is made. It
    // then runs from the caret to the start of column 1, the cell of the space, and so covers the
    // whole of column 0.
    box->move_cursor(0, 0, 0, 0);
    box->clear_selection();
    box->update_selection(1, 0, 0, 0, 0);  // "one"
    box->handle_cut_request();
    EXPECT_EQ(clipboard(), "one");
    EXPECT_STREQ(box->text, " two");
    EXPECT_EQ(box->history.count, 1);
    EXPECT_FALSE(box->has_selection()) << "the layout after the cut forgets it";
    int32_t index = -1;
    // This turns the caret's cell position into an index into the text. The index starts at -1 so
    // that a call that left it untouched would not pass for 0.
    box->get_text_index_from_char(box->cursor_column, box->cursor_row, box->cursor_x, box->cursor_char, index);
    EXPECT_EQ(index, 0) << "the caret where the cut text was";
}

TEST_F(TextBoxEdit, SelectAllAndTheMenuCodes)
{
    TEXT_BOX* empty = editable("", 50);
    EXPECT_EQ(TEXT_BOX::handle_callback(nullptr, reinterpret_cast<void*>(6), empty), 0);
    EXPECT_FALSE(empty->has_selection());
    auto* end_cell = static_cast<TEXT_BOX_WORD*>(empty->grid->get_object(0, 0));
    EXPECT_EQ(end_cell->caret_x, 0) << "an empty editable box shows its caret";

    TEXT_BOX* box = editable("abc", 50, nullptr, TEXT_BOX::FLAG_CHANGE_CALLBACK);
    // The code travels as the second pointer and the box as the third. As the checks below show, 1
    // is undo, 2 redo, 3 cut, 4 copy, 5 paste and 6 select all. The calls build on each other: the
    // paste needs the copied "abc", and undo and redo walk over that paste.
    TEXT_BOX::handle_callback(nullptr, reinterpret_cast<void*>(6), box);
    ASSERT_TRUE(box->has_selection());
    TEXT_BOX::handle_callback(nullptr, reinterpret_cast<void*>(4), box);
    EXPECT_EQ(clipboard(), "abc");
    EXPECT_EQ(TEXT_BOX::handle_callback(nullptr, reinterpret_cast<void*>(3), box), 3) << "the change callback's result";
    EXPECT_STREQ(box->text, "");
    TEXT_BOX::handle_callback(nullptr, reinterpret_cast<void*>(5), box);
    EXPECT_STREQ(box->text, "abc");
    TEXT_BOX::handle_callback(nullptr, reinterpret_cast<void*>(1), box);
    EXPECT_STREQ(box->text, "");
    TEXT_BOX::handle_callback(nullptr, reinterpret_cast<void*>(2), box);
    EXPECT_STREQ(box->text, "abc");
    EXPECT_EQ(TEXT_BOX::handle_callback(nullptr, reinterpret_cast<void*>(8), box), 0) << "an unknown code";
    EXPECT_EQ(TEXT_BOX::handle_callback(nullptr, reinterpret_cast<void*>(1), nullptr), 0) << "no box";
}

TEST_F(TextBoxEdit, InsertAndAppendForProgramCode)
{
    TEXT_BOX* box = make_box("", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_SELECTABLE, 40, 4, 8);
    EXPECT_FALSE(box->append_text(nullptr));
    EXPECT_FALSE(box->append_text("first")) << "into an empty box the text is set";
    EXPECT_STREQ(box->text, "first");
    // The box was made with a maximum of 8. Five characters and seven more make 12, and without
    // the hard maximum flag the limit is raised to fit.
    EXPECT_TRUE(box->append_text(" second"));
    EXPECT_STREQ(box->text, "first second");
    EXPECT_EQ(box->max_text_length, 12) << "the maximum grows";
    EXPECT_TRUE(box->insert_text("!")) << "no caret: at the end";
    EXPECT_STREQ(box->text, "first second!");
    EXPECT_EQ(box->history.count, 0) << "no history step";

    // Here the limit of 4 holds. "abc" with "de" would be 5, so the whole piece is refused and not
    // cut to fit, while "d" fills the box exactly.
    TEXT_BOX* hard = make_box("abc", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_HARD_MAXIMUM, 40, 4, 4);
    EXPECT_FALSE(hard->append_text("de"));
    EXPECT_STREQ(hard->text, "abc");
    EXPECT_TRUE(hard->append_text("d"));
    EXPECT_STREQ(hard->text, "abcd");

    TEXT_BOX* edit = editable("ad", 50);
    edit->move_cursor(0, 0, 0, 1);
    EXPECT_TRUE(edit->insert_text("bc"));
    EXPECT_STREQ(edit->text, "abcd") << "at the caret";
}
