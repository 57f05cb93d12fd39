// The comment notices screen over the shared stores: its rows, what a row opens by review type, the tap event of
// audio-post rows only, the unread counts cleared whenever it goes out of sight, and a notice arriving while open.

#include "Modules/ShellTest.h"
#include "support/Screenshots.h"

#include "ReviewUI/MVMessageForReviewCell.h"
#include "ReviewUI/MVReviewMessageController.h"
#include "ReviewUI/MVReviewScreens.h"

#include "Review/MVReviewMessageManagers.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/kits/Analytics.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Base second for the notices. The clock is set 600 seconds after it, so every notice here lies in
// the past, the latest at +30 included.
constexpr int64_t kT0 = 1800000000;

// Builds the chat message a comment notice arrives as: the ids and the text are a JSON string in
// the content, and the sender is derived from the comment id. For cid 1 that is user 501, "Student
// 1", which is the name the first row is checked for.
std::shared_ptr<MVChatMessage> notice(int64_t messageType, int64_t cid, int64_t lid, int64_t createTime,
                                      const std::string& text) {
    auto message = MVChatMessage::create();
    message->messageType = messageType;
    message->createTime = createTime;
    message->content = json{{"cid", cid}, {"lid", lid}, {"content", text}}.dump();
    auto user = MVUserModel::create();
    user->mid = 500 + cid;
    user->name = "Student " + std::to_string(cid);
    message->peerUser = user;
    return message;
}

// Runs the notices screen on the shared stores with a signed-in account. The four detail pages are
// registered as factories that write down their name and arguments and return a blank screen, so a
// tap on a row can be checked by what it asked the registry for.
class ReviewMessageScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = 31;
        account->userSignIn = true;
        clock().set(static_cast<double>(kT0 + 600));
        registerReviewScreens();
        for (const char* name : {"MVPodcastDetailController", "MVNoteDetailController", "MVProgramDetailController",
                                 "MVLiveDetailViewController"})
            MVScreenRegistry::registerScreen(name, [this, name](const json& arguments) {
                opened.emplace_back(name, arguments);
                return std::make_shared<MVViewController>();
            });
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        // The analytics log is shared by the whole process, so earlier tests may have left events
        // in it. eventsNamed() counts from this position on.
        eventsBefore = platform::Analytics::shared().events().size();
    }
    void TearDown() override {
        driver.reset();
        window.reset();
        navigation.reset();
        ShellTest::TearDown();
    }

    // Makes the screen through the registry, as other screens are made, and pushes it without
    // animation. The result is null when the registry gives nothing or another class, so callers
    // assert on it before use.
    std::shared_ptr<MVReviewMessageController> open() {
        auto screen = std::dynamic_pointer_cast<MVReviewMessageController>(
            MVScreenRegistry::makeScreen(MVReviewMessageController::kClassName));
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }
    // Null when there is no cell for the row or it is of another class.
    std::shared_ptr<MVMessageForReviewCell> cellAt(MVReviewMessageController& screen, long row) {
        return std::dynamic_pointer_cast<MVMessageForReviewCell>(screen.tableView()->cellForRowAtIndexPath({0, row}));
    }
    // Events of the student edition this program is, tags without their edition's prefix.
    size_t eventsNamed(const std::string& name, const std::string& tag) const {
        size_t found = 0;
        auto events = platform::Analytics::shared().events();
        // An event without a tag counts as having an empty one, so it does not match the tags
        // asked for here.
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].name == name && events[i].attributes.value("tag", std::string()) == tag)
                ++found;
        return found;
    }

    std::vector<std::pair<std::string, json>> opened;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    size_t eventsBefore = 0;
};

} // namespace

TEST_F(ReviewMessageScreenTest, EachRowOpensItsObjectsPageAndLeavingClearsTheUnreadCounts) {
    auto stores = MVReviewMessageManagers::sharedManager();
    // Offered oldest first: the screen lists them newest first.
    ASSERT_TRUE(stores->addItemWithChatMessage(*notice(10006, 4, 8002, kT0 + 1, "Can we sing?"), false));
    ASSERT_TRUE(stores->addItemWithChatMessage(*notice(10005, 3, 703, kT0 + 2, "节目很好"), false));
    ASSERT_TRUE(stores->addItemWithChatMessage(*notice(10003, 2, 602, kT0 + 3, "笔记真棒"), false));
    // The largest 64-bit id has to reach the podcast page unchanged. A double cannot hold 2^63 -
    // 1, so a detour through floating point anywhere on the way would show in the arguments.
    ASSERT_TRUE(stores->addItemWithChatMessage(
        *notice(10002, 1, std::numeric_limits<int64_t>::max(), kT0 + 4, "播客好听"), false));
    auto screen = open();
    ASSERT_TRUE(screen);
    // The screen works on the same stores as the test, so notices added later through this pointer
    // reach the open list.
    EXPECT_EQ(screen->manager(), stores);
    ASSERT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 0), 4);
    auto first = cellAt(*screen, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLabel()->text(), "Student 1");
    EXPECT_EQ(first->contentLabel()->text(), "播客好听");
    EXPECT_FALSE(first->timeLabel()->text().empty());
    EXPECT_EQ(screen->heightForRowAtIndexPath(*screen->tableView(), {0, 0}).value_or(0), 75);
    EXPECT_EQ(eventsNamed("s_podcast_review_message_page", "页面进入"), 1u);
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("review_notices_four_kinds.png")));

    // "tapEvents" is the total since SetUp, not the number for one tap. Row 0, the podcast, logs
    // one event; the other three rows add none, so the total stays at 1 throughout.
    struct Case {
        long row;
        const char* screen;
        json arguments;
        bool hidesBar;
        size_t tapEvents;
    };
    const Case cases[] = {
        {0, "MVPodcastDetailController", {{"podcast_id", std::numeric_limits<int64_t>::max()}}, false, 1},
        {1, "MVNoteDetailController", {{"note_id", 602}}, false, 1},
        {2, "MVProgramDetailController", {{"program_id", 703}}, true, 1},
        {3, "MVLiveDetailViewController", {{"liveId", 8002}}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        // Leaving the list clears the unread counts, so every pass needs a fresh notice; with
        // nothing unread the check for zero further down would prove nothing. The times kT0, kT0 -
        // 1 and so on put each one behind all the others.
        ASSERT_TRUE(stores->addItemWithChatMessage(*notice(10006, 100 + c.row, 8002, kT0 - c.row, "x"), false));
        ASSERT_GT(stores->unReadCount(), 0);
        driver->settle();
        // The new notice is the oldest, so the rows above keep their places.
        ASSERT_TRUE(driver->tap(cellAt(*screen, c.row))) << driver->lastError();
        driver->settle();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().first, c.screen);
        // The whole argument object is compared, so an additional key would fail too.
        EXPECT_EQ(opened.back().second, c.arguments);
        EXPECT_EQ(navigation->topViewController()->hidesBottomBarWhenPushed(), c.hidesBar);
        // Cleared when the page went over the list, before coming back.
        EXPECT_EQ(stores->unReadCount(), 0);
        EXPECT_EQ(eventsNamed("s_podcast_review_message_page", "点击评论消息"), c.tapEvents);
        // The list has to be on top again before the next row can be tapped.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    // Four taps and four pages: none of them opened a page twice.
    EXPECT_EQ(opened.size(), 4u);
}

TEST_F(ReviewMessageScreenTest, ANoticeArrivingWhileOpenShowsAtItsTimeAndOnlyKnownTypesOpen) {
    auto stores = MVReviewMessageManagers::sharedManager();
    // Stored at +10 and +30, these two show as "third", "first". The one that comes at +20 while
    // the screen is open has to slip in between, at row 1, and not go to either end.
    ASSERT_TRUE(stores->addItemWithChatMessage(*notice(10006, 1, 8002, kT0 + 10, "first"), false));
    ASSERT_TRUE(stores->addItemWithChatMessage(*notice(10006, 2, 8002, kT0 + 30, "third"), false));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(stores->addItemWithChatMessage(*notice(10003, 3, 602, kT0 + 20, "second"), false));
    driver->settle();
    ASSERT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 0), 3);
    EXPECT_EQ(cellAt(*screen, 1)->contentLabel()->text(), "second");

    // Everything deleted while open: the table empties.
    stores->deleteAll();
    driver->settle();
    EXPECT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 0), 0);

    // The page is chosen by the type alone. A podcast id without a type opens nothing, and neither
    // does type 7, for which there is no page; an empty class name says so.
    auto other = MVReviewMessageModel::create();
    other->type = MVReviewMessageModel::kTypeNone;
    other->podcastId = 5;
    EXPECT_TRUE(MVReviewMessageController::targetForNotice(*other).className.empty());
    other->type = 7;
    EXPECT_TRUE(MVReviewMessageController::targetForNotice(*other).className.empty());
}
