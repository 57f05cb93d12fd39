/*
 * Follows an update check from a faked server reply to what the user gets: an alert, a badge value
 * or nothing. A test hands activate() a reply, which runs one check to its end, and then compares
 * the live alert helpers, the recorded badge values and the manager's fields. The manager is a
 * shared instance that also keeps its announcement in a file, so results carry over from one
 * activation to the next until restart() is called. Many expected numbers are therefore running
 * totals.
 */
#include "ResourceTest.h"

#include "Resource/MVCheckUpdateManager.h"

#include "Base/QBHttpRequest/QBHttpRequestOperation.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Toast/MVNoticePresenter.h"

#include "platform/Application.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

const std::string kVersionCheck = "/mrapi/appconfig/version_check";

// The defaults give version 1.1.0, one step above the installed 1.0.0, so a test names only the
// fields it varies.
json announcement(const std::string& action, const std::string& ver = "1.1.0", const std::string& detail = "修复问题",
                  const std::string& link = "https://store.test/app") {
    return {{"update", 1}, {"ver", ver}, {"detail", detail}, {"link", link}, {"action", action}};
}

class MVCheckUpdateManagerTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // The application is 1.0.0.
        useInfo(
            {{"CFBundleIdentifier", "com.moravin.app"}, {"CFBundleShortVersionString", "1.0.0"}, {"ChannelId", "dev"}});
    }

    // Fetched anew on each call, because tests reset the shared instance and a kept pointer would
    // be the old one. The badge setter is installed again each time for the same reason. It holds
    // a bare this, so it may run only while the fixture lives.
    std::shared_ptr<MVCheckUpdateManager> manager() {
        auto shared = MVCheckUpdateManager::sharedManager();
        shared->setSettingBadgeSetter([this](int64_t value) { badges.push_back(value); });
        // As the start-up installs it.
        MVNoticePresenter::install();
        return shared;
    }

    // One activation's check, waited for until its decision has been taken.
    void activate(FakeReply reply) {
        service->on(kVersionCheck, std::move(reply));
        auto handle = manager()->checkUpdate();
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // own checks.
        ASSERT_TRUE(handle);
        // operation() is tested first because it may still be null while the loop runs.
        ASSERT_TRUE(loop().runUntil([&] { return handle->operation() && handle->operation()->isFinished(); }));
        // A finished request is not yet a decision; the callbacks still queued have to run before
        // alerts and badges can be counted.
        runUntilIdle();
    }

    // Counts alerts still alive, so alerts nobody dismisses add up over the activations of a test.
    static size_t alertsUp() { return QBAlertViewHelper::liveHelpers().size(); }
    static std::shared_ptr<QBAlertView> lastAlert() {
        auto helpers = QBAlertViewHelper::liveHelpers();
        return helpers.empty() ? nullptr : helpers.back()->alertView();
    }

    std::vector<int64_t> badges;
};

TEST_F(MVCheckUpdateManagerTest, VersionComparison) {
    struct Case {
        const char* oldVer;
        const char* newVer;
        bool newer;
    } cases[] = {
        {"1.2", "1.2.0", true},
        {"1.2.0", "1.2", false},
        {"1.9", "1.10", true},
        {"1.10", "1.9", false},
        {"2.3.1", "2.3.1", false},
        {"2.3.1", "2.3.1.1", true},
        {"2.3.1.1", "2.3.1", false},
        {"2.9.5", "2.10.0", true},
        {"2.3.1", "2.3.2", true},
        {"3", "2.9.9", false},
        {"1.0.0", "", false},
        {"", "1", true},
        {"1.a", "1.1", true},
        {"1.2b", "1.3a", true},
        {"1.2", "1..3", false},
        {"1.0", "1.0beta", false},
        {"1.0", "1.99999999999999999999999", true},
        {"1.-1", "1.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.oldVer) + " -> " + c.newVer);
        EXPECT_EQ(MVCheckUpdateManager::hasNewWithOldVer(c.oldVer, c.newVer), c.newer);
    }
}

TEST_F(MVCheckUpdateManagerTest, TheRequestNamesTheProductAndStoresTheAnnouncement) {
    activate(FakeReply::envelope(announcement("alertone")));
    auto requests = service->requestsTo(kVersionCheck);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].json);
    EXPECT_EQ(requests[0].json->value("product", ""), "com.moravin.app_ios");
    EXPECT_EQ(requests[0].json->value("device", ""), "ios");
    EXPECT_EQ(requests[0].json->value("ver", ""), "1.0.0");

    auto stored = platform::readFile(platform::Sandbox::documents() / "MVCheckUpdateManager");
    ASSERT_TRUE(stored);
    // The whole object is compared, so an extra key in the file fails too. Type 2 stands for
    // "alertone", and the count is 1 because the alert has been shown once.
    EXPECT_EQ(json::parse(*stored), (json{{"ver", "1.1.0"},
                                          {"detail", "修复问题"},
                                          {"link", "https://store.test/app"},
                                          {"alertType", 2},
                                          {"showAlertTimes", 1}}));
    // A new process reads it back and does not show it again.
    platform::Shared<MVCheckUpdateManager>::reset();
    // The instance was just reset, so these values can only come from the file.
    EXPECT_EQ(manager()->ver(), "1.1.0");
    EXPECT_EQ(manager()->showAlertTimes(), 1);
    activate(FakeReply::envelope(announcement("alertone")));
    // The one alert is still that of the first activation; a second would make it 2.
    EXPECT_EQ(alertsUp(), 1u);
}

// "alert" shows one on every activation, "alertone" and "redone" act once per announcement, and an
// unknown action such as "banner" gives mode 0 and does nothing.
TEST_F(MVCheckUpdateManagerTest, ModesOverRepeatedActivations) {
    struct Case {
        const char* action;
        std::vector<size_t> alerts; // alerts up after each activation
        std::vector<int64_t> badges;
        int64_t mode;
    } cases[] = {
        {"alert", {1, 2, 3}, {}, 1},
        {"alertone", {1, 1, 1}, {}, 2},
        {"redone", {0, 0, 0}, {1}, 3},
        {"banner", {0, 0, 0}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        restart();
        // The badge list belongs to the fixture, so it is emptied by hand to keep one case from
        // adding to the next.
        badges.clear();
        for (size_t i = 0; i < c.alerts.size(); ++i) {
            activate(FakeReply::envelope(announcement(c.action)));
            EXPECT_EQ(alertsUp(), c.alerts[i]) << "activation " << i + 1;
        }
        EXPECT_EQ(badges, c.badges);
        EXPECT_EQ(manager()->alertType(), c.mode);
    }
}

TEST_F(MVCheckUpdateManagerTest, AnyChangeOfTheAnnouncementActsOnItAgain) {
    struct Case {
        const char* name;
        json next;
        bool again;
    } cases[] = {
        {"unchanged", announcement("alertone"), false},
        {"new text", announcement("alertone", "1.1.0", "更多修复"), true},
        {"new version", announcement("alertone", "1.2.0"), true},
        {"new link", announcement("alertone", "1.1.0", "修复问题", "https://store.test/other"), true},
        {"new mode", announcement("alert"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        activate(FakeReply::envelope(announcement("alertone")));
        ASSERT_EQ(alertsUp(), 1u);
        activate(FakeReply::envelope(c.next));
        EXPECT_EQ(alertsUp(), c.again ? 2u : 1u);
        // Holds for both outcomes: an unchanged "alertone" is not counted again, and a changed
        // announcement starts from 0 and is shown once.
        EXPECT_EQ(manager()->showAlertTimes(), 1);
    }
}

TEST_F(MVCheckUpdateManagerTest, NoUpdateClearsTheAnnouncementAndItsCount) {
    activate(FakeReply::envelope(announcement("redone")));
    EXPECT_EQ(manager()->showAlertTimes(), 1);
    // The version and action sent along with update 0 must be dropped, not stored.
    activate(FakeReply::envelope({{"update", 0}, {"ver", "1.1.0"}, {"action", "redone"}}));
    EXPECT_FALSE(manager()->ver());
    EXPECT_FALSE(manager()->detail());
    EXPECT_FALSE(manager()->link());
    EXPECT_EQ(manager()->alertType(), 0);
    EXPECT_EQ(manager()->showAlertTimes(), 0);
    EXPECT_FALSE(manager()->hasNew());
    // The same announcement again is a new one.
    activate(FakeReply::envelope(announcement("redone")));
    // Had the old count of 1 survived the clearing, "redone" would have stayed silent and the list
    // would hold a single 1.
    EXPECT_EQ(badges, (std::vector<int64_t>{1, 1}));
}

TEST_F(MVCheckUpdateManagerTest, AFailedCheckDecidesOnWhatWasStored) {
    activate(FakeReply::envelope(announcement("alert")));
    ASSERT_EQ(alertsUp(), 1u);
    // Both an HTTP error and an error code in the envelope leave the stored "alert" in force, so
    // each adds an alert: 1 + 1 + 1 = 3.
    activate(FakeReply::text("down").withStatus(500));
    activate(FakeReply::envelope(json::object(), -5, "busy"));
    EXPECT_EQ(alertsUp(), 3u);
    EXPECT_EQ(manager()->ver(), "1.1.0");
    EXPECT_EQ(manager()->showAlertTimes(), 3);

    std::optional<std::string> message;
    service->on(kVersionCheck, FakeReply::envelope(json::object(), -5, "busy"));
    // A null success callback is accepted. The "(none)" text tells an error without a message from
    // a callback that never ran.
    auto handle = manager()->hasNewVersionWithSuccess(
        nullptr, [&](const QBError& error) { message = error.errMessage.value_or("(none)"); });
    ASSERT_TRUE(loop().runUntil([&] { return message.has_value(); }));
    EXPECT_EQ(message, "busy");
}

TEST_F(MVCheckUpdateManagerTest, RepliesOfTheWrongShapeShowNothing) {
    // Versions 0.9 and 1.0.0 are well formed but not above the installed 1.0.0; the other replies
    // have a field, or the whole body, of the wrong type.
    const json replies[] = {
        {{"update", "1"}, {"ver", "9.0"}, {"action", "alert"}},
        {{"update", 1}, {"ver", 9}, {"action", "alert"}},
        {{"update", 1}, {"ver", "9.0"}, {"action", 1}},
        {{"update", 1}, {"ver", "0.9"}, {"action", "alert"}},
        {{"update", 1}, {"ver", "1.0.0"}, {"action", "alert"}},
        {{"update", true}, {"ver", nullptr}, {"action", "alert"}},
        json::array({1, 2}),
    };
    // No restart between replies, so anything a bad one left behind could also show up in a later
    // pass.
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.dump());
        activate(FakeReply::envelope(reply));
        EXPECT_EQ(alertsUp(), 0u);
        EXPECT_TRUE(badges.empty());
    }
}

TEST_F(MVCheckUpdateManagerTest, StoreReviewModeShowsNothing) {
    useInfo({{"CFBundleIdentifier", "com.moravin.app"},
             {"CFBundleShortVersionString", "1.0.0"},
             {"ChannelId", "appstore"}});
    // With the "appstore" channel set above, this account puts the application in review mode;
    // switching to 100 below ends it.
    account->switchTo(236518);
    for (const char* action : {"alert", "alertone", "redone"}) {
        SCOPED_TRACE(action);
        activate(FakeReply::envelope(announcement(action)));
        EXPECT_EQ(alertsUp(), 0u);
        EXPECT_TRUE(badges.empty());
        EXPECT_EQ(manager()->showAlertTimes(), 0);
    }
    // Out of review mode the stored announcement is acted on.
    account->switchTo(100);
    activate(FakeReply::envelope(announcement("redone")));
    // The last pass of the loop already received this same announcement. It still acts now because
    // the silent check left the count at 0.
    EXPECT_EQ(badges, (std::vector<int64_t>{1}));
}

TEST_F(MVCheckUpdateManagerTest, TheAlertOpensOnlyWebAndStoreLinks) {
    struct Case {
        const char* link;
        bool opened;
    } cases[] = {
        {"https://store.test/app", true},
        {"HTTP://store.test/app", true},
        {"itms-apps://itunes.apple.com/app/id1", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"moravin-vaxo-kids://jump/?teacher_id=1", false},
        {"https://", false},
        {"", false},
    };
    auto& application = platform::Application::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Opened URLs pile up over the cases, so each one is measured against the count before it.
        const auto before = application.openedURLs().size();
        activate(FakeReply::envelope(announcement("alert", "1.1.0", "修复问题", c.link)));
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->titleLabel()->text(), "新版 1.1.0");
        EXPECT_EQ(alert->contentLabel()->text(), "修复问题");
        EXPECT_EQ(alert->leftButton()->currentTitle(), "取消");
        EXPECT_EQ(alert->rightButton()->currentTitle(), "立即更新");
        alert->onRightButton(*alert->rightButton());
        // The alert finishes hiding and lets go of its helper.
        advance(1.0);
        // An ASSERT, because back() below needs at least one opened URL.
        ASSERT_EQ(application.openedURLs().size(), before + (c.opened ? 1 : 0));
        if (c.opened) {
            EXPECT_EQ(application.openedURLs().back(), c.link);
        }
    }
    // Cancel opens nothing.
    const auto before = application.openedURLs().size();
    activate(FakeReply::envelope(announcement("alert")));
    lastAlert()->onLeftButton(*lastAlert()->leftButton());
    advance(1.0);
    EXPECT_EQ(application.openedURLs().size(), before);
}

TEST_F(MVCheckUpdateManagerTest, EveryActivationChecks) {
    service->on(kVersionCheck, FakeReply::envelope(announcement("alert")));
    // Nothing here calls checkUpdate(): the manager only has to exist before the application
    // becomes active, and the change of state starts the check.
    auto shared = manager();
    auto& application = platform::Application::shared();
    for (size_t i = 1; i <= 2; ++i) {
        application.resignActive();
        application.becomeActive();
        // Waiting for each alert before the next switch keeps the two checks from overlapping.
        ASSERT_TRUE(loop().runUntil([&] { return alertsUp() == i; }));
    }
    EXPECT_EQ(service->requestsTo(kVersionCheck).size(), 2u);
}

} // namespace
