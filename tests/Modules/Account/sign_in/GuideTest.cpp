/*
 * Checks the guide screen that opens the sign-in flow, from its pictures and buttons to what
 * happens when another screen is pushed over it. The tests act on the guide, navigation and driver
 * that the SignInTest fixture provides, and settle the driver after a change before reading the
 * result. Expected pictures are chosen per edition with forEdition, while the wrapped taglines are
 * judged from the pixels of the images themselves.
 */
#include "SignInTest.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using GuideTest = SignInTest;

// The eight pictures in a fixed order, each either shown or hidden.
std::vector<bool> shownPictures(const MVGuideController& guide) {
    std::vector<bool> shown;
    // The order here is the column order of the expected tables in the test below, so both must
    // change together.
    for (const auto& view : {guide.logoImageView(), guide.textImageView(), guide.logoEnImageView(),
                             guide.textEnImageView(), guide.logoKidsImageView(), guide.logoKidsEnImageView(),
                             guide.textKidsImageView(), guide.textKidsEnImageView()})
        shown.push_back(!view->isHidden());
    return shown;
}

// Compares all eight flags at once, so a picture that should have gone away fails the test just
// like a missing one. In the second edition, for example, Chinese shows logo and text, and English
// shows logoEn and textEn instead.
TEST_F(GuideTest, PicturesFollowTheLanguageAndTheEdition) {
    //                 logo   text   logoEn textEn logoK  logoKEn textK  textKEn
    const std::vector<bool> chinese = forEdition<std::vector<bool>>(
        {true, false, false, false, false, false, false, false}, {true, true, false, false, false, false, false, false},
        {false, false, false, false, false, false, true, false});
    const std::vector<bool> english = forEdition<std::vector<bool>>(
        {false, false, true, false, false, false, false, false}, {false, false, true, true, false, false, false, false},
        {false, false, false, false, false, false, false, true});
    EXPECT_EQ(shownPictures(*guide), chinese);
    EXPECT_TRUE(guide->backgroundImageView()->image()) << "the background comes from the resources";
    auto path = screenshot("guide_" + editionName() + "_zh");
    ASSERT_FALSE(path.empty()) << driver->lastError();

    // The language changes before the guide is set as root again, and the driver settles after
    // that, so the flags read next belong to the English guide.
    setChinese(false);
    useGuideRoot();
    driver->settle();
    EXPECT_EQ(shownPictures(*guide), english);
    ASSERT_FALSE(screenshot("guide_" + editionName() + "_en").empty());
}

// The ink's left and right columns of each line of text in a picture, lines being bands of rows with ink.
std::vector<std::pair<int, int>> inkLines(const ui::Image& image) {
    std::vector<std::pair<int, int>> lines;
    bool inLine = false;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        // These starting values lose to the first inked pixel, and right stays at -1 when the row
        // has none. Ink in columns 3 to 10 gives left 3 and right 10.
        int left = image.pixelWidth(), right = -1;
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (auto pixel = image.pixelAt(x, y); pixel && pixel->a > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        // A blank row closes the current line, so the next row with ink starts a new entry.
        if (right < 0) {
            inLine = false;
            continue;
        }
        if (!inLine)
            lines.emplace_back(left, right);
        inLine = true;
        // Widens the line to cover this row: rows spanning 3 to 10 and 2 to 8 merge into {2, 10}.
        lines.back() = {std::min(lines.back().first, left), std::max(lines.back().second, right)};
    }
    return lines;
}

// A tagline that wraps is broken evenly: no line is less than half as long as the longest.
TEST_F(GuideTest, TaglinesThatWrapBreakEvenly) {
    for (const char* name : {"guide_text", "guide_text_en", "guide_text_kids", "guide_text_kids_en"}) {
        SCOPED_TRACE(name);
        auto image = QBSkin::sharedManager()->imageForKey(name);
        ASSERT_TRUE(image);
        auto lines = inkLines(*image);
        ASSERT_FALSE(lines.empty());
        int longest = 0;
        for (auto [left, right] : lines)
            longest = std::max(longest, right - left);
        // Doubling the shorter side avoids a rounded half: against a longest of 101, a line of 51
        // passes with 102 and one of 50 fails with 100. A picture with a single line always
        // passes.
        for (auto [left, right] : lines)
            EXPECT_GE(2 * (right - left), longest) << "a line of " << right - left << " pixels under " << longest;
    }
}

TEST_F(GuideTest, ButtonsCarryTheirTextsAndColours) {
    struct Case {
        std::shared_ptr<ui::Button> button;
        std::string title;
        unsigned color;
    };
    for (const auto& c : {Case{guide->bnRegister(), "免费注册", 0xFFFFFF}, Case{guide->bnLogIn(), "登录", 0x505050}}) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.button->titleForState(ui::ControlStateNormal), std::optional<std::string>(c.title));
        EXPECT_EQ(c.button->titleColorForState(ui::ControlStateNormal), std::optional(ui::Color::fromHex(c.color)));
        EXPECT_EQ(c.button->titleLabel()->font().pointSize(), 18);
        EXPECT_TRUE(driver->isVisibleOnScreen(c.button));
    }
}

TEST_F(GuideTest, StatusBarIsHiddenWhileTheGuideShows) {
    EXPECT_TRUE(ui::Window::isStatusBarHidden());
    // Pushing the sign-in screen and swiping back shows that the status bar follows the top screen
    // and is not set just once at the start.
    auto login = openSignIn();
    ASSERT_TRUE(login);
    EXPECT_FALSE(ui::Window::isStatusBarHidden()) << "the sign-in screen shows the status bar";
    ASSERT_TRUE(driver->swipeBack(navigation));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), guide);
    EXPECT_TRUE(ui::Window::isStatusBarHidden()) << "back on the guide, hidden again";
}

TEST_F(GuideTest, RegisterPushesThePhoneNumberScreenForARegistration) {
    std::vector<nlohmann::json> asked;
    // The test's own factory records the arguments and returns a plain screen, so the push is
    // checked without the real phone number screen. It holds asked by reference and must not run
    // after the test has ended.
    MVScreenRegistry::registerScreen("MVInputPhoneNumController", [&](const nlohmann::json& arguments) {
        asked.push_back(arguments);
        return std::make_shared<MVViewController>();
    });
    ASSERT_TRUE(driver->tap(guide->bnRegister()));
    driver->settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), nlohmann::json({{"type", 0}}));
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers().front(), guide) << "the guide stays at the bottom of the stack";
}

TEST_F(GuideTest, RegisteredByClassName) {
    for (const char* name : {"MVGuideController", "MVLoginController", "MVSelectRegionController"}) {
        SCOPED_TRACE(name);
        auto screen = MVScreenRegistry::makeScreen(name);
        EXPECT_TRUE(screen);
        // A placeholder screen would pass the null check above, so the cast is what proves that
        // the name has a real screen behind it.
        EXPECT_FALSE(std::dynamic_pointer_cast<MVPlaceholderViewController>(screen));
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<MVLoginController>(MVScreenRegistry::makeScreen("MVLoginController")));
}

} // namespace
