// The note's page: the right button by author (only after the load), one view report per load, failures, the
// comment counts on the note, the pictures' gap, "复制", the author's delete, and the routes that open the page.

#include "Modules/NoteUI/NoteUITest.h"

#include "NoteUI/MVNoteDetailController.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Hub/QBProgressHUD.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "ReviewUI/MVReviewCell.h"
#include "Routing/MVActionModel.h"
#include "RoutingUI/MVActionPerformer.h"
#include "Share/MVShareViewHelper.h"

#include "ui/Pasteboard.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives the note's page against canned service replies. A test sets the reply for the detail
// request, pushes the page and runs the loop until it has loaded or shown its failure; only a
// successful load leads on to the view report and the comments request. Where the state before the
// reply matters, the reply is held back and released by hand. The request log keeps growing within
// a test, so a test that loads more than once compares against a count taken earlier or expects
// the running total.
constexpr int64_t kNote = 602;

class NoteDetailTest : public NoteUITest {
protected:
    // Answers the two requests that follow a successful load, so that each test only has to set
    // the detail reply.
    void SetUp() override {
        NoteUITest::SetUp();
        service->on(apiPath("ugc/note/reply/get"), FakeReply::envelope(emptyPage()));
        service->on(apiPath("ugc/note/play"), FakeReply::envelope());
    }

    // The detail reply must be in place before the push, which starts the load. The page's id is
    // read from the note itself, so the request and the reply speak of the same note.
    std::shared_ptr<MVNoteDetailController> openLoaded(const json& note, const json& users) {
        service->on(apiPath("ugc/note/detail"), FakeReply::envelope(detailReply(note, users)));
        auto page = MVNoteDetailController::initWithNoteId(note.value("lid", int64_t{0}));
        push(page);
        EXPECT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
        driver->settle();
        return page;
    }
};

} // namespace

TEST_F(NoteDetailTest, TheRightButtonFollowsTheAuthorOnlyOnceLoaded) {
    using RB = MVNoteDetailController::RightButton;
    // An id of 0 in signedIn means signed out. The users list is separate from the author's id so
    // that a reply can name an author it does not describe.
    struct Case {
        const char* name;
        int64_t signedIn;
        int64_t author;
        json users;
        RB button;
    };
    // "More" needs three things at once: someone signed in, the author present in the reply, and
    // equal ids. The third row has equal ids but no author object, and the fourth has 0 on both
    // sides but nobody signed in, so comparing ids alone would wrongly give the author's menu.
    const std::vector<Case> cases = {
        {"the signed-in author", kStudent, kStudent, json::array({person(kStudent, "Mia")}), RB::More},
        {"another reader", kLily, kStudent, json::array({person(kStudent, "Mia")}), RB::Share},
        {"a reply without the author", kStudent, kStudent, json::array(), RB::Share},
        {"signed out, an author of id 0", 0, 0, json::array({person(0, "Nobody")}), RB::Share},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        account->switchTo(c.signedIn, c.signedIn > 0);
        // Earlier rows have left their requests in the log, so the wait below looks for one more
        // than this count.
        const size_t asked = service->requestsTo(apiPath("ugc/note/detail")).size();
        auto held = FakeReply::envelope(detailReply(noteJson(kNote, c.author, "Cats"), c.users));
        // Holding the reply keeps the page in its loading state long enough to check that it has
        // no right button yet.
        held.held = true;
        service->on(apiPath("ugc/note/detail"), held);
        auto page = MVNoteDetailController::initWithNoteId(kNote);
        push(page);
        EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeLoading);
        EXPECT_EQ(page->rightButton(), RB::None);
        EXPECT_FALSE(UIViewControllerCustomNavigationBar::qb_navigationItem(*page)->rightBarButtonItem());
        // The request has to reach the service before the release, or there would be no held reply
        // to let go.
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/note/detail")).size() > asked; }));
        service->releaseHeld();
        ASSERT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
        EXPECT_EQ(page->rightButton(), c.button);
        EXPECT_TRUE(UIViewControllerCustomNavigationBar::qb_navigationItem(*page)->rightBarButtonItem());
        EXPECT_EQ(title(*page), "笔记详情");
    }
}

TEST_F(NoteDetailTest, EachLoadReportsOneViewAndRefreshesTheOpenersObject) {
    auto first = openLoaded(noteJson(kNote, kStudent, "Cats"), json::array({person(kStudent, "Mia")}));
    // One load, one report. The second load below has to bring the total to exactly 2.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/note/play")).size() == 1; }));
    EXPECT_EQ(service->requestsTo(apiPath("ugc/note/play"))[0].json->value("lid", 0), kNote);

    // The reply waits until the page has been drawn from the opener's object.
    const size_t asked = service->requestsTo(apiPath("ugc/note/detail")).size();
    auto reply =
        FakeReply::envelope(detailReply(noteJson(kNote, kStudent, "Cats"), json::array({person(kStudent, "Mia")})));
    reply.held = true;
    service->on(apiPath("ugc/note/detail"), reply);
    // Stands for the note a list would hand over: it has an id and an outdated title, but no user.
    auto held = MVNoteModel::create();
    held->noteId = kNote;
    held->title = "old";
    auto second = MVNoteDetailController::initWithNote(held);
    push(second);
    // Drawn at once, before the reply.
    EXPECT_EQ(second->noteDetailCell()->titleLabel()->text(), "old");
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/note/detail")).size() > asked; }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return second->isLoaded(); }));
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/note/play")).size() == 2; }));
    // The load writes into the object that was handed in, so whoever else holds it sees the new
    // title and the author too.
    EXPECT_EQ(held->title, "Cats");
    ASSERT_TRUE(held->user);
    // Compares pointers, not contents: the page must still hold the very same object.
    EXPECT_EQ(second->note(), held);
}

TEST_F(NoteDetailTest, AGoneNoteShowsTheMessageAndOtherFailuresAnEmptyPage) {
    // Code 2 means the note is gone, and the service's message stays on the page as its hint. The
    // code 7 further down is any other refusal: its message is only a toast and the page shows the
    // "no data" hint.
    service->on(apiPath("ugc/note/detail"), FakeReply::envelope(json::object(), 2, "笔记已删除"));
    auto gone = MVNoteDetailController::initWithNoteId(kNote);
    push(gone);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*gone) == QBHintTypeShowMessage; }));
    EXPECT_EQ(UIViewControllerLoad::hintMessage(*gone), "笔记已删除");
    EXPECT_EQ(gone->rightButton(), MVNoteDetailController::RightButton::None);

    service->on(apiPath("ugc/note/detail"), FakeReply::envelope(json::object(), 7, "稍后再试"));
    auto failed = MVNoteDetailController::initWithNoteId(kNote);
    push(failed);
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("稍后再试"); }));
    EXPECT_EQ(UIViewControllerLoad::hintType(*failed), QBHintTypeNoData);
    EXPECT_EQ(failed->rightButton(), MVNoteDetailController::RightButton::None);
    // Neither failure may count as a view or ask for comments, though replies for both are ready.
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/note/play")).empty());
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/note/reply/get")).empty());
}

TEST_F(NoteDetailTest, CommentsPostedAndDeletedHereMoveTheNotesCount) {
    // The last argument is the note's comment count. The comment list itself comes back empty, so
    // the 3 can only come from the note.
    auto page = openLoaded(noteJson(kNote, kStudent, "Cats", 3), json::array({person(kStudent, "Mia")}));
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/note/reply/get")).empty(); }));
    EXPECT_EQ(service->requestsTo(apiPath("ugc/note/reply/get")).back().json->value("lid", int64_t{0}), kNote);
    auto thread = page->reviewController();
    // The header's section is the host's 1, the comments follow it.
    EXPECT_EQ(thread->section(), 2);
    EXPECT_EQ(thread->reviewCount(), 3);

    // The reply gives the new comment under "ent" and its author under "ext", as the detail reply
    // does for a note.
    service->on(
        apiPath("ugc/note/reply"),
        FakeReply::envelope(
            {{"ent",
              {{"info", {{"cid", 77}, {"lid", kNote}, {"uid", kLily}, {"text", "Well written!"}, {"ct", 1700000000}}}}},
             {"ext", {{"users", json::array({person(kLily, "Lily")})}}}}));
    thread->submitWithText("Well written!");
    ASSERT_TRUE(loop().runUntil([&] { return thread->reviews().size() == 1; }));
    driver->settle();
    // 3 from the note plus the one just posted, not the length of the list, which is 1.
    EXPECT_EQ(page->note()->reviewCount, 4);
    EXPECT_EQ(service->requestsTo(apiPath("ugc/note/reply")).back().json->value("lid", int64_t{0}), kNote);
    EXPECT_FALSE(screenshot("note_detail_commented").empty());

    service->on(apiPath("ugc/note/reply/del"), FakeReply::envelope());
    // The new row needs a layout pass before the table can give out a cell for it.
    window->layoutIfNeeded();
    // The comments start in the thread's own section, 2, and the new one is the only row, so it is
    // row 0.
    auto cell =
        std::dynamic_pointer_cast<MVReviewCell>(page->tableView()->cellForRowAtIndexPath({thread->section(), 0}));
    ASSERT_TRUE(cell);
    thread->deleteAtReviewCell(*cell);
    ASSERT_TRUE(loop().runUntil([&] { return thread->reviews().empty(); }));
    // Back from 4 to 3, although the list on the page is empty again.
    EXPECT_EQ(page->note()->reviewCount, 3);
}

TEST_F(NoteDetailTest, PicturesSitTenPointsBelowTheTextAndNoneLeaveNoGap) {
    auto plain = openLoaded(noteJson(kNote, kStudent, "Cats"), json::array({person(kStudent, "Mia")}));
    // Without pictures the gap goes together with the height, so the text is not followed by ten
    // empty points.
    EXPECT_EQ(plain->noteDetailCell()->imageContainerTop(), 0);
    EXPECT_EQ(plain->noteDetailCell()->imageContainerHeight(), 0);
    EXPECT_TRUE(plain->noteDetailCell()->imageContainer()->isHidden());
    EXPECT_EQ(plain->noteDetailCell()->numLabel()->text(), "12");

    auto note = noteJson(kNote, kStudent, "A note with pictures");
    // Five digits, so that a shortened number would look different from the plain one.
    note["play"] = 12345;
    note["pictures"] = json::array();
    // All four use the same address, since the height depends on how many pictures there are.
    for (int i = 0; i < 4; ++i)
        note["pictures"].push_back({{"tiny", pictureUrl()}, {"origin", pictureUrl()}});
    auto page = openLoaded(note, json::array({person(kStudent, "Mia")}));
    auto row = page->noteDetailCell();
    EXPECT_EQ(row->imageContainerTop(), 10);
    EXPECT_EQ(row->imageContainerHeight(), MVPhotoDisplayView::viewHeightWithImageCount(4));
    // Checks the real frames as well as the cell's own figure: the pictures start 10 points below
    // the lower edge of the text, wherever the text ends.
    EXPECT_DOUBLE_EQ(row->imageContainer()->frame().origin.y, row->contentLabel()->frame().maxY() + 10);
    // The page shows the plain number, the lists the short form.
    EXPECT_EQ(row->numLabel()->text(), "12345");
    EXPECT_EQ(row->nameLabel()->text(), "Mia");
    // The pictures load on their own, so the screenshot has to wait for them.
    waitForPictures();
    EXPECT_FALSE(screenshot("note_detail_pictures").empty());

    // "复制" puts exactly the text on the pasteboard.
    ui::Pasteboard::general().setString("before");
    ASSERT_EQ(row->contentLabel()->texts(), (std::vector<std::string>{"复制"}));
    row->contentLabel()->tappedMenuItem("复制");
    // The note's text, not its title, which is "A note with pictures".
    EXPECT_EQ(ui::Pasteboard::general().string(), "Cats say meow");
}

TEST_F(NoteDetailTest, TheAuthorDeletesAfterAskingOnce) {
    auto page = openLoaded(noteJson(kNote, kStudent, "Cats"), json::array({person(kStudent, "Mia")}));
    page->onMore();
    driver->settle();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"分享", "编辑", "删除", "取消"}));
    EXPECT_EQ(sheetEntry("删除")->textColor(), std::optional<ui::Color>(ui::Color::fromHex(0xF44F44)));
    fireSheetEntry("删除");
    driver->settle();
    // "删除" in the menu only opens a second sheet; nothing is sent until "确认" is chosen there.
    EXPECT_EQ(sheetTitle(), "确认删除？");
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"确认", "取消"}));
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/note/del")).empty());

    // The first try is refused: the page has to stay, so that the author can try again.
    service->on(apiPath("ugc/note/del"), FakeReply::envelope(json::object(), 5, "删除失败"));
    fireSheetEntry("确认");
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("删除失败"); }));
    EXPECT_EQ(navigation->topViewController(), page);
    waitForHub();

    service->on(apiPath("ugc/note/del"), FakeReply::envelope());
    // The second try goes through both sheets again; an earlier "确认" does not carry over.
    page->onMore();
    driver->settle();
    fireSheetEntry("删除");
    driver->settle();
    fireSheetEntry("确认");
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("删除成功"); }));
    driver->settle();
    EXPECT_NE(navigation->topViewController(), page);
    // The last request is the one that succeeded; the refused one is still in the log before it.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/note/del")).back().json->value("lid", 0), kNote);
    EXPECT_FALSE(QBHub::sharedManager()->hud()->isShown());
}

TEST_F(NoteDetailTest, AReaderSharesTheNotePage) {
    // The reader is switched before the page is opened, as the button is chosen at load time from
    // who is signed in.
    account->switchTo(kLily);
    auto page = openLoaded(noteJson(kNote, kStudent, "Cats"), json::array({person(kStudent, "Mia")}));
    MVShareViewHelper::clearRecordedRequests();
    page->onShare();
    auto shared = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_TRUE(shared[0].offersChat);
    // Sharing from the note's page does not open the full share page, which the editor does after
    // publishing.
    EXPECT_FALSE(shared[0].page);
    EXPECT_EQ(shared[0].content->shareTitle(), "Mia在禾鸥的学习笔记");
}

TEST_F(NoteDetailTest, ANoteCardAndTheRegistryOpenTheRealPage) {
    EXPECT_TRUE(MVScreenRegistry::isRegistered("MVNoteDetailController"));
    EXPECT_TRUE(MVScreenRegistry::isRegistered("MVStudentNoteController"));
    // An id of 0 names no note, so no screen is made.
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVNoteDetailController", {{"note_id", 0}}));
    // The id must be a number; the text "7" is not converted.
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVNoteDetailController", {{"note_id", "7"}}));
    service->on(apiPath("ugc/note/detail"), FakeReply::envelope(detailReply(noteJson(kNote, kStudent, "Cats"),
                                                                            json::array({person(kStudent, "Mia")}))));
    // A card's action (type 7), as a chat row hands it on.
    MVActionPerformer::install();
    MVActionModel::initNoteDetailPageActionWithNoteId(kNote)->onAction();
    driver->settle();
    // The cast also proves the kind of screen: any other controller on top gives null and fails
    // the next check.
    auto page = std::dynamic_pointer_cast<MVNoteDetailController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->noteId(), kNote);
    ASSERT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
}
