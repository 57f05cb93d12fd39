// The note screens on the whole demo service over its signed HTTPS API: the student publishes a note with two
// pictures from the editor, Lily opens its page and comments, and the student's page then counts the comment.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/NoteUI/NoteUITest.h"

#include "NoteUI/MVCreateOrEditNoteController.h"
#include "NoteUI/MVNoteDetailController.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Share/MVShareViewHelper.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using nlohmann::json;

namespace {

// Plays one note's life with two accounts against a running demo service, with no canned replies.
// The single test is a chain: publishing gives the note id that later steps open, comment on and
// delete, so an early failure stops the rest. One app instance serves both people; become()
// changes who is signed in, and a page is opened only after that change so that it loads as the
// right reader.
constexpr char kNotePagesSalt[] = "N0tePag3sSaltR4v91Lq";

class NoteDemoPagesTest : public NoteUITest {
protected:
    void SetUp() override {
        NoteUITest::SetUp();
        demoService =
            std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kNotePagesSalt);
    }
    // The reverse of SetUp: the demo service goes first, while the base fixture is still whole.
    void TearDown() override {
        demoService.reset();
        NoteUITest::TearDown();
    }

    // Fetches an account's token and id but leaves the app's current user alone; become() does the
    // switch. EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    testing_support::DemoAccount signIn(const char* phone, int64_t cate) {
        auto signedIn = testing_support::demoAccountOf(phone, static_cast<int>(cate));
        EXPECT_GT(signedIn.mid, 0);
        return signedIn;
    }
    // The token is set before the switch, so a request started by the switch would already carry
    // the new user's token.
    void become(const testing_support::DemoAccount& who) {
        account->tokenValue = who.token;
        account->switchTo(who.mid);
    }

    std::shared_ptr<MVNoteDetailController> openPage(int64_t noteId) {
        auto page = MVNoteDetailController::initWithNoteId(noteId);
        push(page);
        EXPECT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
        driver->settle();
        return page;
    }

    // Declared before demoService and so destroyed after it: the folder outlives the service that
    // was given its path.
    testing_support::TempDir state;
    std::unique_ptr<testing_support::DemoServiceRun> demoService;
};

} // namespace

TEST_F(NoteDemoPagesTest, TheStudentPublishesWithPicturesAndLilyComments) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    become(student);

    auto editor = MVCreateOrEditNoteController::initWithNote(nullptr);
    push(editor);
    ASSERT_TRUE(driver->type(editor->titleTextField(), "Animals")) << driver->lastError();
    ASSERT_TRUE(driver->type(editor->contentTextView(), "Cats say meow, dogs say woof.")) << driver->lastError();
    editor->photoPickerView()->setPickerViewWithMaxPhotoCount(MVNoteModel::kMaxImages, localImages(2), editor);
    // The wait below ends at the first recorded share request, so one left from before would end
    // it too early.
    MVShareViewHelper::clearRecordedRequests();
    editor->onCreate();
    ASSERT_TRUE(loop().runUntil([&] { return !MVShareViewHelper::recordedRequests().empty(); }));
    driver->settle();
    auto manager = MVMyNoteManager::sharedManager();
    ASSERT_FALSE(manager->notes().empty());
    // Holding the pointer keeps the note at hand through the changes of account that follow.
    const auto published = manager->notes().front();
    EXPECT_EQ(published->mvImages.size(), 2u);
    EXPECT_EQ(published->userId, student.mid);

    // Lily reads it (a share button, not the menu) and comments.
    become(lily);
    auto page = openPage(published->noteId);
    EXPECT_EQ(page->rightButton(), MVNoteDetailController::RightButton::Share);
    EXPECT_EQ(page->note()->title, "Animals");
    EXPECT_EQ(page->note()->mvImages.size(), 2u);
    EXPECT_EQ(page->note()->reviewCount, 0);
    auto thread = page->reviewController();
    thread->submitWithText("Well done, Mia!");
    ASSERT_TRUE(loop().runUntil([&] { return thread->reviews().size() == 1; }));
    // The open page raises its own count from 0 to 1 without being loaded again.
    EXPECT_EQ(page->note()->reviewCount, 1);
    waitForPictures();
    EXPECT_FALSE(screenshot("note_demo_lily_commented").empty());
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();

    // Back as the student: the author's menu, and the service counts the comment.
    become(student);
    auto own = openPage(published->noteId);
    EXPECT_EQ(own->rightButton(), MVNoteDetailController::RightButton::More);
    EXPECT_EQ(own->note()->reviewCount, 1);
    ASSERT_TRUE(loop().runUntil([&] { return own->reviewController()->reviews().size() == 1; }));

    // Once its author has deleted it, the note takes no more comments.
    bool deleted = false;
    // On a refusal the failure is recorded and deleted stays false, so the wait below fails too.
    manager->deleteNoteWithNoteId(
        published->noteId, [&] { deleted = true; },
        [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return deleted; }));
    become(lily);
    // Posted straight to the service as Lily, without a page, to show that the service itself
    // refuses.
    const auto refused =
        testing_support::demoPost("ugc/note/reply", {{"lid", published->noteId}, {"text", "Still there?"}});
    EXPECT_FALSE(refused.data) << "a gone note took a comment";
    ASSERT_TRUE(refused.error);
    // The same code by which MVNoteModel::isNoteDeleted knows a deleted note.
    EXPECT_EQ(refused.error->errorCode, 2);
}
