/*
 * Drives the newer-guide overlay over a phone window and checks what shows, what a tap or hide()
 * does to it, and what the JSON file that remembers the guides holds. The manager is a shared
 * instance, so the tests fetch it through guides() at each use and drop it with restart() when
 * they want it to load the file again. Time moves only as the TestDriver advances it: an overlay
 * closed by a tap needs its 0.2 s fade before it is gone, while hide() removes it at once.
 */
#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"

#include "MainStores/MVNewerGuideManager.h"

#include "Interface/Skin/QBSkin.h"

#include "support/Screenshots.h"

#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// A 375-point phone window under the guides' overlay.
class NewerGuideManagerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
    }

    // The driver works on the window, so it goes first; the base fixture, set up before both, goes
    // last.
    void TearDown() override {
        driver.reset();
        window.reset();
        ShellTest::TearDown();
    }

    static std::shared_ptr<MVNewerGuideManager> guides() { return MVNewerGuideManager::sharedManager(); }

    // The name has no extension although the content is JSON. Tests read, overwrite and delete
    // this file directly to play the part of an earlier run.
    static std::filesystem::path file() { return platform::Sandbox::documents() / "MVNewerGuideManager"; }

    // Returns nullopt only when there is no file to read. Text that is not JSON does not throw,
    // because exceptions are switched off in parse; it comes back as a discarded value, so a
    // filled result does not yet prove valid content.
    static std::optional<json> stored() {
        auto text = platform::readFile(file());
        if (!text)
            return std::nullopt;
        return json::parse(*text, nullptr, false);
    }

    // As after a restart of the process.
    static void restart() { platform::Shared<MVNewerGuideManager>::reset(); }

    // The picture on the backdrop (not the button's own image view), when an overlay shows.
    static std::shared_ptr<ui::ImageView> picture() {
        // A null result means either no overlay or an overlay without a picture; a test that must
        // tell them apart asks overWindow() as well.
        auto backdrop = guides()->overButton();
        if (!backdrop)
            return nullptr;
        for (const auto& view : backdrop->subviews())
            if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view); image && image != backdrop->imageView())
                return image;
        return nullptr;
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(NewerGuideManagerTest, PhotoTipShowsOncePerInstallationAlsoAfterARestart) {
    guides()->showNewerGuideForTeacherPhotoTip();
    // Held by the test itself, so the window can still be asked whether it is hidden after the
    // manager has let go of it.
    auto overlay = guides()->overWindow();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->windowLevel(), 2000);
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(overlay->frame(), (ui::Rect{0, 0, 375, 667}));
    auto backdrop = guides()->overButton();
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->frame(), overlay->bounds());
    EXPECT_EQ(backdrop->backgroundColor(), ui::Color(0, 0, 0, 0.7));
    EXPECT_FALSE(guides()->targetButton());
    // The flag is in the file as soon as the guide shows, before any tap, so a process that ends
    // with the overlay still up counts as having shown it.
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->value("hasShowNewerGuideForTeacherPhotoTipFor1_6_2", false), true);

    // Fades in over 0.2 s.
    driver->advance(0.1);
    EXPECT_TRUE(ui::View::runningAnimationCount() > 0);
    driver->advance(0.1);
    EXPECT_EQ(overlay->alpha(), 1);

    // The point lies on the bare backdrop: this guide's picture ends at y = 164 + 96 = 260, far
    // above 600.
    ASSERT_TRUE(driver->tap(ui::Point{20, 600})) << driver->lastError();
    EXPECT_TRUE(guides()->overWindow()) << "the overlay fades out before it goes";
    driver->advance(0.2);
    driver->runUntilIdle();
    EXPECT_FALSE(guides()->overWindow());
    EXPECT_FALSE(guides()->overButton());
    EXPECT_TRUE(overlay->isHidden());

    // Asked twice more: here the flag comes from the manager's memory, and after restart() it can
    // come only from the file.
    guides()->showNewerGuideForTeacherPhotoTip();
    EXPECT_FALSE(guides()->overWindow());
    restart();
    guides()->showNewerGuideForTeacherPhotoTip();
    EXPECT_FALSE(guides()->overWindow());
    EXPECT_TRUE(guides()->hasShowNewerGuideForTeacherPhotoTipFor1_6_2());
}

TEST_F(NewerGuideManagerTest, PicturesAndPositionsByGuideAndLanguage) {
    struct Case {
        const char* name;
        std::function<void(MVNewerGuideManager&)> show;
        const char* image;
        // The photo tip is centred, (375 - 240) / 2 = 67.5, while the call guides end at 160 + 200
        // = 360, 15 points from the right edge.
        ui::Rect frame; // on a 375-point screen
    };
    const Case chinese[] = {
        {"course pictures",
         [](auto& g) { g.showNewerGuideForCallPageCousePhoto(); },
         "icon_new_guide_couse_photo_cn",
         {160, 64, 200, 80}},
        {"call whiteboard",
         [](auto& g) { g.showNewerGuideForCallPageWhiteBoard(); },
         "icon_new_guide_call_white_board_cn",
         {160, 64, 200, 80}},
        {"live whiteboard",
         [](auto& g) { g.showNewerGuideForLivePageWhiteBoard(); },
         "icon_new_guide_live_white_board_cn",
         {140, 50, 200, 80}},
        {"teacher photo tip",
         [](auto& g) { g.showNewerGuideForTeacherPhotoTip(); },
         "icon_new_guide_teacher_photo_tip_cn",
         {67.5, 164, 240, 96}},
    };
    for (bool inChinese : {true, false}) {
        setChinese(inChinese);
        for (const auto& c : chinese) {
            SCOPED_TRACE(std::string(c.name) + (inChinese ? " cn" : " en"));
            // The table holds the Chinese names. For English the last two letters are swapped, so
            // icon_new_guide_call_white_board_cn becomes icon_new_guide_call_white_board_en; the
            // frames are the same in both languages.
            std::string image = c.image;
            if (!inChinese)
                image.replace(image.size() - 2, 2, "en");
            c.show(*guides());
            auto shown = picture();
            ASSERT_TRUE(shown);
            ASSERT_TRUE(shown->image());
            EXPECT_EQ(shown->image(), QBSkin::sharedManager()->imageForKey(image));
            EXPECT_EQ(shown->frame(), c.frame);
            EXPECT_TRUE(guides()->hideWhenTapBackground());
            // Needed before the next case, because a guide asked for while an overlay is up does
            // not show.
            guides()->hide();
        }
        // A fresh installation for the other language.
        restart();
        // Both the instance and the file have to go: the instance holds the shown flags in memory,
        // and the file would bring them back into a new one.
        std::filesystem::remove(file());
    }
}

TEST_F(NewerGuideManagerTest, AGuideAskedForUnderAnotherOverlayWaitsForALaterVisit) {
    guides()->showNewerGuideForCallPageCousePhoto();
    auto first = picture();
    ASSERT_TRUE(first);
    guides()->showNewerGuideForCallPageWhiteBoard();
    // Comparing pointers shows that the first picture was left alone, not replaced by an equal
    // one.
    EXPECT_EQ(picture(), first);
    EXPECT_FALSE(guides()->hasShowNewerGuideForCallPageWhiteBoard());
    // The fallback is the opposite of the expected value, so a missing key would fail too: the
    // flag must really be stored as false. That is what lets the guide show on the later visit
    // below.
    EXPECT_EQ(stored()->value("hasShowNewerGuideForCallPageWhiteBoard", true), false);

    ASSERT_TRUE(driver->tap(ui::Point{20, 600}));
    driver->advance(0.2);
    driver->runUntilIdle();
    ASSERT_FALSE(guides()->overWindow());
    guides()->showNewerGuideForCallPageWhiteBoard();
    ASSERT_TRUE(picture());
    EXPECT_EQ(picture()->image(), QBSkin::sharedManager()->imageForKey("icon_new_guide_call_white_board_cn"));
}

TEST_F(NewerGuideManagerTest, HideRemovesAtOnceAndDoesNothingWithoutAnOverlay) {
    guides()->hide();
    EXPECT_FALSE(guides()->overWindow());

    int runs = 0;
    auto picture = ui::View::create<ui::ImageView>(ui::Rect{0, 0, 10, 10});
    guides()->showViewWithTargetFrame({10, 20, 100, 40}, picture, [&runs] { ++runs; });
    auto overlay = guides()->overWindow();
    ASSERT_TRUE(overlay);
    guides()->hide();
    EXPECT_FALSE(guides()->overWindow());
    EXPECT_FALSE(guides()->targetButton());
    EXPECT_TRUE(overlay->isHidden());
    // A full second is well past the 0.2 s fade, so an action that hide() had only delayed would
    // be counted here.
    driver->advance(1);
    EXPECT_EQ(runs, 0);
}

TEST_F(NewerGuideManagerTest, TargetAreaClosesThenRunsItsActionOnce) {
    int runs = 0;
    auto picture = ui::View::create<ui::ImageView>(ui::Rect{0, 0, 10, 10});
    guides()->showViewWithTargetFrame({10, 20, 100, 40}, picture, [&runs] { ++runs; });
    ASSERT_TRUE(guides()->targetButton());
    EXPECT_EQ(guides()->targetButton()->frame(), (ui::Rect{10, 20, 100, 40}));
    driver->advance(0.2);

    // With backdrop taps switched off only the target closes it.
    guides()->setHideWhenTapBackground(false);
    // Outside the target, which covers x 10 to 110 and y 20 to 60, so this tap reaches the
    // backdrop.
    ASSERT_TRUE(driver->tap(ui::Point{300, 600}));
    driver->advance(0.3);
    ASSERT_TRUE(guides()->overWindow());

    // A second request while it shows only moves the target area.
    guides()->showViewWithTargetFrame({50, 300, 80, 80}, nullptr, [&runs] { ++runs; });
    EXPECT_EQ(guides()->targetButton()->frame(), (ui::Rect{50, 300, 80, 80}));
    driver->advance(0.2);

    // The middle of the moved target, 50 + 80 / 2 = 90 and 300 + 80 / 2 = 340, and below the old
    // one. Both requests passed an action that adds to runs, so the 1 expected after the fade also
    // shows that only one of them ran.
    ASSERT_TRUE(driver->tap(ui::Point{90, 340})) << driver->lastError();
    EXPECT_EQ(runs, 0) << "the action waits for the fade";
    driver->advance(0.2);
    driver->runUntilIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(guides()->overWindow());
    // The action is dropped once it has run, so the manager keeps nothing the closure captured.
    EXPECT_FALSE(guides()->block());
}

TEST_F(NewerGuideManagerTest, TargetViewIsConvertedToWindowCoordinates) {
    auto container = ui::View::create<ui::View>(ui::Rect{0, 100, 375, 200});
    auto button = ui::View::create<ui::View>(ui::Rect{30, 40, 60, 20});
    container->addSubview(button);
    window->addSubview(container);
    guides()->showViewWithTargetView(button, nullptr, nullptr);
    ASSERT_TRUE(guides()->targetButton());
    // The button's own origin is relative to its container: 0 + 30 = 30 across and 100 + 40 = 140
    // down.
    EXPECT_EQ(guides()->targetButton()->frame(), (ui::Rect{30, 140, 60, 20}));
    guides()->hide();

    // Without a target view the overlay still comes up, but it has no target area to tap.
    guides()->showViewWithTargetView(nullptr, nullptr, nullptr);
    EXPECT_TRUE(guides()->overWindow());
    EXPECT_FALSE(guides()->targetButton());
}

TEST_F(NewerGuideManagerTest, SwitchesSaveAtOnceAndStoredValuesOfTheWrongKindKeepDefaults) {
    EXPECT_TRUE(guides()->showLanguageSettingWhenTranslate());
    guides()->setShowLanguageSettingWhenTranslate(false);
    guides()->setShowCourseTipInHomePage(false);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->value("showLanguageSettingWhenTranslate", true), false);
    EXPECT_EQ(stored()->value("showCourseTipInHomePage", true), false);
    // A switch nobody touched is written as well, with its default, so the file holds more than
    // the changed values.
    EXPECT_EQ(stored()->value("showChatGroupTipInHomePage", false), true);

    // The old instance is dropped before the file is written, so the next guides() call builds a
    // new one from this text.
    restart();
    ASSERT_TRUE(platform::writeFileAtomically(
        file(), R"({"showLanguageSettingWhenTranslate": "no", "hasShowNewerGuideForCallPageWhiteBoard": true,
                    "stepState": 3, "ver": "2.1", "showChatGroupTipInHomePage": false})"));
    // The text "no" is not a boolean, so this switch keeps its default of true. The checks after
    // it show that one bad value does not cost the other keys of the same file.
    EXPECT_TRUE(guides()->showLanguageSettingWhenTranslate());
    EXPECT_TRUE(guides()->hasShowNewerGuideForCallPageWhiteBoard());
    EXPECT_FALSE(guides()->showChatGroupTipInHomePage());
    EXPECT_EQ(guides()->stepState(), 3);
    EXPECT_EQ(guides()->ver(), "2.1");

    restart();
    // A cut-off array does not parse at all, so the defaults apply; the false saved for this
    // switch earlier in the test went with the overwritten file.
    ASSERT_TRUE(platform::writeFileAtomically(file(), "[1, 2"));
    EXPECT_TRUE(guides()->showCourseTipInHomePage());
}

TEST_F(NewerGuideManagerTest, Screenshot) {
    auto label = ui::View::create<ui::Label>(ui::Rect{20, 80, 335, 40});
    label->setText("通话中");
    window->addSubview(label);
    guides()->showNewerGuideForCallPageCousePhoto();
    // Lets the fade finish, so the picture shows the overlay at full strength.
    driver->advance(0.2);
    window->layoutIfNeeded();
    auto path = testing_support::screenshotPath("newer_guide_course_photo.png");
    EXPECT_TRUE(driver->savePng(path));
}

} // namespace
