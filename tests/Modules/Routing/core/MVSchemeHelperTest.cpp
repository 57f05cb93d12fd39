#include "RoutingTest.h"

#include "People/MVUserModel.h"
#include "RoutingUI/MVJumpHelper.h"
#include "RoutingUI/MVPageJumpHelper.h"
#include "RoutingUI/MVSchemeHelper.h"

#include "Interface/Alert/QBAlertView.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

class MVSchemeHelperTest : public RoutingTest {
protected:
    static std::string scheme() {
        return forEdition<std::string>("moravin-vaxo-teacher", "moravin-vaxo", "moravin-vaxo-kids");
    }
    static bool student() { return kTestEdition != TestEdition::Teacher; }

    // The screen a link presented in its own navigation controller, or none.
    std::shared_ptr<MVPlaceholderViewController> presented() {
        auto page = shownPlaceholder();
        if (!page || !page->navigationController() || page->navigationController() == navigation)
            return nullptr;
        return page;
    }
};

TEST_F(MVSchemeHelperTest, OnlyTheEditionsSchemeIsTaken) {
    EXPECT_EQ(MVSchemeHelper::applicationScheme(), scheme());
    EXPECT_FALSE(MVSchemeHelper::handleOpenURL("moravin-other://jump/?dialog_id=3"));
    EXPECT_FALSE(MVSchemeHelper::handleOpenURL("https://www.moravin.com/jump/?dialog_id=3"));
    EXPECT_TRUE(nothingOpened());
    // Accepted, but a route other than "jump/" opens nothing.
    EXPECT_TRUE(MVSchemeHelper::handleOpenURL(scheme() + "://open/?dialog_id=3"));
    EXPECT_TRUE(MVSchemeHelper::handleOpenURL(scheme() + "://jump?dialog_id=3"));
    // The scheme is the edition's without "//" too, or in capitals; the route does not match, so nothing opens.
    EXPECT_TRUE(MVSchemeHelper::handleOpenURL(scheme() + ":jump/?dialog_id=3"));
    EXPECT_TRUE(MVSchemeHelper::handleOpenURL(scheme() + ":"));
    EXPECT_TRUE(MVSchemeHelper::handleOpenURL("MORAVIN-" + scheme().substr(8) + "://x"));
    EXPECT_FALSE(MVSchemeHelper::handleOpenURL(scheme() + "x:jump/?dialog_id=3"));
    EXPECT_FALSE(MVSchemeHelper::handleOpenURL("jump/" + scheme() + "://jump/?dialog_id=3"));
    EXPECT_TRUE(nothingOpened());
}

TEST_F(MVSchemeHelperTest, TeacherComesBeforeCourseBeforeDialog) {
    ASSERT_TRUE(MVSchemeHelper::handleOpenURL(scheme() + "://jump/?teacher_id=12&course_id=5&dialog_id=3"));
    if (!student()) {
        // Teachers' links to teachers and courses open nothing, nor fall through to the dialog.
        EXPECT_TRUE(services->fetchedUserIds.empty());
        EXPECT_TRUE(nothingOpened());
        return;
    }
    EXPECT_EQ(services->fetchedUserIds, std::vector<int64_t>{12});
    auto page = presented();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), "MVTeacherDetailController");
    EXPECT_EQ(int64ValueForKey(dictionaryValueForKey(page->arguments(), "user"), "id"), 12);
}

TEST_F(MVSchemeHelperTest, CourseLinksByCourseType) {
    struct Case {
        std::string query;
        const char* className;
    } cases[] = {
        {"course_id=5&course_type=1", "MVOfficialCourseDetailController"},
        {"course_id=5", "MVCourseDetailController"},
        {"teacher_id=0&course_id=5&course_type=0", "MVCourseDetailController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        MVSchemeHelper::handleOpenURL(scheme() + "://jump/?" + c.query);
        if (!student()) {
            EXPECT_TRUE(nothingOpened());
            continue;
        }
        auto page = presented();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->className(), c.className);
        EXPECT_EQ(page->arguments(), json({{"course_id", 5}}));
        page->navigationController()->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(MVSchemeHelperTest, DialogLinkOpensTheGroupBriefInEveryEdition) {
    MVSchemeHelper::handleOpenURL(scheme() + "://jump/?teacher_id=abc&course_id=-4&dialog_id=3");
    auto page = presented();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), "MVChatGroupBriefController");
    EXPECT_EQ(page->arguments(), json({{"dialog_id", 3}}));
}

TEST_F(MVSchemeHelperTest, NothingOpensForAGuestOrAFailedFetch) {
    account->userSignIn = false;
    MVSchemeHelper::handleOpenURL(scheme() + "://jump/?dialog_id=3");
    MVSchemeHelper::handleUniversalLinks("https://www.moravin.com/vosel/web/share/applinks.html?type=5&id=4");
    EXPECT_TRUE(nothingOpened());

    account->userSignIn = true;
    services->profileFails = true;
    MVSchemeHelper::handleOpenURL(scheme() + "://jump/?teacher_id=12");
    MVSchemeHelper::handleUniversalLinks("https://www.moravin.com/vosel/web/share/applinks.html?type=2&id=4");
    EXPECT_TRUE(nothingOpened());
}

TEST_F(MVSchemeHelperTest, UniversalLinksOpenByType) {
    const std::string page = "www.moravin.com/vosel/web/share/applinks.html";
    struct Case {
        std::string link;
        const char* className; // nullptr: nothing opens
        json arguments;
    } cases[] = {
        {"http://" + page + "?type=5&id=4", "MVPodcastDetailController", {{"podcast_id", 4}}},
        {"https://" + page + "?type=6&id=8&course_type=1",
         "MVOfficialCourseDetailController",
         {{"course_id", 8}, {"channel", 3}}},
        {"https://" + page + "?type=6&id=8&refer=9&course_type=0",
         "MVCourseDetailController",
         {{"course_id", 8}, {"refer", 9}, {"channel", 3}}},
        {"https://" + page + "?type=11&id=6&refer=2", "MVLiveDetailViewController", {{"live_id", 6}, {"refer", 2}}},
        {"https://" + page + "?type=2&id=15", "MVStudentDetailController", {}},
        {"https://" + page + "?type=3&id=15", nullptr, {}},
        {"https://" + page + "?id=15", nullptr, {}},
        {"https://evil.example.com/vosel/web/share/applinks.html?type=5&id=4", nullptr, {}},
        {"https://www.moravin.com.evil.example.com/vosel/web/share/applinks.html?type=5&id=4", nullptr, {}},
        {"ftp://" + page + "?type=5&id=4", nullptr, {}},
    };
    services->profileIdentity = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        MVSchemeHelper::handleUniversalLinks(c.link);
        if (!c.className) {
            EXPECT_TRUE(nothingOpened());
            continue;
        }
        auto opened = shownPlaceholder();
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->className(), c.className);
        if (!c.arguments.empty()) {
            EXPECT_EQ(opened->arguments(), c.arguments);
        }
        // Actions push on the visible navigation controller.
        EXPECT_TRUE(shownWasPushed());
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
    EXPECT_EQ(services->fetchedUserIds, std::vector<int64_t>{15});
}

TEST_F(MVSchemeHelperTest, RemoteNotificationTapsGoThroughTheJumpHelper) {
    MVJumpHelper::installForRemoteNotifications();
    auto jumps = MVJumpService::shared();
    ASSERT_TRUE(jumps);

    jumps->jumpPodcastDetailWithPodcastId(0);
    EXPECT_TRUE(nothingOpened());
    jumps->jumpPodcastDetailWithPodcastId(9);
    auto podcast = presented();
    ASSERT_TRUE(podcast);
    EXPECT_EQ(podcast->arguments(), json({{"podcast_id", 9}, {"showDismissButton", true}}));
    EXPECT_TRUE(podcast->showDismissButton());
    podcast->navigationController()->dismissViewControllerAnimated(false);

    jumps->jumpMyFollowersForTeacher();
    auto followers = presented();
    if (kTestEdition == TestEdition::Teacher) {
        ASSERT_TRUE(followers);
        EXPECT_EQ(followers->className(), "MVTeacherMyFollowersController");
    } else {
        EXPECT_TRUE(nothingOpened());
    }
}

TEST_F(MVSchemeHelperTest, PersonPageByIdentity) {
    auto person = [](const json& reply) { return MVUserModel::modelFromResponseJSONDictionary(reply); };
    auto student = MVPageJumpHelper::userDetailControllerWithUser(person({{"id", 1}, {"cate", "1"}}));
    auto teacher = MVPageJumpHelper::userDetailControllerWithUser(person({{"id", 2}, {"cate", 2}}));
    auto unknown = MVPageJumpHelper::userDetailControllerWithUser(nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<MVPlaceholderViewController>(student)->className(),
              "MVStudentDetailController");
    EXPECT_EQ(std::dynamic_pointer_cast<MVPlaceholderViewController>(teacher)->className(),
              "MVTeacherDetailController");
    EXPECT_EQ(std::dynamic_pointer_cast<MVPlaceholderViewController>(unknown)->className(),
              "MVTeacherDetailController");
    EXPECT_TRUE(student->hidesBottomBarWhenPushed());

    EXPECT_TRUE(MVPageJumpHelper::pushDetailWithUser(person({{"id", 1}, {"cate", 1}})));
    EXPECT_TRUE(shownWasPushed());
    EXPECT_FALSE(MVPageJumpHelper::pushDetailWithUser(person({{"id", 1}}), nullptr));
}

TEST_F(MVSchemeHelperTest, LowBalanceAlertLeadsToTopUpFromAScreenWithoutNavigation) {
    useBareRoot();
    auto bare = window->rootViewController();
    MVPageJumpHelper::showNoEnoughMoneyAlert();
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText("取消")));
    driver->settle();
    EXPECT_FALSE(driver->findViewWithText("您的余额不足，请充值"));
    EXPECT_FALSE(bare->presentedViewController());

    MVPageJumpHelper::showNoEnoughMoneyAlert();
    driver->settle();
    ASSERT_TRUE(driver->findViewWithText("您的余额不足，请充值"));
    ASSERT_TRUE(driver->findViewWithText("取消"));
    auto path = screenshot("routing_low_balance_alert");
    EXPECT_FALSE(path.empty());

    ASSERT_TRUE(driver->tap(driver->findViewWithText("立即充值")));
    auto recharge = shownPlaceholder();
    ASSERT_TRUE(recharge);
    EXPECT_EQ(recharge->className(), "MVRechargeController");
    EXPECT_EQ(recharge->arguments(), json({{"showDismissButton", true}}));
    EXPECT_TRUE(recharge->showDismissButton());
    ASSERT_TRUE(recharge->navigationController());
    EXPECT_FALSE(driver->findViewWithText("您的余额不足，请充值"));
}

} // namespace
