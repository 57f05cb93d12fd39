// The evaluation offer's views: the bottom bar that slides in and hides itself 30 s after its latest show, and
// the pop-up with the configuration's texts that only its buttons answer; the home tabs reach both through the
// installed source.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "ReviewUI/MVEvaluationChanceTipView.h"
#include "ReviewUI/MVEvaluationChanceView.h"
#include "ReviewUI/MVReviewHomeTabSource.h"
#include "ReviewUI/MVReviewScreens.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Base/MVViewController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Serves as delegate to both the bar and the pop-up, with a counter for each kind of press, so a
// test can also show that a press was not reported.
class TipRecorder : public MVEvaluationChanceTipViewDelegate, public MVEvaluationChanceViewDelegate {
public:
    void clickedWithEvaluationChanceTipView(MVEvaluationChanceTipView&) override { ++tips; }
    void okClickedWithEvaluationChanceView(MVEvaluationChanceView&) override { ++oks; }
    void cancelClickedWithEvaluationChanceView(MVEvaluationChanceView&) override { ++cancels; }
    int tips = 0;
    int oks = 0;
    int cancels = 0;
};

// The tests find text 1 as the pop-up's first title, text 4 on its OK button and text 5 on the
// bar.
json chanceTexts() {
    return {{"evalu_text_1_cn", "免费评测机会"},
            {"evalu_text_2_cn", "外教一对一测英语水平"},
            {"evalu_text_3_cn", "10分钟通话，老师会给出详细的评测报告和学习建议。"},
            {"evalu_text_4_cn", "呼叫老师"},
            {"evalu_text_5_cn", "你有一次免费评测机会，点击呼叫老师"}};
}

} // namespace

class EvaluationChanceViewsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Kept because registerReviewScreens() installs another shared source, which would
        // otherwise outlive the test that called it.
        previousSource = MVHomeTabSource::shared();
        recorder = std::make_shared<TipRecorder>();
        openWindow(375, 667);
    }
    void TearDown() override {
        MVHomeTabSource::setShared(previousSource);
        // The driver is built on the window, so it goes first. The idiom is global and one test
        // turns it to Pad, hence the reset to Phone for whichever test follows.
        driver.reset();
        window.reset();
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ShellTest::TearDown();
    }
    // Called again by the pad test with another size. Screen and window get the same size before
    // the root controller is set, so its view is laid out for the final bounds.
    void openWindow(double width, double height) {
        window = testing_support::makePhoneWindow();
        ui::Screen::main().setSize({width, height});
        window->setFrame({0, 0, width, height});
        list = std::make_shared<MVViewController>();
        window->setRootViewController(list);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    // The configuration arrives asynchronously, so this waits until the bar's text can be read.
    // The config has to hold the same fifth text as chanceTexts(), as that is what the wait
    // compares with. Call it before creating the views that show the texts.
    void configure(const json& config) {
        service->on(apiPath("appconfig/get"), FakeReply::envelope({{"version", 3}, {"config", config}}));
        auto manager = MVAppConfigManager::sharedManager();
        manager->updateConfig();
        ASSERT_TRUE(loop().runUntil(
            [&] { return manager->evaluationChanceTipText() == chanceTexts().value("evalu_text_5_cn", ""); }));
    }
    // The shown frame is the lowest 35 points of the view and the hidden one the same strip just
    // below its edge: in a view 667 high, y is 632 when shown and 667 when hidden.
    std::shared_ptr<MVEvaluationChanceTipView> barIn(const std::shared_ptr<ui::View>& view) {
        auto bar = MVEvaluationChanceTipView::initWithDelegate(recorder);
        const auto bounds = view->bounds();
        bar->addToSuperview(view, {0, bounds.height() - 35, bounds.width(), 35},
                            {0, bounds.height(), bounds.width(), 35});
        return bar;
    }
    void screenshot(const std::string& name) {
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }

    std::shared_ptr<MVHomeTabSource> previousSource;
    std::shared_ptr<TipRecorder> recorder;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> list;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(EvaluationChanceViewsTest, TheBarHidesThirtySecondsAfterItsLatestShow) {
    auto bar = barIn(list->view());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->frame(), bar->hideFrame());
    // Hiding a hidden bar leaves it hidden where it hides.
    bar->hide();
    driver->settle();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->frame(), bar->hideFrame());

    bar->setDurationForHide(30);
    bar->show();
    driver->runUntilIdle();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->frame(), bar->showFrame());
    // Ten seconds short of the first countdown's end.
    advance(20);
    // A show on a visible bar does not move it and starts the countdown again.
    bar->show();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(bar->layer().hasAnimations());
    // Now 40 s after the first show but 20 s after the second. Had the first countdown kept
    // running, the bar would have gone by now.
    advance(20);
    EXPECT_FALSE(bar->isHidden());
    // 30.5 s after the second show. The half second carries the clock past the limit, and settling
    // then lets the bar slide out.
    advance(10.5);
    driver->settle();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->frame(), bar->hideFrame());
    // The timer is let go once it has fired.
    EXPECT_FALSE(bar->timeHolder());

    // Without a duration it stays until hidden.
    bar->setDurationForHide(0);
    bar->show();
    advance(600);
    EXPECT_FALSE(bar->isHidden());
    ASSERT_TRUE(driver->tap(bar));
    EXPECT_EQ(recorder->tips, 1);
    // A tap is only reported to the delegate; hiding the bar is left to whoever owns it.
    EXPECT_FALSE(bar->isHidden());
    bar->hide();
    driver->settle();
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(EvaluationChanceViewsTest, WithoutTheTextsTheViewsAreEmptyAndTheBackdropDoesNothing) {
    auto bar = barIn(list->view());
    EXPECT_EQ(bar->label()->text(), "");
    // The picture does not depend on the configuration, so it is there even without the texts.
    EXPECT_TRUE(bar->imageView()->image());
    auto popup = QBPopView::create<MVEvaluationChanceView>(recorder);
    popup->show();
    driver->settle();
    EXPECT_EQ(popup->firstTitleLabel()->text(), "");
    EXPECT_EQ(popup->contentLabel()->text(), "");
    EXPECT_EQ(popup->bnOk()->currentTitle().value_or(""), "");
    // Calls the backdrop's handler directly. It must neither close the pop-up nor count as a
    // cancel.
    popup->onContentView();
    driver->settle();
    EXPECT_TRUE(popup->isShown());
    EXPECT_EQ(recorder->oks + recorder->cancels, 0);
    ASSERT_TRUE(driver->tap(popup->bnCancel()));
    EXPECT_EQ(recorder->cancels, 1);
    // Only the host closes it.
    EXPECT_TRUE(popup->isShown());
    popup->hide();
    driver->settle();
}

TEST_F(EvaluationChanceViewsTest, TheHomeTabsReachThePopupAndOneBarPerList) {
    configure(chanceTexts());
    registerReviewScreens();
    auto source = std::dynamic_pointer_cast<MVReviewHomeTabSource>(MVHomeTabSource::shared());
    ASSERT_TRUE(source);
    int oks = 0;
    // The cancel handler may be null.
    source->showEvaluationChancePopup([&] { ++oks; }, nullptr);
    driver->settle();
    auto popup = source->popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->firstTitleLabel()->text(), "免费评测机会");
    EXPECT_EQ(popup->bnOk()->currentTitle().value_or(""), "呼叫老师");
    EXPECT_EQ(popup->effectImageView()->frame().width(), popup->bounds().width());
    screenshot("evaluation-chance-popup-phone");
    ASSERT_TRUE(driver->tap(popup->bnOk()));
    EXPECT_EQ(oks, 1);
    source->hideEvaluationChancePopup();
    driver->settle();

    int taps = 0;
    source->showEvaluationChanceTip(list->view(), 30, [&] { ++taps; });
    driver->settle();
    auto bar = source->tipOf(list->view());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame(), (ui::Rect{0, 667 - 35, 375, 35}));
    EXPECT_EQ(bar->label()->text(), "你有一次免费评测机会，点击呼叫老师");
    screenshot("evaluation-chance-tip-phone");
    ASSERT_TRUE(driver->tap(bar));
    EXPECT_EQ(taps, 1);
    // A later offer shows the same bar again.
    source->hideEvaluationChanceTip();
    driver->settle();
    EXPECT_TRUE(bar->isHidden());
    // Adds 10 where the first handler added 1, so the total tells which one ran: 11 means only the
    // new one, 2 only the old one, 12 both.
    source->showEvaluationChanceTip(list->view(), 30, [&] { taps += 10; });
    driver->settle();
    // The source keeps one bar for each list view; a second offer must not stack another on top.
    EXPECT_EQ(source->tipOf(list->view()), bar);
    EXPECT_FALSE(bar->isHidden());
    ASSERT_TRUE(driver->tap(bar));
    EXPECT_EQ(taps, 11);
}

TEST_F(EvaluationChanceViewsTest, ThePopupOnAPad) {
    configure(chanceTexts());
    // The phone window is taken down before the idiom changes, so that the new window and the
    // pop-up are both created as on a pad.
    driver.reset();
    window.reset();
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    openWindow(768, 1024);
    auto popup = QBPopView::create<MVEvaluationChanceView>(recorder);
    popup->show();
    driver->settle();
    // On a pad the pop-up keeps its fixed width and does not stretch with the 768-point window.
    EXPECT_EQ(popup->popView()->frame().width(), MVEvaluationChanceView::kWidth);
    screenshot("evaluation-chance-popup-pad");
    popup->hide();
    driver->settle();
}
