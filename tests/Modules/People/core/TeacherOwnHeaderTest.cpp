// The signed-in teacher's own header and its accept-calls button, filled from the own profile.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVOnlineButton.h"
#include "PeopleUI/MVTeacherDetailForTeacherView.h"

#include "Interface/Base/MVViewController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the header a signed-in teacher sees of their own page, and the button that starts or
// stops taking calls. The button is first tested alone: it keeps an action, and a review state
// laid over it decides whether that action can be used. The header tests then write values into
// the shared own profile and call setViewWithDelegate, which carries them into the labels and the
// button. That profile exists in the teacher edition only, so those tests skip themselves
// elsewhere. Taps come back through the recorder, with the button's action as a number.
class OwnHeaderRecorder : public MVTeacherDetailForTeacherViewDelegate {
public:
    bool onlineButtonClickedWithAction(int64_t action) override { return actions.push_back(action), true; }
    bool followerClicked() override { return taps.push_back("followers"), true; }
    std::vector<int64_t> actions;
    std::vector<std::string> taps;
};

class TeacherOwnHeaderTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The account is signed in before the header is built and the own profile is fetched.
        account->midValue = 200001;
        account->userSignIn = true;
        window = testing_support::makePhoneWindow();
        screen = std::make_shared<MVViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        header = MVTeacherDetailForTeacherView::detailView();
        header->setFrame({0, 0, 375, MVTeacherDetailForTeacherView::viewHeight()});
        screen->view()->addSubview(header);
        delegate = std::make_shared<OwnHeaderRecorder>();
        // Comes back null in editions without an own teacher profile. A test that touches it has
        // to check for that first and skip.
        own = MVTeacherProfileManager::sharedManager();
    }

    void TearDown() override {
        driver.reset();
        header.reset();
        window.reset();
        screen.reset();
        ShellTest::TearDown();
    }

    // A title that was never set for the state reads as an empty string, so it shows up as a plain
    // mismatch in a comparison.
    static std::string title(const ui::Button& button, unsigned state = ui::ControlStateNormal) {
        return button.titleForState(state).value_or("");
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> screen;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVTeacherDetailForTeacherView> header;
    std::shared_ptr<OwnHeaderRecorder> delegate;
    std::shared_ptr<MVTeacherProfileManager> own;
};

} // namespace

TEST_F(TeacherOwnHeaderTest, OnlineButtonFollowsTheReviewStateThenTheAction) {
    // With verifyStatus 0 the action picks the look: 1 offers to start, 3 offers to stop. With 1,
    // 2 or 3 the review state takes over the title, disables the button and removes its
    // background, whatever the action is.
    struct Case {
        int64_t verifyStatus;
        int64_t action;
        std::string title;
        uint32_t color;
        bool enabled;
        bool hasBackground;
    };
    const Case cases[] = {
        {0, 1, "开始接单", 0xFFFFFF, true, true},     {0, 3, "停止接单", 0xFF6600, true, true},
        {1, 1, "审核中...", 0xFFFFFF, false, false},  {2, 3, "资料未完善", 0xFFFFFF, false, false},
        {3, 1, "审核未通过", 0xFF6600, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case gets a new button, so no title or colour can carry over from the case before.
        auto button = ui::View::create<MVOnlineButton>();
        EXPECT_EQ(button->action(), MVOnlineButton::kActionOffline) << "a new button asks to go offline";
        button->setAction(c.action);
        // Set after the action, so the review state has to draw over what the action drew without
        // losing it. After {1, 1} the title speaks of the review while action() still gives 1.
        button->setVerifyStatus(c.verifyStatus);
        EXPECT_EQ(title(*button), c.title);
        EXPECT_EQ(title(*button, ui::ControlStateHighlighted), c.title);
        if (!c.enabled) {
            // The disabled title is checked only where the button ends up disabled; an enabled one
            // never shows it.
            EXPECT_EQ(title(*button, ui::ControlStateDisabled), c.title);
        }
        EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), ui::Color::fromHex(c.color));
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(button->backgroundImageForState(ui::ControlStateNormal) != nullptr, c.hasBackground);
        EXPECT_EQ(button->action(), c.action) << "the review state keeps the stored action";
    }
    // An unknown review state changes nothing.
    auto button = ui::View::create<MVOnlineButton>();
    button->setAction(MVOnlineButton::kActionOnline);
    // 7 is none of the known states, so the title and the enabled state set by the action must
    // stay as they were.
    button->setVerifyStatus(7);
    EXPECT_EQ(title(*button), "开始接单");
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(TeacherOwnHeaderTest, FillsFromTheOwnProfile) {
    if (!own)
        GTEST_SKIP() << "the own teacher profile exists in the teacher edition only";
    // Fresh: every figure shows "--".
    EXPECT_EQ(header->leftLabel()->text(), "--");
    EXPECT_EQ(header->middleLabel()->text(), "--");
    EXPECT_EQ(header->rightTitleLabel()->text(), "粉丝");

    // The profile is filled with edge values: a score of 0 stands for no score and shows "--",
    // though seven people rated, and 120 photos go past the two digits the album button has room
    // for.
    own->evaluateCount = 7;
    own->score = 0;
    own->duration = 36000;
    own->followerCount = 45;
    own->setPhotoCount(120);
    own->verifyStatus = 0;
    // Offline means the button has to offer the other way, going online.
    own->setIsOffLine(true);
    own->title = "金牌外教";
    own->titleVerifyStatus = 0;
    header->setViewWithDelegate(delegate);
    EXPECT_EQ(header->middleTitleLabel()->text(), "7人评分");
    EXPECT_EQ(header->middleLabel()->text(), "--") << "no score yet";
    // 36000 / 3600 = 10 hours, with one decimal kept even when it is zero.
    EXPECT_EQ(header->leftLabel()->text(), "10.0");
    EXPECT_EQ(header->rightLabel()->text(), "45");
    EXPECT_EQ(title(*header->bnPhotoCount()), "99+张");
    EXPECT_EQ(title(*header->onlineButton()), "开始接单");
    EXPECT_DOUBLE_EQ(header->onlineButtonWidth(), 120);
    // With titleVerifyStatus 0 the stored title is held back and a paler notice takes its place.
    // Once the status is 1, further down, the title itself shows.
    EXPECT_EQ(header->titleLabel()->text(), "头衔审核中");
    EXPECT_DOUBLE_EQ(header->titleLabel()->textColor().alpha, 0.6);
    EXPECT_DOUBLE_EQ(header->titleMargin(), 375.0 / 6);

    // Going online: the button asks to go offline; without the push connection the dot still says offline.
    own->setIsOffLine(false);
    own->titleVerifyStatus = 1;
    header->setViewWithDelegate(delegate);
    EXPECT_EQ(title(*header->onlineButton()), "停止接单");
    EXPECT_EQ(header->statusView()->status(), 3);
    EXPECT_EQ(header->titleLabel()->text(), "金牌外教");

    // Under review: disabled, longer.
    own->verifyStatus = 1;
    header->setViewWithDelegate(delegate);
    EXPECT_EQ(title(*header->onlineButton()), "审核中...");
    EXPECT_FALSE(header->onlineButton()->isEnabled());
    EXPECT_DOUBLE_EQ(header->onlineButtonWidth(), 240);
    // onlineButtonWidth gives the wanted width; layout then has to bring it to the button's real
    // frame.
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(header->onlineButton()->frame().size.width, 240);
}

TEST_F(TeacherOwnHeaderTest, TapsReachTheDelegateWithTheButtonsAction) {
    if (!own)
        GTEST_SKIP() << "the own teacher profile exists in the teacher edition only";
    own->verifyStatus = 0;
    own->setIsOffLine(true);
    header->setViewWithDelegate(delegate);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(header->onlineButton()));
    // The delegate gets the action the button holds. The teacher is offline here, so that is going
    // online.
    EXPECT_EQ(delegate->actions, std::vector<int64_t>{MVOnlineButton::kActionOnline});
    ASSERT_TRUE(driver->tap(header->followerButton()));
    EXPECT_EQ(delegate->taps, std::vector<std::string>{"followers"});
    // A gone delegate takes nothing.
    delegate.reset();
    // The recorder is gone along with its lists, so all that can be checked is that the tap still
    // lands and does no harm.
    EXPECT_TRUE(driver->tap(header->onlineButton()));
}

TEST_F(TeacherOwnHeaderTest, OwnHeaderPicture) {
    if (!own)
        GTEST_SKIP() << "the own teacher profile exists in the teacher edition only";
    // Sets every field the picture depends on, so it does not hang on what the profile held
    // before. No image is compared; only the saving is checked.
    own->evaluateCount = 12;
    own->score = 4.8;
    own->duration = 720000;
    own->followerCount = 321;
    own->setPhotoCount(5);
    own->verifyStatus = 0;
    own->setIsOffLine(true);
    own->title = "金牌外教";
    own->titleVerifyStatus = 1;
    header->setViewWithDelegate(delegate);
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("teacher_own_header.png")));
}

// In English a counted word takes the form of its count, with a space after the number.
TEST_F(TeacherOwnHeaderTest, CountedWordsTakeTheFormOfTheirCountInEnglish) {
    if (!own)
        GTEST_SKIP() << "the own teacher profile exists in the teacher edition only";
    // The header was already built in SetUp, so the counted words have to be chosen when it is
    // filled and not when it is made.
    setChinese(false);
    // Zero takes the plural for ratings. For photos the form follows the raised count: 0 + 1 gives
    // "1 photo", 6 + 1 gives "7 photos", and 120 + 1 is over 99 and gives "99+ photos".
    struct Case {
        int64_t ratings;
        int64_t photos;
        std::string ratingsText;
        std::string photosText;
    };
    // The album's count goes up by one: the avatar is a photo too.
    const Case cases[] = {
        {1, 0, "1 rating", "1 photo"}, {38, 6, "38 ratings", "7 photos"}, {0, 120, "0 ratings", "99+ photos"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratingsText);
        own->evaluateCount = c.ratings;
        own->setPhotoCount(c.photos);
        header->setViewWithDelegate(delegate);
        EXPECT_EQ(header->middleTitleLabel()->text(), c.ratingsText);
        EXPECT_EQ(title(*header->bnPhotoCount()), c.photosText);
    }
}
