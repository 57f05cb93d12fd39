// The note editor: its three modes, the field checks, leaving with and without the sheet, publishing with the
// upload progress and the share page, changing a published note, and a change refused because the note is gone.

#include "Modules/NoteUI/NoteUITest.h"

#include "NoteUI/MVCreateOrEditNoteController.h"
#include "NoteUI/MVNoteCell.h"
#include "NoteUI/MVNoteDetailController.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Hub/QBProgressHUD.h"
#include "Share/MVShareViewHelper.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives the note editor as a new note, a reopened draft and a published note, on canned replies
// and the shared MVMyNoteManager. A test opens the editor, changes its fields through the driver
// or the views, then saves, publishes or goes back, and checks three places: the screen on top,
// the manager's draft list and the requests sent. Leaving a changed editor raises a sheet whose
// entry must be fired before anything is saved or dropped. Uploads are held back so that their
// progress can be read step by step.
class NoteEditorTest : public NoteUITest {
protected:
    // A null note opens the editor for a new one.
    std::shared_ptr<MVCreateOrEditNoteController> open(std::shared_ptr<MVNoteModel> note) {
        auto editor = MVCreateOrEditNoteController::initWithNote(std::move(note));
        push(editor);
        driver->settle();
        return editor;
    }

    // Saves the draft through the manager, so it is really listed, and returns the head of the
    // list, which is where a new draft goes.
    std::shared_ptr<MVNoteModel> draft(const std::string& noteTitle, const std::string& text,
                                       const MVImageModel::Models& images = {}) {
        auto manager = MVMyNoteManager::sharedManager();
        manager->createDraftNoteWithTitle(noteTitle, text, images);
        return manager->draftNoteList.front();
    }

    // Made by hand and not given to the manager, so the editor gets a published note that the
    // manager's lists do not hold.
    static std::shared_ptr<MVNoteModel> published(int64_t id) {
        auto note = MVNoteModel::create();
        note->noteId = id;
        note->userId = kStudent;
        note->title = "Cats";
        note->content = "Cats say meow";
        return note;
    }

    static std::string rightTitle(ui::ViewController& screen) {
        auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->rightBarButtonItem();
        if (!item)
            return "<none>";
        if (auto button = std::dynamic_pointer_cast<ui::Button>(item->customView()))
            return button->titleForState(ui::ControlStateNormal).value_or("");
        return item->title().value_or("");
    }

    // Goes back as the back button does; true when the screen left without asking.
    bool leaves(const std::shared_ptr<MVCreateOrEditNoteController>& editor) {
        // Helpers of earlier sheets may still be alive, so only a rise in their number means that
        // a new sheet has come up.
        const size_t sheets = QBActionSheetHelper::liveHelpers().size();
        editor->popSelf();
        driver->settle();
        // Both must hold: the editor is no longer on top, and no sheet was added on the way.
        return navigation->topViewController() != editor && QBActionSheetHelper::liveHelpers().size() == sheets;
    }
};

// Records what the editor tells its delegate, so that a test can wait for the answer to a change.
// The two lists keep the two outcomes apart: a note that was changed, and the message for a note
// that is gone.
struct DetailSpy : MVCreateOrEditNoteControllerDelegate {
    std::vector<std::shared_ptr<MVNoteModel>> changed;
    std::vector<std::string> gone;
    void createOrEditNoteController(MVCreateOrEditNoteController&, const std::shared_ptr<MVNoteModel>& n) override {
        changed.push_back(n);
    }
    void createOrEditNoteControllerNoteDeleted(MVCreateOrEditNoteController&, const std::string& m) override {
        gone.push_back(m);
    }
};

} // namespace

TEST_F(NoteEditorTest, EachModeHasItsTitleButtonFieldsAndLeavesUntouchedWithoutAsking) {
    struct Case {
        const char* name;
        // A function and not a note, so that the draft is saved when its row runs and not while
        // the table is being built.
        std::function<std::shared_ptr<MVNoteModel>()> note;
        std::string screenTitle;
        std::string button;
        std::string fieldTitle;
        size_t photos;
    };
    const std::vector<Case> cases = {
        {"none", [] { return nullptr; }, "写笔记", "发布", "", 0},
        {"draft with pictures and no text",
         [&] {
             return draft("Lesson 1", "", {picture(1), picture(2)});
         },
         "编辑草稿", "发布", "Lesson 1", 2},
        {"published", [] { return published(17); }, "编辑笔记", "保存", "Cats", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = open(c.note());
        // A draft and a published note are both handed in as a note, yet they give different
        // titles and buttons: "发布" for what is not yet on the service, "保存" for what already is.
        EXPECT_EQ(title(*editor), c.screenTitle);
        EXPECT_EQ(rightTitle(*editor), c.button);
        EXPECT_EQ(editor->titleTextField()->text(), c.fieldTitle);
        EXPECT_EQ(editor->photoPickerView()->photoCount(), c.photos);
        EXPECT_EQ(editor->photoPickerView()->maxPhotoCount(), 9u);
        EXPECT_EQ(editor->titleTextField()->placeholder(), "标题");
        // Only the draft with pictures has something to load, so the other rows skip the wait and
        // the screenshot.
        if (c.photos > 0) {
            waitForPictures();
            EXPECT_FALSE(screenshot("note_editor_draft").empty());
        }
        // Reopened and left as it was: no question.
        EXPECT_TRUE(leaves(editor));
    }
}

TEST_F(NoteEditorTest, TheChecksTrimTheTitleButNotTheText) {
    // One editor serves all the rows, which works because a refused save leaves it open.
    auto editor = open(nullptr);
    struct Case {
        const char* name;
        std::string title;
        std::string text;
        std::string toast;
    };
    // In the last row both fields are empty and the toast speaks of the title, which shows that
    // the title is checked before the text.
    for (const Case& c :
         {Case{"blank title", " \n\t ", "text", "请添加标题"}, Case{"no text", "Lesson", "", "请添加内容"},
          Case{"empty title first", "", "", "请添加标题"}}) {
        SCOPED_TRACE(c.name);
        // Without this, lastToast could still be the one from the row before.
        clearToasts();
        editor->titleTextField()->setText(c.title);
        editor->contentTextView()->setText(c.text);
        editor->onSaveDraft();
        EXPECT_EQ(lastToast(), c.toast);
        EXPECT_EQ(navigation->topViewController(), editor);
        EXPECT_TRUE(MVMyNoteManager::sharedManager()->draftNoteList.empty());
    }
    // Blanks alone are a text; the title goes in trimmed.
    editor->titleTextField()->setText("  Lesson 2 \n");
    editor->contentTextView()->setText("   ");
    editor->onSaveDraft();
    driver->settle();
    auto drafts = MVMyNoteManager::sharedManager()->draftNoteList;
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0]->title, "Lesson 2");
    EXPECT_EQ(drafts[0]->content, "   ");
    // A save that passes the checks closes the editor; the refused ones above did not.
    EXPECT_NE(navigation->topViewController(), editor);
}

TEST_F(NoteEditorTest, TheLeaveSheetSavesDiscardsOrStays) {
    // A new note with a text but no title: the sheet; "保存" refuses and stays.
    auto editor = open(nullptr);
    // The text is typed through the driver, as a user would, before the way back is tried.
    ASSERT_TRUE(driver->type(editor->contentTextView(), "We read a story")) << driver->lastError();
    EXPECT_FALSE(leaves(editor));
    // The sheet has no title, only its three entries.
    EXPECT_EQ(sheetTitle(), "");
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"保存", "不保存", "取消"}));
    EXPECT_EQ(sheetEntry("不保存")->textColor(), std::optional<ui::Color>(ui::Color::fromHex(0xF44F44)));
    EXPECT_FALSE(screenshot("note_editor_leave_sheet").empty());
    fireSheetEntry("保存");
    // "保存" on the sheet runs the same title check as saving a draft directly, and a refusal must
    // not lose the text.
    EXPECT_EQ(lastToast(), "请添加标题");
    EXPECT_EQ(navigation->topViewController(), editor);

    // With a title "保存" keeps a draft; a draft reopened and changed, "不保存" leaves it as it was.
    ASSERT_TRUE(driver->type(editor->titleTextField(), "Stories")) << driver->lastError();
    // The refused save used up the first sheet, so going back again has to raise a new one.
    editor->popSelf();
    driver->settle();
    fireSheetEntry("保存");
    driver->settle();
    auto manager = MVMyNoteManager::sharedManager();
    ASSERT_EQ(manager->draftNoteList.size(), 1u);
    EXPECT_EQ(manager->draftNoteList[0]->content, "We read a story");
    EXPECT_NE(navigation->topViewController(), editor);

    // The listed draft itself is opened, so a change that leaked from the fields into it would
    // show in the check on its content below.
    auto again = open(manager->draftNoteList[0]);
    // Typing appends, so the field now differs from the stored text, which is enough to make the
    // editor ask.
    ASSERT_TRUE(driver->type(again->contentTextView(), " again")) << driver->lastError();
    again->popSelf();
    driver->settle();
    fireSheetEntry("不保存");
    driver->settle();
    EXPECT_NE(navigation->topViewController(), again);
    // The editor works on its own input and writes to the draft only on a save, so "不保存" has
    // nothing to undo.
    EXPECT_EQ(manager->draftNoteList[0]->content, "We read a story");

    // "取消" stays with the input.
    auto third = open(manager->draftNoteList[0]);
    ASSERT_TRUE(driver->type(third->titleTextField(), "!")) << driver->lastError();
    third->popSelf();
    driver->settle();
    fireSheetEntry("取消");
    EXPECT_EQ(navigation->topViewController(), third);
    // "取消" keeps the typed "!" after the title the draft came with.
    EXPECT_EQ(third->titleTextField()->text(), "Stories!");
}

TEST_F(NoteEditorTest, ReorderedPhotosOfAPublishedNoteAskAndSaveGoesToTheService) {
    auto note = published(17);
    // The two pictures have different original addresses, "?origin1" and "?origin2", so their
    // order can be told apart.
    note->mvImages = {picture(1), picture(2)};
    auto editor = open(note);
    // Moves the first photo to second place. The set of photos stays the same and only the order
    // changes, which must still count as a change.
    editor->photoPickerView()->moveItemAtIndexPath(*editor->photoPickerView(), {0, 0}, {0, 1});
    EXPECT_TRUE(editor->isImageDirty());
    editor->popSelf();
    driver->settle();
    ASSERT_EQ(sheetTitles(), (std::vector<std::string>{"保存", "不保存", "取消"}));

    // The note is not listed on this phone: the change still goes to the service by its id.
    auto changed = noteJson(17, kStudent, "Cats");
    changed["pictures"] = json::array({{{"tiny", pictureUrl()}, {"origin", pictureUrl() + "?origin2"}},
                                       {{"tiny", pictureUrl()}, {"origin", pictureUrl() + "?origin1"}}});
    service->on(apiPath("ugc/note/change"),
                FakeReply::envelope(detailReply(changed, json::array({person(kStudent, "Mia")}))));
    auto spy = std::make_shared<DetailSpy>();
    // Set before "保存" is fired, so that the answer to the change cannot be missed.
    editor->setDelegate(spy);
    fireSheetEntry("保存");
    ASSERT_TRUE(loop().runUntil([&] { return !spy->changed.empty(); }));
    driver->settle();
    auto sent = service->requestsTo(apiPath("ugc/note/change"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->value("lid", 0), 17);
    // The moved order has to reach the service: "?origin2", second when the editor opened, is now
    // sent first.
    EXPECT_EQ((*sent[0].json)["pictures"][0].value("origin", ""), pictureUrl() + "?origin2");
    // Saving a published note must not leave a draft behind.
    EXPECT_TRUE(MVMyNoteManager::sharedManager()->draftNoteList.empty());
    EXPECT_NE(navigation->topViewController(), editor);
    // The handed-in note was not touched.
    EXPECT_EQ(*note->mvImages[0]->oriUrl, pictureUrl() + "?origin1");
}

TEST_F(NoteEditorTest, PublishingCountsItsUploadsThenOpensTheSharePage) {
    auto manager = MVMyNoteManager::sharedManager();
    // Three pictures that exist only on the phone, so each has to be uploaded before the note can
    // be sent.
    auto kept = draft("Lesson 3", "Three pictures", localImages(3));
    auto editor = open(kept);
    auto upload = FakeReply::envelope({{"tiny", {{"url", "http://t/p"}}}, {"origin", {{"url", "http://o/p"}}}});
    // Held so that the progress can be read while an upload is under way; unheld, the captions
    // could pass by between two looks.
    upload.held = true;
    service->on(apiPath("upload/photo"), upload);
    service->on(apiPath("ugc/note/add"), FakeReply::envelope(detailReply(noteJson(40, kStudent, "Lesson 3"),
                                                                         json::array({person(kStudent, "Mia")}))));
    MVShareViewHelper::clearRecordedRequests();
    editor->onCreate();
    // The uploads go one after another. With i = 1 one request has arrived and the caption says
    // 1/3; the release lets it finish, and only then does the second arrive. The exact count would
    // fail if two were sent at once.
    for (size_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("upload/photo")).size() == i; }));
        EXPECT_EQ(QBHub::sharedManager()->hud()->caption().value_or(""), "上传图片(" + std::to_string(i) + "/3)");
        // The note itself must wait, since it carries the addresses that the uploads bring back.
        EXPECT_TRUE(service->requestsTo(apiPath("ugc/note/add")).empty());
        service->releaseHeld();
    }
    // The share request is recorded last, so waiting for it covers the end of the third upload and
    // the publishing.
    ASSERT_TRUE(loop().runUntil([&] { return !MVShareViewHelper::recordedRequests().empty(); }));
    driver->settle();
    EXPECT_NE(navigation->topViewController(), editor);
    EXPECT_FALSE(QBHub::sharedManager()->hud()->isShown());
    // Once published, the note moves from the draft list to the head of the notes, under the id 40
    // from the reply.
    EXPECT_TRUE(manager->draftNoteList.empty());
    ASSERT_FALSE(manager->notes().empty());
    EXPECT_EQ(manager->notes().front()->noteId, 40);
    auto shared = MVShareViewHelper::recordedRequests().back();
    // After publishing the full share page is asked for, and its link has to carry the new id, not
    // the draft's.
    ASSERT_TRUE(shared.page);
    EXPECT_TRUE(shared.offersChat);
    ASSERT_TRUE(shared.content);
    EXPECT_NE(shared.content->shareUrlWithBaseUrl("https://s").find("note.html?id=40"), std::string::npos);
    auto sent = service->requestsTo(apiPath("ugc/note/add"));
    ASSERT_EQ(sent.size(), 1u);
    // All three uploaded pictures are sent with the note.
    EXPECT_EQ((*sent[0].json)["pictures"].size(), 3u);
}

TEST_F(NoteEditorTest, AFailedPublishKeepsTheDraftAndTheInput) {
    auto kept = draft("Lesson 4", "Text");
    auto editor = open(kept);
    // The code 9 is a plain refusal. The draft has no pictures, so nothing is uploaded and
    // publishing fails at its only request.
    service->on(apiPath("ugc/note/add"), FakeReply::envelope(json::object(), 9, "发布失败"));
    editor->onCreate();
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("发布失败"); }));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), editor);
    // The draft may leave the list only after a success, so a failed try loses nothing.
    EXPECT_EQ(MVMyNoteManager::sharedManager()->draftNoteList.size(), 1u);
    EXPECT_EQ(editor->titleTextField()->text(), "Lesson 4");
    // The progress display has to go on failure too, or it would stay over the open editor.
    EXPECT_FALSE(QBHub::sharedManager()->hud()->isShown());
}

TEST_F(NoteEditorTest, AChangeOfANoteThatIsGoneSaysSoAndClosesOverItsPage) {
    service->on(apiPath("ugc/note/detail"), FakeReply::envelope(detailReply(noteJson(17, kStudent, "Cats"),
                                                                            json::array({person(kStudent, "Mia")}))));
    service->on(apiPath("ugc/note/reply/get"), FakeReply::envelope(emptyPage()));
    // The editor is opened through the page's own menu and not by hand, so that the page hears
    // from it when the change is refused.
    auto page = MVNoteDetailController::initWithNoteId(17);
    push(page);
    ASSERT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
    ASSERT_EQ(page->rightButton(), MVNoteDetailController::RightButton::More);
    page->onMore();
    driver->settle();
    fireSheetEntry("编辑");
    driver->settle();
    // Proves that "编辑" put an editor on top before the test works with it.
    auto editor = std::dynamic_pointer_cast<MVCreateOrEditNoteController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(title(*editor), "编辑笔记");

    // From here on the note is gone for both requests, so the page cannot get it back by loading
    // again.
    service->on(apiPath("ugc/note/change"), FakeReply::envelope(json::object(), 2, "笔记不存在"));
    service->on(apiPath("ugc/note/detail"), FakeReply::envelope(json::object(), 2, "笔记不存在"));
    ASSERT_TRUE(driver->type(editor->titleTextField(), "!")) << driver->lastError();
    editor->onUpdate();
    // The editor closes by itself and the page below is on top again, with no sheet in between
    // although the title was changed.
    ASSERT_TRUE(loop().runUntil([&] { return navigation->topViewController() == page; }));
    EXPECT_TRUE(toastShown("笔记不存在"));
    driver->settle();
    // The page now shows the message in place of the note and takes its menu away, as there is
    // nothing left to edit or delete.
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeShowMessage);
    EXPECT_EQ(UIViewControllerLoad::hintMessage(*page), "笔记不存在");
    EXPECT_EQ(page->rightButton(), MVNoteDetailController::RightButton::None);

    // Any other refusal leaves the editor open for another try.
    auto other = open(published(18));
    service->on(apiPath("ugc/note/change"), FakeReply::envelope(json::object(), 7, "稍后再试"));
    // The detail request works again here, so only the change is refused.
    service->on(apiPath("ugc/note/detail"), FakeReply::envelope(detailReply(noteJson(18, kStudent, "Cats"),
                                                                            json::array({person(kStudent, "Mia")}))));
    // The toast of the gone note is cleared, so that what is found below belongs to this refusal.
    clearToasts();
    other->onUpdate();
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("稍后再试"); }));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), other);
}

TEST_F(NoteEditorTest, ADraftDeletedWhileItWasOpenIsKeptAsANewDraft) {
    auto kept = draft("Lesson 5", "Text");
    auto editor = open(kept);
    // The draft is deleted behind the open editor, so its id no longer names anything in the list
    // when "保存" comes.
    MVMyNoteManager::sharedManager()->deleteDraftNoteWithDraftId(kept->draftId);
    ASSERT_TRUE(driver->type(editor->contentTextView(), " more")) << driver->lastError();
    editor->popSelf();
    driver->settle();
    fireSheetEntry("保存");
    auto drafts = MVMyNoteManager::sharedManager()->draftNoteList;
    // Exactly one draft: the input is saved afresh although the draft it came from is gone, and it
    // is not saved twice.
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0]->content, "Text more");
}

TEST_F(NoteEditorTest, APadGivesTheTallerRows) {
    // Expected heights in points for one kind of device. The pad adds 16 to the title row and 20
    // to both the text row and the row of a note in a list.
    struct Case {
        ui::UserInterfaceIdiom idiom;
        double title, text, noteRow;
    };
    for (const Case& c :
         {Case{ui::UserInterfaceIdiom::Phone, 44, 156, 115}, Case{ui::UserInterfaceIdiom::Pad, 60, 176, 135}}) {
        SCOPED_TRACE(c.idiom == ui::UserInterfaceIdiom::Pad ? "pad" : "phone");
        // Set before the editor is opened, so that its cells are built for this device.
        ui::Screen::main().setIdiom(c.idiom);
        auto editor = open(nullptr);
        EXPECT_EQ(editor->titleCell()->cellHeight(), c.title);
        EXPECT_EQ(editor->contentCell()->cellHeight(), c.text);
        EXPECT_EQ(editor->contentCell()->separatorMiddleHidden(), true);
        EXPECT_EQ(MVNoteCell::cellHeight(), c.noteRow);
        // Clears the stack so that the next row starts with a new editor for the other device.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
    // The idiom belongs to the shared main screen, so it is put back to the phone for the tests
    // that follow.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}
