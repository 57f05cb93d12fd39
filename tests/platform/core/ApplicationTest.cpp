/*
 * Drives the shared application object through its state changes, keep-alive timer, URL opening
 * and stored values, and checks what each call leaves behind. The fixture collects notifications
 * into a list that tests drain after each group of steps, so every comparison covers just the
 * latest calls. Time moves only when a test calls advance(), which makes interval boundaries
 * exact.
 */
#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "support/PlatformTest.h"

#include <string>
#include <vector>

using platform::Application;
using platform::ApplicationState;

namespace {

class ApplicationTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The callback reads the application state during delivery, so the "+" tells whether a
        // notification went out before or after the state changed.
        token_ = platform::NotificationCenter::defaultCenter().addObserver("", nullptr, [this](const auto& n) {
            posted_.push_back(n.name +
                              (Application::shared().applicationState() == ApplicationState::Active ? "+" : ""));
        });
    }
    // Names posted since the last call; "+" marks those posted while still active.
    std::vector<std::string> takePosted() { return std::exchange(posted_, {}); }

    std::vector<std::string> posted_;
    // Declared after posted_, so it is destroyed before the vector that the callback appends to.
    platform::NotificationToken token_;
};

TEST_F(ApplicationTest, LifeCycleTransitionsPostInOrder) {
    auto& app = Application::shared();
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);

    // Going to the background from Active passes through resigning: the first notification still
    // sees Active, the second no longer does.
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"UIApplicationWillResignActiveNotification+",
                                                      "UIApplicationDidEnterBackgroundNotification"}));
    // Neither call has anything to change in the background, so neither may post again.
    app.enterBackground();
    app.resignActive();
    EXPECT_TRUE(takePosted().empty());

    app.enterForeground();
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"UIApplicationWillEnterForegroundNotification",
                                                      "UIApplicationDidBecomeActiveNotification+"}));

    // Resigning alone stops at Inactive. Of the two becomeActive() calls only the first changes
    // the state, hence one DidBecomeActive in the list below.
    app.resignActive();
    EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
    app.becomeActive();
    app.becomeActive();
    app.receiveMemoryWarning();
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"UIApplicationWillResignActiveNotification+",
                                                      "UIApplicationDidBecomeActiveNotification+",
                                                      "UIApplicationDidReceiveMemoryWarningNotification+"}));
}

TEST_F(ApplicationTest, KeepAliveRunsEveryIntervalOnlyInBackground) {
    auto& app = Application::shared();
    int fired = 0;
    ASSERT_TRUE(app.setKeepAliveTimeout(600, [&] { ++fired; }));

    advance(1200);
    EXPECT_EQ(fired, 0);

    app.enterBackground();
    // 599 + 1 reaches the 600 interval exactly; the further 1200 holds two more intervals, giving
    // 3.
    advance(599);
    EXPECT_EQ(fired, 0);
    advance(1);
    EXPECT_EQ(fired, 1);
    advance(1200);
    EXPECT_EQ(fired, 3);

    // Intervals that pass in the foreground are neither run nor made up later.
    app.enterForeground();
    advance(1800);
    EXPECT_EQ(fired, 3);

    // The handler survives the trip to the foreground, and a full interval is counted from the new
    // entry.
    app.enterBackground();
    advance(600);
    EXPECT_EQ(fired, 4);
    app.clearKeepAliveTimeout();
    advance(1800);
    EXPECT_EQ(fired, 4);

    // Installed while already in the background.
    ASSERT_TRUE(app.setKeepAliveTimeout(600, [&] { ++fired; }));
    advance(600);
    EXPECT_EQ(fired, 5);
}

// 600 is the smallest interval accepted, so 599 probes the limit from just below.
TEST_F(ApplicationTest, KeepAliveRefusesShortIntervalsAndEmptyHandlers) {
    auto& app = Application::shared();
    EXPECT_FALSE(app.setKeepAliveTimeout(599, [] {}));
    EXPECT_FALSE(app.setKeepAliveTimeout(0, [] {}));
    EXPECT_FALSE(app.setKeepAliveTimeout(600, nullptr));
    app.enterBackground();
    // A refused request must leave nothing behind that entering the background could start.
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(ApplicationTest, OpenedAddressesAreRecordedAndAnsweredByTheHandler) {
    auto& app = Application::shared();
    // With no handler installed, opening reports success.
    EXPECT_TRUE(app.openURL("itms-apps://itunes.apple.com/app/id1"));
    // rfind with position 0 can match only at the start, so this accepts just the addresses
    // beginning with "https:".
    app.setOpenURLHandler([](const std::string& url) { return url.rfind("https:", 0) == 0; });
    EXPECT_FALSE(app.openURL("app-settings:"));
    EXPECT_TRUE(app.openURL("https://example.com"));
    // The record keeps call order and includes the address the handler turned down.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"itms-apps://itunes.apple.com/app/id1",
                                                          "app-settings:", "https://example.com"}));
}

TEST_F(ApplicationTest, FactsKeepTheirValues) {
    auto& app = Application::shared();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    EXPECT_FALSE(app.idleTimerDisabled());
    app.setApplicationIconBadgeNumber(12);
    app.setIdleTimerDisabled(true);
    // Fetching the shared object again shows that the values live in it.
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 12);
    EXPECT_TRUE(Application::shared().idleTimerDisabled());
}

} // namespace
