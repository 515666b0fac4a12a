// Page changes and the page history of an area.
#include "tarn_libs/modules/tests/winman/wm_probe.h"

#include "tarn_libs/modules/code/winman/core/wm_page_base.h"

#include <algorithm>

namespace
{
    // Ids in the order their pages were released; -1 stands for a destroyed PAGE. Being shared by
    // the whole file, it is emptied in SetUp.
    std::vector<intptr_t> released;
    int created = 0;

    // Adds exactly one object to the area being built, so an area's child count tells how many
    // pages' objects it holds.
    void create_page(WM_PAGE_MANAGER& pm)
    {
        ++created;
        pm.get_area_object(pm.current_area)->add_object(new PROBE(0, 0, 10, 10, COLOUR_RED), 0);
    }
    // The pointer comes by reference and is set to null, which is how a released page's data reads
    // as null in its slot afterwards.
    void destroy_page(void*& data)
    {
        released.push_back(reinterpret_cast<intptr_t>(data));
        data = nullptr;
    }

    class PageHistory : public PAGE_TEST
    {
    protected:
        void SetUp() override
        {
            PAGE_TEST::SetUp();
            released.clear();
            created = 0;
            open_window();
        }
        // Requests page id (its data) on area 0 and changes to it.
        void show(intptr_t id, uint8_t keep, uint32_t unique)
        {
            pages->set_next_page(0, create_page, destroy_page, reinterpret_cast<void*>(id), nullptr, keep, unique,
                                 nullptr);
            pages->change_page(0);
        }
        WM_AREA& a() { return *pages->get_area(0); }
        intptr_t data_at(int i) { return reinterpret_cast<intptr_t>(pages->get_page_data_from_history(i, 0)); }
        // Exactly once: a page released twice fails this just as one never released does.
        bool was_released(intptr_t id) { return std::count(released.begin(), released.end(), id) == 1; }
    };

    TEST_F(PageHistory, UnkeptPagesReplaceEachOther)
    {
        show(1, 0, 1);
        show(2, 0, 2);
        EXPECT_EQ(a().history_count, 1);
        EXPECT_EQ(data_at(0), 2);
        EXPECT_TRUE(was_released(1));
        EXPECT_EQ(area(0).children.count, 1) << "the old page's objects went with it";
        EXPECT_EQ(created, 2);
    }

    // A queued page already owns its data, so it must be released even if it is never built. Pages
    // 2 and 3 take the two ways out, a cleared area and a closed window, and created stays at 1
    // because only page 1 was ever built.
    TEST_F(PageHistory, APageQueuedButNeverShownIsReleased)
    {
        show(1, 0, 1);
        pages->set_next_page(0, create_page, destroy_page, reinterpret_cast<void*>(2), nullptr, 0, 2, nullptr);
        a().clear();
        EXPECT_TRUE(was_released(2)) << "cleared before the change";
        EXPECT_EQ(a().next_page.data, nullptr);

        pages->set_next_page(0, create_page, destroy_page, reinterpret_cast<void*>(3), nullptr, 0, 3, nullptr);
        manager->close_window(0);
        EXPECT_TRUE(was_released(3)) << "the window closed before its next pass";
        EXPECT_EQ(created, 1);
    }

    // The history holds 20 pages. The 21st pushes out the oldest, so page 1 is released and pages
    // 2 to 21 move to indices 0 to 19.
    TEST_F(PageHistory, TwentyOneKeptPagesKeepTheLastTwenty)
    {
        for (intptr_t id = 1; id <= 21; ++id)
            show(id, 1, static_cast<uint32_t>(id));
        EXPECT_EQ(a().history_count, 20);
        EXPECT_EQ(a().current_index, 19);
        EXPECT_EQ(data_at(0), 2);
        EXPECT_EQ(data_at(19), 21);
        EXPECT_EQ(released, std::vector<intptr_t>{1});
    }

    TEST_F(PageHistory, ANewPageAfterGoingBackDropsTheForwardHistory)
    {
        for (intptr_t id = 1; id <= 5; ++id)
            show(id, 1, static_cast<uint32_t>(id));
        // Index 2 holds page 3. Page 6 then goes in at index 3, where page 4 was, and both 4 and 5
        // are released, leaving 1, 2, 3, 6.
        pages->set_next_page_to_history(0, 2);
        pages->change_page(0);
        EXPECT_EQ(a().current_index, 2);
        EXPECT_TRUE(released.empty()) << "a kept page stays when we leave it";
        show(6, 1, 6);
        EXPECT_TRUE(was_released(4));
        EXPECT_TRUE(was_released(5));
        EXPECT_EQ(released.size(), 2u);
        EXPECT_EQ(a().current_index, 3);
        EXPECT_EQ(a().history_count, 4);
        EXPECT_EQ(data_at(3), 6);
        EXPECT_EQ(data_at(2), 3);
    }

    TEST_F(PageHistory, EqualPagesReplaceAKeptOne)
    {
        // A page as an object: its destructor does the reporting, and setup queues it in place of
        // set_next_page. The test never deletes either page, as the history does so when it drops
        // one.
        struct PAGE : WM_PAGE_BASE
        {
            void create(WM_PAGE_MANAGER&) override { ++created; }
            ~PAGE() override { released.push_back(-1); }
        };
        auto* first = new PAGE;
        first->setup(0, *pages, 1, 1, 0);
        pages->change_page(0);
        auto* second = new PAGE;
        // Same identity as the first page, so it takes over the first one's slot although that one
        // asked to be kept. A single -1 shows that the first was destroyed and the second lives
        // on.
        second->setup(0, *pages, 1, 1, 0);
        pages->change_page(0);
        EXPECT_EQ(a().history_count, 1) << "replaced, not pushed";
        EXPECT_EQ(pages->get_page_data_from_history(0, 0), second);
        EXPECT_EQ(released, std::vector<intptr_t>{-1});
    }

    TEST_F(PageHistory, ClearHistoryKeepsTheCurrentPageAtTheStart)
    {
        for (intptr_t id = 1; id <= 3; ++id)
            show(id, 1, static_cast<uint32_t>(id));
        // Pages 1 and 2 go and page 3 moves from index 2 to 0.
        pages->clear_history(0);
        EXPECT_EQ(a().history_count, 1);
        EXPECT_EQ(a().current_index, 0);
        EXPECT_EQ(data_at(0), 3);
        // show set keep to 1; clearing takes it back to 0, so the page that remains is no longer
        // marked as kept.
        EXPECT_EQ(a().history[0].keep, 0);
        EXPECT_TRUE(was_released(1) && was_released(2));
        // Just past the end (index 1 with one page left) and below the start both answer null.
        EXPECT_EQ(pages->get_page_data_from_history(a().history_count, -1), nullptr);
        EXPECT_EQ(pages->get_page_data_from_history(-1, 0), nullptr);
    }

    TEST_F(PageHistory, DeletingFromTheHistoryChecksTheIndex)
    {
        for (intptr_t id = 1; id <= 3; ++id)
            show(id, 1, static_cast<uint32_t>(id));
        // With three pages, 3 is the first index past the end and 20 the first past a full
        // history. The current page is refused too, because its objects are on the screen.
        for (int32_t bad : {-1, 3, 20, 25, 2})  // 2 is the current page
            pages->delete_page_from_history(bad, 0);
        EXPECT_TRUE(released.empty());
        EXPECT_EQ(a().history_count, 3);
        // Removing an entry before the current page shifts the rest down, so current_index has to
        // follow from 2 to 1 to stay on page 3.
        pages->delete_page_from_history(0, 0);
        EXPECT_EQ(released, std::vector<intptr_t>{1});
        EXPECT_EQ(a().history_count, 2);
        EXPECT_EQ(a().current_index, 1);
        EXPECT_EQ(data_at(1), 3);
    }

    TEST(ScreenInfo, EqualityIgnoresKeepAndAReleaseGivesAFreshIdentity)
    {
        WM_SCREEN_INFO a, b;
        a.create_callback = b.create_callback = create_page;
        a.keep = 1;
        EXPECT_TRUE(a == b);
        b.unique = 7;
        EXPECT_FALSE(a == b);
        // A released info gets an identity of its own. Since unique takes part in the comparison,
        // two emptied infos do not pass for the same page.
        a.release();
        b.release();
        EXPECT_NE(a.unique, b.unique);
        EXPECT_EQ(a.create_callback, nullptr);
    }
}

namespace
{
    // Counts the deletion of a page's objects, which is separate from its release: a kept page
    // loses its objects when left, but its data stays.
    int objects_deleted = 0;
    void count_objects_deleting(WM_PAGE_MANAGER&)
    {
        ++objects_deleted;
    }

    // Moves by identity skip the neighbours that are the same page; asking
    // for the current page again rebuilds it in place.
    TEST_F(PageHistory, UniqueMovesSkipTheSamePageAndTheCurrentPageReloads)
    {
        objects_deleted = 0;
        const struct
        {
            intptr_t id;
            uint32_t unique;
        } kept[] = {{1, 1}, {2, 1}, {3, 2}};  // A(1), B(1), C(2)
        for (const auto& page : kept)
        {
            // A and B share identity 1 although their data differ, which is what the unique moves
            // have to skip over.
            pages->set_next_page(0, create_page, destroy_page, reinterpret_cast<void*>(page.id), nullptr, 1,
                                 page.unique, count_objects_deleting);
            pages->go_to_page(0);
        }
        ASSERT_EQ(a().history_count, 3);
        ASSERT_EQ(a().current_index, 2);
        EXPECT_EQ(objects_deleted, 2) << "A's and B's objects went as the next page came";
        EXPECT_TRUE(pages->is_back_unique_valid(0));
        EXPECT_FALSE(pages->is_next_unique_valid(0)) << "nothing after C";

        pages->set_next_page_back_unique(0);
        pages->go_to_page(0);
        EXPECT_EQ(a().current_index, 1) << "B, the nearest page that is not C";
        EXPECT_EQ(data_at(1), 2);
        EXPECT_TRUE(released.empty()) << "C was kept, so it stays";
        EXPECT_EQ(a().history_count, 3);
        EXPECT_FALSE(pages->is_back_unique_valid(0)) << "A is the same page as B";
        EXPECT_TRUE(pages->is_next_unique_valid(0));
        // With no valid target the request changes nothing, and the go_to_page after it leaves B
        // in place.
        pages->set_next_page_back_unique(0);
        pages->go_to_page(0);
        EXPECT_EQ(a().current_index, 1) << "no move back to A";

        // The current page asked for again: its objects deleted and made
        // again, once each, the page itself kept.
        objects_deleted = 0;
        created = 0;
        // Asking for the index already shown raises reload_requested instead of changing the page;
        // go_to_page then rebuilds and lowers the flag.
        pages->set_next_page_to_history(0, a().current_index);
        EXPECT_EQ(a().reload_requested, 1);
        pages->go_to_page(0);
        EXPECT_EQ(objects_deleted, 1);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(a().reload_requested, 0);
        EXPECT_EQ(area(0).children.count, 1) << "one page's objects, not two";
        EXPECT_EQ(data_at(1), 2);
        EXPECT_TRUE(released.empty());
        pages->go_to_page(0);
        EXPECT_EQ(created, 1) << "a reload happens once";

        pages->set_next_page_next_unique(0);
        pages->go_to_page(0);
        EXPECT_EQ(a().current_index, 2) << "forward to C";
        EXPECT_EQ(data_at(2), 3);

        // setup_page makes the page's objects and gives the focus when the
        // window has none.
        WM_SCREEN_INFO info;
        info.create_callback = create_page;
        created = 0;
        // Called directly, without leaving C first, so C's object is still there and the new one
        // makes two.
        pages->setup_page(info);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(area(0).children.count, 2);
    }
}
