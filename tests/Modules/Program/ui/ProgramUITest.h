/*
 * Supplies the program screen tests with a fixture that joins a navigation window, a loopback
 * service and a fake media engine. A test scripts the service with the JSON builders, pushes a
 * screen, and then turns the loop or the driver until the reply has reached the models and views.
 * What the screens did is read back from the fakes: the requests received, the analytics events
 * logged and the video addresses recorded. The player, the engine slot, the screen registry and
 * the main screen are shared state, so SetUp and TearDown matter to the tests that follow.
 */
#pragma once

#include "Modules/ShellTest.h"
#include "support/NavigationWindow.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"

#include "ProgramUI/MVProgramScreens.h"

#include "MediaUI/MVAudioPlayer.h"
#include "MediaUI/MVVideoPosterView.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/kits/Analytics.h"
#include "platform/media/FakeMediaEngine.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <memory>
#include <string>
#include <vector>

// The program screens on a phone (or pad) window with a navigation stack, the API on the loopback fake (which also
// serves the pictures), a fake media engine behind the shared player, and the video screen stood in for by a plain
// screen that records its address.
class ProgramUITest : public ShellTest, public testing_support::NavigationWindow {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A fixed time, 4200 seconds after the creation time in programJson, so ages shown on the
        // screens are the same on each run.
        clock().set(1'700'000'600);
        account->switchTo(5100);
        engine = std::make_shared<platform::FakeMediaEngine>();
        // Installed before a screen is opened, so the shared player works on this fake. Tests then
        // decide through engine when an item becomes ready.
        platform::MediaEngine::setShared(engine);
        const auto picture = testing_support::quarteredImage(160, 120)->pngData();
        service->on("/img/picture.png", testing_support::FakeReply::bytes(picture.value_or(""), "image/png"));
        registerProgramScreens();
        MVScreenRegistry::registerScreen(MVVideoPosterView::kPlaybackScreen, [this](const nlohmann::json& arguments) {
            videoUrls.push_back(arguments.value(MVVideoPosterView::kPlaybackVideoUrlKey, std::string()));
            return std::make_shared<MVViewController>();
        });
        useScreen(375, 667, false);
    }
    void TearDown() override {
        // The player is shared and outlives the test, so it is stopped while the engine and window
        // still exist. The idiom is put back to phone because a pad test changes it on the global
        // main screen.
        MVAudioPlayer::sharedInstance()->stop();
        closeScreen();
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ShellTest::TearDown();
    }

    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        // Asking for the view makes it load now. The queued work and the layout follow, so callers
        // can read labels and frames right after the push.
        screen->view();
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    void screenshot(const std::string& name) {
        driver->settle();
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }
    size_t reportsSent() const { return service->requestsTo(apiPath("ugc/prog/play")).size(); }
    static std::string title(ui::ViewController& screen) {
        // An unset title and an empty one both come back as "", so a test cannot tell them apart
        // here.
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    // The tags logged under the page name since the test began.
    static std::vector<std::string> eventTags(const std::string& page) {
        std::vector<std::string> tags;
        for (const auto& event : platform::Analytics::shared().events())
            if (event.name == page)
                tags.push_back(event.attributes.value("tag", std::string()));
        return tags;
    }

    std::string pictureUrl() const { return service->url("/img/picture.png"); }
    // The type decides which media fields are added: 1 gets audio, a length and pictures, 2 a
    // video with a cover, 3 a link. Other types get none, which the tests use for an unknown kind.
    nlohmann::json programJson(int64_t id, int64_t type, int64_t album = 5, int64_t plays = 12) const {
        nlohmann::json item = {{"lid", id},
                               {"uid", 77},
                               {"title", "Program " + std::to_string(id)},
                               {"text", ""},
                               {"ct", 1700000000 - 3600},
                               {"replycn", 3},
                               {"play", plays},
                               {"cateid", album},
                               {"ptype", type}};
        if (type == 1) {
            item["audio"] = "http://127.0.0.1:1/audio/" + std::to_string(id) + ".m4a";
            item["audiolen"] = 125;
            item["pictures"] = nlohmann::json::array({{{"tiny", pictureUrl()}, {"origin", pictureUrl()}}});
        } else if (type == 2) {
            item["video"] = "http://127.0.0.1:1/video/" + std::to_string(id) + ".mp4";
            item["cover"] = pictureUrl();
        } else if (type == 3) {
            item["link"] = "http://127.0.0.1:1/page/" + std::to_string(id) + ".html";
        }
        return item;
    }
    nlohmann::json albumJson(int64_t id, int64_t plays = 3456, int64_t programs = 7) const {
        return {{"cateid", id},           {"title", "Songs and sounds"}, {"text", "Little tunes to sing along with."},
                {"avatar", pictureUrl()}, {"bkgimg", pictureUrl()},      {"play", plays},
                {"progcn", programs}};
    }
    static testing_support::FakeReply page(std::vector<nlohmann::json> items, nlohmann::json extend = {},
                                           nlohmann::json entityExtra = nlohmann::json::object()) {
        // Members of a braced list are evaluated from left to right, so the size is read before
        // items is moved away. Keep "offset" ahead of "items". With three items the offset is 3,
        // and "more" false marks the page as the last.
        nlohmann::json entity = {{"offset", items.size()}, {"more", false}, {"items", std::move(items)}};
        // Puts extra fields such as "cate" beside the items; a key that is already there would be
        // replaced.
        entity.update(entityExtra);
        return testing_support::FakeReply::envelope(
            {{"ent", std::move(entity)}, {"ext", extend.is_null() ? nlohmann::json::object() : extend}});
    }

    std::shared_ptr<platform::FakeMediaEngine> engine;
    std::vector<std::string> videoUrls;
};
