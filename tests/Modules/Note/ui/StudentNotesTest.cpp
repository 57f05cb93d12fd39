// The student's notes: the title's sum and the no-data hint, the rows of drafts and published notes, opening
// them, and swipe-delete of both kinds.

#include "Modules/NoteUI/NoteUITest.h"

#include "NoteUI/MVCreateOrEditNoteController.h"
#include "NoteUI/MVNoteCell.h"
#include "NoteUI/MVNoteDetailController.h"
#include "NoteUI/MVStudentNoteController.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "support/HttpQuiet.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Section 0 of the list holds the drafts and section 1 the published notes. Drafts, loaded notes
// and the published count live in shared managers, not in the screen, so a test sets them before
// open().
class StudentNotesTest : public NoteUITest {
protected:
    // Drafts are numbered from 1 and the newest is listed first: after givenDrafts(2) the top row
    // is "Draft 2".
    void givenDrafts(int count) {
        for (int i = 1; i <= count; ++i)
            MVMyNoteManager::sharedManager()->createDraftNoteWithTitle("Draft " + std::to_string(i), "text", {});
    }
    // This number feeds the title and is separate from the notes in the page reply. A test that
    // wants both to agree has to set both.
    static void givenCount(int64_t count) { MVStudentProfileManager::sharedManager()->publishNoteCount = count; }

    // A single, final page: the offset equals the number of notes given, and the signed-in student
    // is the one person listed.
    static FakeReply page(const json& notes) {
        return FakeReply::envelope({{"ent", {{"offset", notes.size()}, {"more", false}, {"items", notes}}},
                                    {"ext", {{"users", json::array({person(kStudent, "Mia")})}}}});
    }

    // The screen is made by its registered name. push() runs the loop, so the replies the screen
    // needs at the start must be set before this call.
    std::shared_ptr<MVStudentNoteController> open() {
        auto screen =
            std::dynamic_pointer_cast<MVStudentNoteController>(MVScreenRegistry::makeScreen("MVStudentNoteController"));
        EXPECT_TRUE(screen);
        push(screen);
        return screen;
    }

    // Asks the screen for the cell directly, so each call reads the row's present content. Note
    // the order: section comes first here, but second in forRow. Null means the cell is not an
    // MVNoteCell.
    std::shared_ptr<MVNoteCell> row(MVStudentNoteController& screen, long section, long index) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVNoteCell>(
            screen.cellForRowAtIndexPath(*screen.tableView(), ui::IndexPath::forRow(index, section)));
    }
};

} // namespace

TEST_F(StudentNotesTest, TheTitleAddsDraftsToTheCountAndTheHintNeedsBothAtZero) {
    struct Case {
        const char* name;
        int drafts;
        int64_t count;
        std::string title;
        // The hint expected once the first page has been answered; the one shown before that is
        // worked out from the drafts below.
        int64_t hint;
    };
    // The sum is held within bounds at both ends. A count of -4 is taken as 0, so the title says 0
    // and the no-data hint shows; INT64_MAX plus 2 drafts would overflow, so the title stays at
    // 9223372036854775807.
    for (const Case& c : {Case{"two drafts and three published", 2, 3, "我的笔记(5)", QBHintTypeNone},
                          Case{"nothing at all", 0, 0, "我的笔记(0)", QBHintTypeNoData},
                          Case{"one draft only", 1, 0, "我的笔记(1)", QBHintTypeNone},
                          Case{"a count the service sent below zero", 0, -4, "我的笔记(0)", QBHintTypeNoData},
                          Case{"a count at the top", 2, INT64_MAX, "我的笔记(9223372036854775807)", QBHintTypeNone}}) {
        SCOPED_TRACE(c.name);
        auto manager = MVMyNoteManager::sharedManager();
        // The manager outlives each case. Without this, the two drafts of the first case would
        // still be counted in "nothing at all".
        manager->draftNoteList.clear();
        givenDrafts(c.drafts);
        givenCount(c.count);
        // Requests pile up over the cases, so the wait below looks for one more than were there
        // before this screen opened.
        const size_t asked = service->requestsTo(apiPath("ugc/note/get")).size();
        auto held = page(json::array());
        // The answer is kept back until releaseHeld(), which gives the test time to look at the
        // screen while it is still loading.
        held.held = true;
        service->on(apiPath("ugc/note/get"), held);
        auto screen = open();
        // The sum shows before the first page arrives.
        EXPECT_EQ(title(*screen), c.title);
        // A draft is already a row to show, so no hint is needed during loading. Without drafts
        // the loading hint stands until the page arrives.
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), c.drafts == 0 ? QBHintTypeLoading : QBHintTypeNone);
        // The request has to reach the service first, so that there is a held answer to release.
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/note/get")).size() > asked; }));
        service->releaseHeld();
        // Every page asked must be in before the next case: a late one lands in the shared list the next screen
        // reads.
        ASSERT_TRUE(testing_support::waitForAnswers("ugc/note/get"));
        // The answer having come in is not yet the screen having dealt with it, so this waits for
        // the hint itself to change.
        ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), c.hint);
        if (c.hint == QBHintTypeNoData) {
            EXPECT_TRUE(driver->findViewWithText("还没有笔记，点击右上角发布~", screen->view()));
            EXPECT_FALSE(screenshot("notes_empty").empty());
        }
        // Back to the root, so that the next case's screen does not lie on top of this one.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(StudentNotesTest, DraftsComeFirstAndRowsShowTheirKind) {
    givenDrafts(2);
    givenCount(2);
    auto note = noteJson(40, kStudent, "Published");
    note["play"] = 12345;
    note["replycn"] = 7;
    service->on(apiPath("ugc/note/get"), page(json::array({note, noteJson(41, kStudent, "Older")})));
    auto screen = open();
    ASSERT_TRUE(loop().runUntil([&] { return MVMyNoteManager::sharedManager()->list().size() == 2; }));
    driver->settle();
    EXPECT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 0), 2);
    EXPECT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 1), 2);
    // The default of 0 makes a request without an owner fail here too.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/note/get")).back().json->value("owner", int64_t{0}), kStudent);

    auto draftRow = row(*screen, 0, 0);
    ASSERT_TRUE(draftRow);
    EXPECT_EQ(draftRow->titleLabel()->text(), "Draft 2");
    EXPECT_EQ(draftRow->draftFlagLabel()->text(), "[草稿] ");
    EXPECT_FALSE(draftRow->draftFlagLabel()->isHidden());
    // Play and comment counts belong to published notes, so a draft's row hides them.
    EXPECT_TRUE(draftRow->numLabel()->isHidden());
    EXPECT_TRUE(draftRow->reviewFlagImageView()->isHidden());

    auto noteRow = row(*screen, 1, 0);
    ASSERT_TRUE(noteRow);
    EXPECT_TRUE(noteRow->draftFlagLabel()->isHidden());
    EXPECT_EQ(noteRow->draftFlagLabel()->text(), "");
    // 12345 plays are shown in units of ten thousand with one decimal: 12345 / 10000 = 1.2345,
    // shown as 1.2.
    EXPECT_EQ(noteRow->numLabel()->text(), "1.2万");
    EXPECT_EQ(noteRow->reviewCountLabel()->text(), "7");
    EXPECT_FALSE(noteRow->watchFlagImageView()->isHidden());
    EXPECT_EQ(MVNoteCell::cellHeight(), 115);
    EXPECT_FALSE(screenshot("notes_list").empty());

    // A draft opens the editor, a published note its page by id, the button a new note.
    screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 0));
    driver->settle();
    auto editor = std::dynamic_pointer_cast<MVCreateOrEditNoteController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(title(*editor), "编辑草稿");
    // Popped without animation, so the list is on top again before the next row is opened.
    navigation->popViewControllerAnimated(false);
    // An error answer is enough here, because the test reads only the id the page was opened with,
    // not the note's content.
    service->on(apiPath("ugc/note/detail"), FakeReply::envelope(json::object(), 7, "x"));
    screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 1));
    driver->settle();
    auto detail = std::dynamic_pointer_cast<MVNoteDetailController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->noteId(), 40);
    navigation->popViewControllerAnimated(false);
    // Called directly in place of a tap on the button.
    screen->onCreate();
    driver->settle();
    editor = std::dynamic_pointer_cast<MVCreateOrEditNoteController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // Both ways lead to the same controller class, so the title is what tells a new note from an
    // edited draft.
    EXPECT_EQ(title(*editor), "写笔记");
}

TEST_F(StudentNotesTest, SwipeDeletesDraftsAtOnceAndPublishedNotesThroughTheService) {
    givenDrafts(2);
    givenCount(1);
    service->on(apiPath("ugc/note/get"), page(json::array({noteJson(40, kStudent, "Published")})));
    auto screen = open();
    // Two drafts exist as well, yet the size awaited is 1: list() holds the published notes alone.
    ASSERT_TRUE(loop().runUntil([&] { return MVMyNoteManager::sharedManager()->list().size() == 1; }));
    driver->settle();
    EXPECT_EQ(title(*screen), "我的笔记(3)");
    EXPECT_TRUE(screen->canEditRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 1)));

    // Compared again after the draft is deleted: an unchanged total shows that the service was not
    // asked. The title and rows are checked without running the loop, so the deletion must be
    // complete when the call returns.
    const size_t requests = service->requests().size();
    screen->commitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete,
                               ui::IndexPath::forRow(0, 0));
    EXPECT_EQ(title(*screen), "我的笔记(2)");
    EXPECT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 0), 1);
    EXPECT_EQ(service->requests().size(), requests);

    // The refusal's message is what the toast must show.
    service->on(apiPath("ugc/note/del"), FakeReply::envelope(json::object(), 5, "删除失败"));
    screen->commitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete,
                               ui::IndexPath::forRow(0, 1));
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("删除失败"); }));
    // A refused deletion leaves the row and the sum alone: one draft and one published note still
    // make 2.
    EXPECT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 1), 1);
    EXPECT_EQ(title(*screen), "我的笔记(2)");

    // Takes the place of the refusal, and the same row is then deleted again.
    service->on(apiPath("ugc/note/del"), FakeReply::envelope());
    screen->commitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete,
                               ui::IndexPath::forRow(0, 1));
    // A published row goes once the service has agreed, so this has to wait, unlike the draft
    // above.
    ASSERT_TRUE(loop().runUntil([&] { return screen->numberOfRowsInSection(*screen->tableView(), 1) == 0; }));
    EXPECT_EQ(title(*screen), "我的笔记(1)");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/note/del")).back().json->value("lid", 0), 40);

    // The last draft goes: nothing left, the hint shows.
    screen->commitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete,
                               ui::IndexPath::forRow(0, 0));
    // The published note already went, taking the count from 1 to 0, so removing the draft leaves
    // 0 + 0. The hint must follow at once, with no new page loaded.
    EXPECT_EQ(title(*screen), "我的笔记(0)");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
}

// The list shows what the note's page saw: a comment written there counts in its row on the way back.
TEST_F(StudentNotesTest, ARowShowsTheCommentsWrittenOnItsPageOnTheWayBack) {
    givenCount(1);
    service->on(apiPath("ugc/note/get"), page(json::array({noteJson(40, kStudent, "My toy rabbit")})));
    auto screen = open();
    ASSERT_TRUE(loop().runUntil([&] { return MVMyNoteManager::sharedManager()->list().size() == 1; }));
    driver->settle();
    // The starting point: without a 0 here, the 1 at the end would prove nothing.
    ASSERT_EQ(row(*screen, 1, 0)->reviewCountLabel()->text(), "0");

    // The note's page gets the same note with 0 replies and an empty comment list. No canned note
    // ever says 1, so the final count has to come from the comment written in this test.
    service->on(apiPath("ugc/note/detail"),
                FakeReply::envelope(detailReply(noteJson(40, kStudent, "My toy rabbit"), json::array())));
    service->on(apiPath("ugc/note/reply/get"), FakeReply::envelope(emptyPage()));
    service->on(apiPath("ugc/note/play"), FakeReply::envelope());
    screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 1));
    driver->settle();
    auto detail = std::dynamic_pointer_cast<MVNoteDetailController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    // The comment is sent after the note has loaded, so the page has a note to count it on.
    ASSERT_TRUE(loop().runUntil([&] { return detail->isLoaded(); }));
    service->on(
        apiPath("ugc/note/reply"),
        FakeReply::envelope(
            {{"ent", {{"info", {{"cid", 77}, {"lid", 40}, {"uid", kLily}, {"text", "So soft!"}, {"ct", 1700000000}}}}},
             {"ext", {{"users", json::array({person(kLily, "Lily")})}}}}));
    detail->reviewController()->submitWithText("So soft!");
    // The list of comments began empty, so one entry means that the service's answer to the new
    // comment has been taken in.
    ASSERT_TRUE(loop().runUntil([&] { return detail->reviewController()->reviews().size() == 1; }));
    navigation->popViewControllerAnimated(false);
    driver->settle();
    // The row is asked for anew after the pop. Even a reload could not give this number, as the
    // list reply still carries 0 replies.
    EXPECT_EQ(row(*screen, 1, 0)->reviewCountLabel()->text(), "1");
    EXPECT_FALSE(screenshot("notes_list_after_comment").empty());
}
