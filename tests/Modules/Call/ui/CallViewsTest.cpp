// The call's small views: the balance pop-up's figures, the compose bar's optional delegate and its plain at
// sign, and the recent-teachers row's slots, taps and width-scaled geometry.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"

#include "CallUI/MVBalanceView.h"
#include "CallUI/MVCallComposeBarView.h"
#include "CallUI/MVCallRecentTeachersCell.h"

#include "People/MVTeacherModel.h"

#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts three call views on a simulated phone window and checks their texts, geometry and
// callbacks. The fixture makes a key window with a plain root controller and a driver on it; taps
// and typed text go through the driver, and two small delegates record what the views report. The
// balance view is checked by its labels and its place on the screen, the compose bar by the
// callbacks its delegate gets, and the teachers row by its constraints, visible slots and tap
// indexes. The row's test also changes the shared screen size and has to set it back.
class CallViewsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
    }
    void TearDown() override {
        // The driver was built on the window, so it goes first, and both go before the base
        // fixture takes down what lies under them.
        driver.reset();
        window.reset();
        ShellTest::TearDown();
    }
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

// A delegate that answers only what it was told to, and counts what it heard.
class ComposeDelegate : public MVCallComposeBarViewDelegate {
public:
    explicit ComposeDelegate(bool answers) : answers_(answers) {}
    // Only the two optional callbacks follow the flag. The mention callback is answered with true
    // even when the flag is false, so a count of zero in ats means the bar did not send it, not
    // that the delegate declined it.
    bool respondsToSelector(std::string_view selector) const override {
        if (selector == kAddImageClickedSelector || selector == kDidResignFirstResponderSelector)
            return answers_;
        return true;
    }
    void addImageClicked() override { ++images; }
    void didResignFirstResponder() override { ++resigned; }
    void atInputtedWithinputBarView(QBLInputBarView&) override { ++ats; }
    int images = 0, resigned = 0, ats = 0;

private:
    bool answers_;
};

// Keeps the tapped indexes in order of arrival, so one comparison checks both which slots were hit
// and in what order.
class RecentTeachersDelegate : public MVCallRecentTeachersCellDelegate {
public:
    void avatarClickedAtCell(MVCallRecentTeachersCell&, long index) override { taps.push_back(index); }
    std::vector<long> taps;
};

} // namespace

// The minutes are rounded half away from zero; a price of nothing (or a figure with no count) shows "--".
TEST_F(CallViewsTest, TheBalanceViewShowsTheBalanceAndTheMinutesItBuys) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves tell the rounding rules apart: 10 / 4 = 2.5 gives 3, where rounding to even would
    // give 2, and -2.5 / 1 gives -3, where rounding up would give -2. A negative price counts as
    // no price, and 1e300 / 1e-300 overflows to infinity, which has no count of minutes either.
    const struct {
        double balance, price;
        const char* balanceText;
        const char* minutesText;
    } cases[] = {{10, 3, "10.00元", "3分钟"},    {10, 4, "10.00元", "3分钟"},   {0.5, 1, "0.50元", "1分钟"},
                 {-2.5, 1, "-2.50元", "-3分钟"}, {10, 0, "10.00元", "--分钟"},  {10, -1, "10.00元", "--分钟"},
                 {10, nan, "10.00元", "--分钟"}, {1e300, 1e-300, "", "--分钟"}, {0, 2, "0.00元", "0分钟"}};
    for (const auto& c : cases) {
        auto view = QBPopView::create<MVBalanceView>();
        ASSERT_TRUE(view->balanceLabel() && view->leftTimeLabel());
        EXPECT_EQ(view->balanceTipLabel()->text(), "钱包余额");
        EXPECT_EQ(view->leftTimeTipLabel()->text(), "剩余时长");
        view->setBalance(c.balance, c.price);
        if (*c.balanceText)
            EXPECT_EQ(view->balanceLabel()->text(), c.balanceText) << c.balance;
        EXPECT_EQ(view->leftTimeLabel()->text(), c.minutesText) << c.balance << " / " << c.price;
        view->removeFromSuperview();
    }
    auto shown = QBPopView::create<MVBalanceView>();
    shown->setBalance(10, 4);
    shown->show();
    // The pop-up is measured only after its showing has settled and the window is laid out; before
    // that its frame need not be the final one.
    driver->settle();
    window->layoutIfNeeded();
    const auto frame = shown->popView()->frame();
    EXPECT_DOUBLE_EQ(frame.size.width, MVBalanceView::kWidth);
    EXPECT_DOUBLE_EQ(frame.size.height, MVBalanceView::kHeight);
    // The middle of the pop-up must fall at 187.5, half of the 375-point window.
    EXPECT_DOUBLE_EQ(frame.origin.x + frame.size.width / 2, 375.0 / 2) << "centred";
}

TEST_F(CallViewsTest, TheComposeBarCallsOnlyWhatItsDelegateAnswersAndTakesNoMentions) {
    auto screen = window->rootViewController()->view();
    auto bar = QBLInputBarView::inputBarViewWithSuperview<MVCallComposeBarView>(screen);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->textView(), bar->myInputTextView());
    EXPECT_FALSE(bar->enableAt());
    // The first pass has a delegate that declines the optional callbacks, the second one that
    // accepts them. Each pass makes a new delegate, so its counts start at zero, while the bar
    // stays the same and must follow the change.
    for (bool answers : {false, true}) {
        auto delegate = std::make_shared<ComposeDelegate>(answers);
        bar->setDelegate(delegate);
        ASSERT_TRUE(driver->tap(bar->bnImage()));
        EXPECT_EQ(delegate->images, answers ? 1 : 0);
        ASSERT_TRUE(driver->type(bar->textView(), "hi @")) << driver->lastError();
        EXPECT_EQ(delegate->ats, 0) << "an at sign is only a character";
        bar->resignFirstResponder();
        EXPECT_EQ(delegate->resigned, answers ? 1 : 0);
        // Clears what this pass typed, so the next pass starts from an empty field and the check
        // after the loop finds no text left over.
        bar->textView()->setText("");
    }
    EXPECT_EQ(bar->textView()->text(), "");
    // A delegate gone leaves the bar working.
    bar->setDelegate(nullptr);
    EXPECT_TRUE(driver->tap(bar->bnImage()));
}

// On a 375-point screen the row is 90 high with 50-point avatars 20 apart; elsewhere in proportion.
TEST_F(CallViewsTest, TheRecentTeachersRowScalesWithTheScreenAndShowsUpToFiveTeachers) {
    // The factor is the width divided by 375. At 414 it is 1.104, so 90, 50 and 20 become 99.36,
    // 55.2 and 22.08; at 320 it is 0.8533, which gives 76.8, 42.67 and 17.07.
    const struct {
        double width, height, avatar, spacing;
    } cases[] = {{375, 90, 50, 20}, {414, 99.36, 55.2, 22.08}, {320, 76.8, 42.666667, 17.066667}};
    for (const auto& c : cases) {
        // The size is set before the cell is made, because the constants checked below have to
        // come from this width. The height stays at 736 in each case and plays no part in the
        // expected numbers.
        ui::Screen::main().setSize({c.width, 736});
        EXPECT_NEAR(MVCallRecentTeachersCell::cellHeight(), c.height, 1e-6) << c.width;
        auto cell = std::make_shared<MVCallRecentTeachersCell>();
        ASSERT_EQ(cell->avatarImageViews().size(), 5u);
        ASSERT_TRUE(cell->avatarImageViewWidthCt());
        EXPECT_NEAR(cell->avatarImageViewWidthCt()->constant(), c.avatar, 1e-5);
        ASSERT_EQ(cell->itemSpacingCt().size(), 5u);
        for (const auto& spacing : cell->itemSpacingCt())
            EXPECT_NEAR(spacing->constant(), c.spacing, 1e-5);
        cell->setFrame({0, 0, c.width, MVCallRecentTeachersCell::cellHeight()});
        cell->layoutIfNeeded();
        const auto last = cell->avatarImageViews()[4]->frame();
        EXPECT_NEAR(last.size.width, c.avatar, 1e-5);
        // Five gaps and four avatars lie to the left of the fifth avatar: at 375 points that is 5
        // * 20 + 4 * 50 = 300.
        EXPECT_NEAR(last.origin.x, 5 * c.spacing + 4 * c.avatar, 1e-5);
    }
    // The main screen is shared, so the usual phone size must be back before the taps below and
    // before other tests run.
    ui::Screen::main().setSize({375, 667});

    // One cell goes through all the lists that follow, so each call has to undo what the call
    // before it showed.
    auto cell = std::make_shared<MVCallRecentTeachersCell>();
    auto delegate = std::make_shared<RecentTeachersDelegate>();
    cell->setDelegate(delegate);
    auto shown = [&] {
        std::vector<bool> visible;
        for (const auto& slot : cell->avatarImageViews())
            visible.push_back(!slot->isHidden());
        return visible;
    };
    cell->setCellWithTeachers({});
    EXPECT_EQ(shown(), std::vector<bool>(5, false));
    std::vector<std::shared_ptr<MVTeacherModel>> teachers;
    for (int i = 0; i < 7; ++i) {
        auto teacher = MVTeacherModel::create();
        teacher->mid = 100 + i;
        // The statuses run 1, 2, 3, 1, 2, 3, 1, which is why slot 1 is expected to show 2 and the
        // fourth teacher, alone in slot 0, shows 1.
        teacher->status = 1 + i % 3;
        teacher->avatarThumbUrl = "https://example.invalid/" + std::to_string(i) + ".jpg";
        teachers.push_back(teacher);
    }
    cell->setCellWithTeachers({teachers[0], teachers[1]});
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(cell->avatarImageViews()[1]->status(), 2);
    EXPECT_EQ(cell->avatarImageViews()[1]->avatarUrl(), teachers[1]->avatarThumbUrl);
    // Seven teachers fill the five slots; a list that shrinks hides the slots it no longer fills.
    cell->setCellWithTeachers(teachers);
    EXPECT_EQ(shown(), std::vector<bool>(5, true));
    cell->setCellWithTeachers({teachers[3]});
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(cell->avatarImageViews()[0]->status(), 1);

    // Fills the five slots again, since the last list left only the first one visible and the taps
    // need slots 3, 0 and 1.
    cell->setCellWithTeachers(teachers);
    cell->setFrame({0, 100, 375, MVCallRecentTeachersCell::cellHeight()});
    window->rootViewController()->view()->addSubview(cell);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(cell->avatarImageViews()[3])) << driver->lastError();
    ASSERT_TRUE(driver->tap(cell->avatarImageViews()[0])) << driver->lastError();
    // The delegate hears the slot's index, not the teacher's id, which would be 103 and 100 here.
    EXPECT_EQ(delegate->taps, (std::vector<long>{3, 0}));
    delegate.reset();
    EXPECT_TRUE(driver->tap(cell->avatarImageViews()[1])) << "a gone delegate hears nothing";
}
