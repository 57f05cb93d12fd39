/*
 * A shared gtest fixture that gives podcast screen tests a signed-in teacher, local media and a
 * scripted API, plus helpers to drive the screens and read what they show. SetUp builds the state
 * that the helpers rely on, so they work only between it and TearDown. A typical path queues a
 * reply made by the JSON builders, pushes a screen, waits for the loop, then reads toasts, the
 * hub, alerts or sent requests. Event checks compare the shared analytics log with a mark kept in
 * the fixture.
 */
#pragma once

#include "Modules/ShellTest.h"
#include "support/NavigationWindow.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"

#include "PodcastUI/MVPodcastScreens.h"

#include "Podcast/MVPodcastModel.h"
#include "Podcast/MVTeacherPodcastManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Funtion/Photos/QBLAsset.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Hub/QBProgressHUD.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "People/MVTeacherProfileManager.h"
#include "Share/MVShareViewHelper.h"

#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/PhotoLibrary.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The podcast screens of the teacher edition on a phone or pad window with a navigation stack, the API on the
// loopback fake (which also serves the pictures), a photo library of three small pictures, a recording and a real
// video in the application's temporary folder, and Lily signed in.
class PodcastEditorTest : public ShellTest, public testing_support::NavigationWindow {
protected:
    // The same id goes into the account, the user list and the uid of every built item, which
    // makes those items belong to the signed-in user.
    static constexpr int64_t kLily = 3100;

    // The base SetUp runs first, before the account and service members are used.
    void SetUp() override {
        ShellTest::SetUp();
        testing_support::FakeAppConfigService::install()->setTeacherEdition();
        account->midValue = kLily;
        account->userSignIn = true;
        ui::Window::setStatusBarHidden(false);
        const auto picture = testing_support::quarteredImage(120, 120)->pngData();
        service->on("/img/picture.png", testing_support::FakeReply::bytes(picture.value_or(""), "image/png"));
        const auto folder = sandboxRoot() / "PhotoLibrary";
        library = testing_support::installPhotoLibrary(folder);
        // Writes 10.jpg, 20.jpg and 30.jpg, each 10 high and as wide as its name says, so a test
        // can tell the pictures apart by width.
        for (int width = 10; width <= 30; width += 10)
            testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                       testing_support::jpegWithExif(testing_support::quarteredImage(width, 10), {}));
        recording = "file://" + (platform::Sandbox::tmp() / "record.aac").string();
        platform::writeFileAtomically(platform::Sandbox::tmp() / "record.aac", std::string(64, 'a'));
        video = (platform::Sandbox::tmp() / "clip.mp4").string();
        // copy_file without options throws if the target exists, so the temporary folder must not
        // already hold clip.mp4.
        std::filesystem::copy_file(std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "files/demo_pattern.mp4", video);
        MVTeacherProfileManager::sharedManager()->setPodcastCount(2);
        MVShareViewHelper::clearRecordedRequests();
        registerPodcastScreens();
        useScreen(375, false);
    }

    // The screens close before the library they may show is released, and the base teardown comes
    // last. The uploader starter and the screen idiom are set back because they live outside the
    // fixture and would carry over into the next test.
    void TearDown() override {
        closeScreen();
        library.reset();
        MVTeacherPodcastManager::setVideoUploaderStarter(nullptr);
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ShellTest::TearDown();
    }

    // Pushes without animation, asks for the view, then settles and lays out, so callers can
    // inspect frames straight away.
    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        screen->view();
        driver->settle();
        window->layoutIfNeeded();
    }

    // ---- the service's forms

    static nlohmann::json users() { return nlohmann::json::array({{{"id", kLily}, {"name", "Lily"}}}); }
    static nlohmann::json audioJson(int64_t lid, const std::string& title, const std::string& picture = {}) {
        nlohmann::json pictures = nlohmann::json::array();
        if (!picture.empty())
            pictures.push_back({{"tiny", picture}, {"origin", picture}});
        return {{"lid", lid},           {"uid", kLily},
                {"title", title},       {"text", "Apples and pears."},
                {"audiolen", 7},        {"audio", "http://a/" + std::to_string(lid) + ".m4a"},
                {"pictures", pictures}, {"ct", 1700000000},
                {"play", 12},           {"replycn", 3}};
    }
    static nlohmann::json videoJson(int64_t lid, const std::string& title, const std::string& cover = {}) {
        return {{"lid", lid},
                {"uid", kLily},
                {"title", title},
                {"text", "Watch the square."},
                {"video", "http://v/" + std::to_string(lid) + ".mp4"},
                {"cover", cover.empty() ? "http://c/" + std::to_string(lid) + ".jpg" : cover},
                {"ct", 1700000000},
                {"play", 40}};
    }
    static nlohmann::json page(std::vector<nlohmann::json> items, bool more = false) {
        // Counted before items is moved from below. Two items give an offset of 2.
        const auto count = static_cast<int64_t>(items.size());
        return {{"ent", {{"offset", count}, {"more", more}, {"items", std::move(items)}}},
                {"ext", {{"users", users()}}}};
    }
    // The reply form for a single item, under info instead of an items list.
    static nlohmann::json written(const nlohmann::json& info) {
        return {{"ent", {{"info", info}}}, {"ext", {{"users", users()}}}};
    }

    // The parameters a request carried, without the common ones.
    nlohmann::json ownParameters(const char* path, size_t index = 0) const {
        // Gives JSON null when fewer than index + 1 requests went to the path or that one had no
        // JSON body.
        auto sent = service->requestsTo(apiPath(path));
        if (sent.size() <= index || !sent[index].json)
            return nullptr;
        nlohmann::json own = *sent[index].json;
        // Only the keys matter here: each is erased whatever its value, and erasing an absent key
        // does nothing. The named copy must outlive the loop, since items() refers to it.
        const nlohmann::json common = MVHttpRequest::requestHeader();
        for (const auto& [key, value] : common.items())
            own.erase(key);
        return own;
    }
    size_t sentTo(const char* path) const { return service->requestsTo(apiPath(path)).size(); }

    // Fills the teacher's store from the fake's page.
    void loadStore(std::vector<nlohmann::json> items) {
        // The reply has to be queued before the request goes out.
        service->enqueue(apiPath("ugc/live/get"), testing_support::FakeReply::envelope(page(std::move(items))));
        bool done = false;
        MVTeacherPodcastManager::sharedInstance()->getListAtFirst(
            true, [&] { done = true; }, [&](const QBError&) { done = true; });
        // Either callback ends the wait, so this checks that an answer came, not that it was a
        // success.
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    }

    // Takes pictures in the library's fetch order and returns fewer than count when the library
    // runs out: asking for 5 of three gives three.
    MVImageModel::Models localImages(size_t count) const {
        MVImageModel::Models models;
        for (const auto& asset : library->fetchAssets({}))
            if (models.size() < count)
                models.push_back(MVImageModel::initWithLocalAsset(QBLAsset::initWithAsset(asset)));
        return models;
    }

    // ---- what shows

    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    // An empty string means no toast is visible, or that the last one has no text.
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    static void clearToasts() {
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
    }
    static bool hubShown() {
        auto hud = QBHub::sharedManager()->hud();
        return hud && hud->isShown();
    }
    // Does not check whether the hub is showing; pair it with hubShown() when that matters.
    static std::string hubCaption() {
        auto hud = QBHub::sharedManager()->hud();
        return hud ? hud->caption().value_or("") : std::string();
    }
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // A std::function because the lambda calls itself. The walk is depth first, parents before
        // children, and a hiding alert is left out while its subviews are still searched.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }
    // The events of that name logged since the mark, as their tags.
    void markEvents() { eventsBefore = platform::Analytics::shared().events().size(); }
    std::vector<std::string> tagsOf(const std::string& name) const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        // The min keeps the start within the log if it has shrunk since the mark: a mark of 5 with
        // 3 events left starts at 3 and finds nothing. A matching event without a tag still adds
        // an empty string, so the result's size equals the number of matches.
        for (size_t i = std::min(eventsBefore, events.size()); i < events.size(); ++i)
            if (events[i].name == name)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }

    // Returns the path of the written file, or an empty string if saving failed.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }
    // Until every picture under the window has arrived from the loopback service (or failed).
    void waitForPictures() {
        // The views are looked up afresh on each pass, so ones added during the wait count too.
        // With no image views it passes at once, and a timeout fails the test without stopping it.
        EXPECT_TRUE(loop().runUntil([&] {
            for (const auto& view : driver->findViews<MVImageView>(window))
                if (view->isLoading())
                    return false;
            return true;
        }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    std::shared_ptr<platform::PhotoLibrary> library;
    std::string recording;
    std::string video;
    // Stays 0 until markEvents() is called, which makes tagsOf() search the whole log.
    size_t eventsBefore = 0;
};
