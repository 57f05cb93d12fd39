/*
 * Checks the life of a toast: showText centres it on the first window and it disappears after two
 * seconds, while an empty or absent text creates neither a toast nor a timer. The tests move time
 * with advance, so both sides of the time limit can be checked.
 */
#include "Interface/Toast/QBToast.h"

#include "../PopView/PopViewTestSupport.h"
#include "Interface/InterfaceTest.h"

namespace {

using QBToastTest = testing_support::InterfaceTest;

TEST_F(QBToastTest, AToastStaysTwoSecondsCentredOnTheFirstWindow) {
    auto later = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
    // Makes this window key, so a toast placed by key status would land here and fail the
    // superview check.
    later->makeKeyAndVisible();
    QBToast::showText(std::string("网络不给力，请稍后再试"));
    auto toasts = QBToast::visibleToasts();
    ASSERT_EQ(toasts.size(), 1u);
    auto toast = toasts.front();
    EXPECT_EQ(toast->superview(), window) << "the first window, not the key one";
    const ui::Rect frame = toast->frame();
    EXPECT_DOUBLE_EQ(frame.origin.x + frame.size.width / 2, 375 / 2.0);
    EXPECT_DOUBLE_EQ(frame.origin.y + frame.size.height / 2, 667 / 2.0);
    EXPECT_DOUBLE_EQ(toast->textLabel()->font().pointSize(), 15);
    EXPECT_EQ(toast->backgroundColor(), ui::Color::colorWithWhite(0, 0.7));
    EXPECT_DOUBLE_EQ(toast->layer().cornerRadius(), 5);
    EXPECT_GT(toast->layer().shadowOpacity(), 0);

    advance(1.999);
    EXPECT_EQ(QBToast::visibleToasts().size(), 1u);
    // 1.999 + 0.001 reaches the two seconds at which the toast must be gone.
    advance(0.001);
    EXPECT_TRUE(QBToast::visibleToasts().empty());
}

TEST_F(QBToastTest, AnEmptyTextShowsNothing) {
    QBToast::showText(std::string());
    QBToast::showText(std::nullopt);
    EXPECT_TRUE(QBToast::visibleToasts().empty());
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(QBToastTest, ALongTextWrapsInsideTheWindow) {
    QBToast::showText(std::string("Your booking was cancelled because the teacher did not confirm it within two "
                                  "hours. The coins have been returned to your wallet."));
    auto toast = QBToast::visibleToasts().front();
    EXPECT_LE(toast->frame().size.width, 375 - 2 * QBToastView::kSideInset);
    // A single line of 15 point text is lower than 30, so this height needs at least two.
    EXPECT_GT(toast->textLabel()->frame().size.height, 30);
}

TEST_F(QBToastTest, PictureOfAToast) {
    testing_support::addSampleScreen(*window);
    QBToast::showText(std::string("关注成功"));
    EXPECT_FALSE(screenshot("toast").empty());
}

} // namespace
