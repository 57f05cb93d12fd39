// The podcast screens against the whole demo service over its signed HTTPS API: Lily opens her own list, picks
// "语音播客", records on the recording screen (the recorder's test tone under the manual clock) and publishes; the
// student who follows her then finds the podcast on the followed teachers' page.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/PodcastEditor/PodcastEditorTest.h"

#include "PodcastUI/MVCreateOrEditPodcastController.h"
#include "PodcastUI/MVMessageForFavouritePodcastController.h"
#include "PodcastUI/MVTeacherMyPodcastListViewController.h"

#include "Podcast/MVPodcastHasNewManager.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "MediaUI/MVRecordAudioController.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kPodcastEditorDemoSalt[] = "Pe8Dm4Qx2Lw7Rc5Vt1Zk";

// Adds the demo service to the editor fixture, and a way to change between two signed-in accounts
// within one test.
class PodcastEditorDemoTest : public PodcastEditorTest {
protected:
    void SetUp() override {
        PodcastEditorTest::SetUp();
        demoService = std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR,
                                                                        kPodcastEditorDemoSalt);
    }
    void TearDown() override {
        // The service ends before the base is torn down, the reverse of the order in SetUp.
        demoService.reset();
        PodcastEditorTest::TearDown();
    }

    // Only fetches the account's id and token and leaves the current user alone; become() does the
    // switch. That way both accounts can be fetched before either is used.
    testing_support::DemoAccount signIn(const char* phone, int cate) {
        auto who = testing_support::demoAccountOf(phone, cate);
        EXPECT_GT(who.mid, 0);
        return who;
    }
    void become(const testing_support::DemoAccount& who) {
        // The token is put in place before the switch, so that anything reacting to the new
        // account already finds its token.
        account->tokenValue = who.token;
        account->switchTo(who.mid);
        driver->runUntilIdle();
    }

    // Declared before the service, so the directory outlives it.
    testing_support::TempDir state;
    std::unique_ptr<testing_support::DemoServiceRun> demoService;
};

} // namespace

// One story over two accounts: the student follows Lily, Lily records and publishes, and the
// student's page of followed teachers then lists the podcast.
TEST_F(PodcastEditorDemoTest, LilyRecordsAndPublishesAndHerFollowerSeesIt) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    become(student);
    // Without this follow the last part of the test would have nothing to find, since that page
    // lists the podcasts of followed teachers.
    ASSERT_TRUE(testing_support::demoPost("ugc/live/follow", {{"followed", lily.mid}}));

    // Lily's own list, then the drop-down's first row.
    become(lily);
    // Made by class name through the registry, so this also proves that the screen is registered;
    // otherwise the cast gives null and the ASSERT stops the test.
    auto list = std::dynamic_pointer_cast<MVTeacherMyPodcastListViewController>(
        MVScreenRegistry::makeScreen(MVTeacherMyPodcastListViewController::kClassName));
    ASSERT_TRUE(list);
    push(list);
    auto store = MVTeacherPodcastManager::sharedInstance();
    // The count below is only meaningful once the list has loaded. Taken earlier, it could miss
    // her existing podcasts and make the check for one more fail.
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*list) != QBHintTypeLoading; }));
    const size_t before = store->podcasts().size();
    list->onAdd();
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::TableViewCell>("语音播客"))) << driver->lastError();
    driver->settle();
    auto editor = std::dynamic_pointer_cast<MVCreateOrEditPodcastController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(driver->type(editor->titleTextField(), "Weather")) << driver->lastError();
    ASSERT_TRUE(driver->type(editor->contentTextView(), "Sunny, rainy, windy.")) << driver->lastError();

    // The recording screen: record three and a half seconds and keep them.
    ASSERT_TRUE(driver->tap(editor->audioCell())) << driver->lastError();
    driver->settle();
    auto recorder = std::dynamic_pointer_cast<MVRecordAudioController>(navigation->topViewController());
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(driver->tap(recorder->recordButton())) << driver->lastError();
    // The first tap starts the recording and the second stops it. The manual clock is moved on
    // between them, so the test doesn't wait in real time.
    driver->advance(3.5);
    ASSERT_TRUE(driver->tap(recorder->recordButton())) << driver->lastError();
    driver->runUntilIdle();
    recorder->onSave();
    driver->settle();
    ASSERT_EQ(navigation->topViewController(), editor);
    // At least 3 and not exactly 3.5, which leaves room for how the recorder measures its length.
    ASSERT_GE(editor->audioDuration(), 3);

    // Publishing ends on the share page of the new podcast, back on her list.
    editor->onPublish();
    // Ends on success, when a share was requested, or on failure, when the overlay went without
    // one. A refused publication therefore fails at the check below, with its toast in the
    // message, and not by a timeout.
    ASSERT_TRUE(loop().runUntil([&] { return !MVShareViewHelper::recordedRequests().empty() || !hubShown(); }));
    driver->settle();
    ASSERT_EQ(MVShareViewHelper::recordedRequests().size(), 1u) << lastToast();
    EXPECT_EQ(navigation->topViewController(), list);
    ASSERT_EQ(store->podcasts().size(), before + 1);
    // The new podcast has to stand at the front of the store, not at its end.
    const auto published = store->podcasts().front();
    EXPECT_EQ(published->title, "Weather");
    EXPECT_EQ(published->type(), MVPodcastTypeAudio);
    // Seconds are cut, not rounded: a recording of 3.5 seconds is published as 3.
    EXPECT_EQ(published->audioDuration, static_cast<int64_t>(editor->audioDuration()));
    // The address has to be one the service gave for the upload, not the recording's local path.
    EXPECT_NE(published->audioUrl.value_or("").find("/uploads/"), std::string::npos);
    auto first = std::dynamic_pointer_cast<MVPodcastCell>(list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    // Compares pointers: the row shows the store's own object, not a second copy of it.
    EXPECT_EQ(first->podcast(), published);
    // Lily's screens leave the stack before the account changes, so the student starts from the
    // root.
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();

    // The follower's page lists it first.
    become(student);
    auto followed = std::make_shared<MVMessageForFavouritePodcastController>();
    push(followed);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*followed) != QBHintTypeLoading; }));
    driver->settle();
    const auto podcasts = MVPodcastHasNewManager::sharedManager()->podcasts();
    ASSERT_FALSE(podcasts.empty());
    // Compared by id, since the student's list is loaded from the service separately from Lily's
    // store.
    EXPECT_EQ(podcasts.front()->podcastId, published->podcastId);
    auto row = std::dynamic_pointer_cast<MVPodcastCell>(followed->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->podcast()->title, "Weather");
    ASSERT_TRUE(row->podcast()->user);
    EXPECT_EQ(row->podcast()->user->realname(), "Lily");
    // Opening the page has to clear the unread count as well.
    EXPECT_EQ(MVPodcastHasNewManager::sharedManager()->unReadCount, 0);
    EXPECT_FALSE(screenshot("podcast_followed_demo_phone").empty());
}
