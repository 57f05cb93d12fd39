/*
 * Follows a notice from QBNotice to what appears on screen. QBNotice forwards text, spinner and
 * alert calls to the installed presenter, and MVNoticePresenter::install connects them to the
 * toast, the hub and the alert view. With no presenter nothing is shown and the texts go to the
 * log. The presenter is state shared by all callers, so a test that needs one installs it first. A
 * separate test drives MVRequestWithHud, which turns a failed request into a hidden spinner, an
 * optional toast and the caller's next step.
 */
#include "Interface/Toast/MVNoticePresenter.h"

#include "../PopView/PopViewTestSupport.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/InterfaceTest.h"
#include "Interface/Toast/QBToast.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Base/Services/QBNotice.h"
#include "support/LogCapture.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using MVNoticePresenterTest = testing_support::InterfaceTest;

std::vector<std::string> toastTexts() {
    std::vector<std::string> texts;
    for (const auto& toast : QBToast::visibleToasts())
        texts.push_back(toast->textLabel()->text());
    return texts;
}

// Returns null for no alert and also for several, so a non-null result proves that exactly one is
// live.
std::shared_ptr<QBAlertView> onlyAlert() {
    auto helpers = QBAlertViewHelper::liveHelpers();
    return helpers.size() == 1 ? helpers.front()->alertView() : nullptr;
}

// Before the shell installs it, a core's notice shows nothing and is not lost without a trace.
TEST_F(MVNoticePresenterTest, WithoutAPresenterNothingShowsAndTheTextIsLogged) {
    // Has to exist before the notices are sent, so that their log lines are caught.
    testing_support::LogCapture log;
    EXPECT_FALSE(QBNotice::isInstalled());
    bool confirmed = false;
    QBNotice::showText("笔记最多添加9张图片哦！");
    QBNotice::showSpinner();
    QBNotice::hideSpinner();
    QBNotice::showAlert("新版 2.0", "修复问题", "取消", "立即更新", [&] { confirmed = true; });
    EXPECT_TRUE(QBToast::visibleToasts().empty());
    EXPECT_FALSE(QBHub::sharedManager()->hud());
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(log.contains("笔记最多添加9张图片哦！")) << log.text();
    EXPECT_TRUE(log.contains("新版 2.0")) << log.text();
}

TEST_F(MVNoticePresenterTest, TheInstalledPresenterShowsTheToastTheSpinnerAndTheAlert) {
    MVNoticePresenter::install();
    ASSERT_TRUE(QBNotice::isInstalled());

    QBNotice::showText("");
    EXPECT_TRUE(QBToast::visibleToasts().empty());
    QBNotice::showText("发送失败");
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"发送失败"});

    QBNotice::showSpinner();
    auto hud = QBHub::sharedManager()->hud();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->superview(), window);
    EXPECT_TRUE(hud->isShown());
    QBNotice::hideSpinner();
    EXPECT_FALSE(hud->isShown());

    // Cancel only closes; the confirm button runs the caller's step once.
    int confirmed = 0;
    // Cancel goes first and the counter is not reset between rounds, so a cancel that ran the step
    // would already fail at 1, and the confirm round has to bring it to exactly 1.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirm" : "cancel");
        advance(1);
        QBNotice::showAlert("新版 2.0", "修复问题", "取消", "立即更新", [&] { ++confirmed; });
        auto alert = onlyAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->titleLabel()->text(), "新版 2.0");
        EXPECT_EQ(alert->contentLabel()->text(), "修复问题");
        EXPECT_EQ(alert->leftButton()->titleForState(ui::ControlStateNormal), "取消");
        EXPECT_EQ(alert->rightButton()->titleForState(ui::ControlStateNormal), "立即更新");
        advance(0.2);
        ASSERT_TRUE(driver->tap(confirm ? alert->rightButton() : alert->leftButton()));
        advance(0.5);
        EXPECT_EQ(confirmed, confirm ? 1 : 0);
        EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    }
}

// A presenter that installs another while it shows (a test's recorder, the shell's own) must not pull the
// running one from under itself.
TEST_F(MVNoticePresenterTest, APresenterReplacedWhileItShowsFinishesItsShow) {
    std::vector<std::string> shown;
    std::string kept(64, 'x'); // large enough that the capture lives on the heap
    QBNotice::install({.showText = [&shown, kept](const std::string& text) {
        // Installing an empty presenter replaces the function that is still running, and the next
        // line then reads both of its captures. The first letter of kept turns "one" into "onex";
        // the second notice finds no handler, so "two" is not recorded.
        QBNotice::install({});
        shown.push_back(text + kept.substr(0, 1));
    }});
    QBNotice::showText("one");
    QBNotice::showText("two");
    EXPECT_EQ(shown, std::vector<std::string>{"onex"});
}

// The spinner's failure of a round, with the screen's own wording of an error, and the screen's step after it.
TEST_F(MVNoticePresenterTest, ARoundsFailureHidesTheSpinnerAndShowsTheWordedMessage) {
    auto worded = [](const std::optional<std::string>& message) -> std::string {
        return message && !message->empty() ? *message : "操作失败，请稍后再试";
    };
    struct Case {
        const char* name;
        std::optional<std::string> message;
        // Without a wording, a missing or empty message gives no toast. With one, the text it
        // returns is shown, here the fallback in both of those cases.
        bool withWording;
        std::vector<std::string> toasts;
    };
    const Case cases[] = {
        {"message", "余额不足", false, {"余额不足"}},
        {"no message", std::nullopt, false, {}},
        {"empty message", "", false, {}},
        {"message, worded", "余额不足", true, {"余额不足"}},
        {"no message, worded", std::nullopt, true, {"操作失败，请稍后再试"}},
        {"empty message, worded", "", true, {"操作失败，请稍后再试"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> after;
        QBHub::showHubOnWindow();
        auto hud = QBHub::sharedManager()->hud();
        auto failed = MVRequestWithHud::failure(
            [&](const QBError& error) {
                // The suffix appears only if the spinner is still up when this step runs. The
                // expected value lacks it, which fixes the order: hide first, then the caller's
                // step. A missing message is recorded as "-" to tell it from an empty one.
                after.push_back(error.errMessage.value_or("-") + (hud->isShown() ? " (spinning)" : ""));
            },
            c.withWording ? MVRequestWithHud::Wording(worded) : nullptr);
        QBError error;
        error.errMessage = c.message;
        failed(error);
        EXPECT_FALSE(hud->isShown());
        EXPECT_EQ(toastTexts(), c.toasts);
        EXPECT_EQ(after, std::vector<std::string>{c.message.value_or("-")});
        // Outlasts the toast by a second, so the next case finds only its own.
        advance(QBToast::kDurationMilliseconds / 1000 + 1);
    }
}

// A core's toast and its update alert, as the shell shows them.
TEST_F(MVNoticePresenterTest, PicturesOfACoresToastAndAlert) {
    MVNoticePresenter::install();
    testing_support::addSampleScreen(*window);
    QBNotice::showText("笔记最多添加9张图片哦！");
    EXPECT_FALSE(screenshot("notice-toast").empty());
    // The toast has to leave before the alert is pictured.
    advance(QBToast::kDurationMilliseconds / 1000 + 1);
    QBNotice::showAlert("新版 2.0", "修复问题", "取消", "立即更新", [] {});
    advance(1);
    EXPECT_FALSE(screenshot("notice-alert").empty());
}

} // namespace
