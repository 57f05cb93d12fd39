/*
 * Gives the podcast screen tests a table that fills podcast cells and records their taps, and a
 * fixture that runs whole screens in a navigation stack. The fixture installs the fake engine and
 * the canned replies first. A test then builds models from JSON, pushes a screen and works it
 * through the driver. What happened is read back from shared objects: the service's requests, the
 * visible toasts, the live action sheets and the engine's last item. Clean-up closes the screen
 * before the shared engine is taken away.
 */
#pragma once

#include "Modules/ShellTest.h"
#include "support/NavigationWindow.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"

#include "Podcast/MVPodcastModel.h"
#include "PodcastUI/MVPodcastCell.h"
#include "PodcastUI/MVPodcastScreens.h"

#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Hub/QBProgressHUD.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "MediaUI/MVAudioPlayer.h"

#include "platform/media/FakeMediaEngine.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A list of podcast rows, as the list screens host them: each row filled with its podcast and this host.
class PodcastRowsHost : public MVCustomTableViewController, public MVPodcastCellDelegate {
public:
    // avatars may be shorter than podcasts; a row without an entry counts as true. With three
    // podcasts and {false}, row 0 gets false and rows 1 and 2 get true.
    explicit PodcastRowsHost(std::vector<std::shared_ptr<MVPodcastModel>> podcasts, std::vector<bool> avatars = {})
        : podcasts_(std::move(podcasts)), avatars_(std::move(avatars)) {}

    void viewDidLoad() override {
        MVCustomTableViewController::viewDidLoad();
        // The identifier must be the one cellForRowAtIndexPath dequeues with, so both use
        // kClassName.
        tableView()->registerClassForCellReuseIdentifier([] { return MVPodcastCell::cell(); },
                                                         MVPodcastCell::kClassName);
    }
    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(podcasts_.size()); }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
        return MVPodcastCell::cellHeight();
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override {
        auto cell = std::dynamic_pointer_cast<MVPodcastCell>(
            tableView.dequeueReusableCellWithIdentifier(MVPodcastCell::kClassName, indexPath));
        const auto row = static_cast<size_t>(indexPath.row);
        // The host passes itself as the delegate through shared_from_this(), so a test has to own
        // it by a shared_ptr. The podcast is read with at(), which throws for a row past the end,
        // while a short avatars_ falls back to true.
        cell->setCellWithPodcast(podcasts_.at(row), row < avatars_.size() ? avatars_[row] : true,
                                 std::dynamic_pointer_cast<MVPodcastCellDelegate>(shared_from_this()));
        return cell;
    }
    void avatarClickedAtPodcastCell(MVPodcastCell&, const std::shared_ptr<MVUserModel>& user) override {
        avatarTaps.push_back(user);
    }
    // Stores the podcast the cell holds at the moment of the tap, so a test can tell which row's
    // button was pressed even if the cell is filled anew later.
    void playClickedAtPodcastCell(MVPodcastCell& cell) override { playTaps.push_back(cell.podcast()); }

    // Gives null when the table has no cell for that row in section 0, or when the cell is of
    // another class.
    std::shared_ptr<MVPodcastCell> row(long index) {
        return std::dynamic_pointer_cast<MVPodcastCell>(tableView()->cellForRowAtIndexPath({0, index}));
    }

    // One entry per tap, in the order they came; a second tap on the same row adds a second entry.
    std::vector<std::shared_ptr<MVUserModel>> avatarTaps;
    std::vector<std::shared_ptr<MVPodcastModel>> playTaps;

private:
    std::vector<std::shared_ptr<MVPodcastModel>> podcasts_;
    std::vector<bool> avatars_;
};

// The podcast screens on a phone (or pad) window with a navigation stack, the API on the loopback fake (which
// also serves the pictures), the shared player over the scriptable media engine, and a signed-in student.
class PodcastUITest : public ShellTest, public testing_support::NavigationWindow {
protected:
    // The signed-in user and the default author differ, so a podcast made with the defaults is
    // somebody else's.
    static constexpr int64_t kStudent = 5100;
    static constexpr int64_t kLily = 3100;

    // The base set-up runs first, since the account and the service are used right after it. The
    // window comes last, when the engine, the replies and the screen registrations are in place
    // for whatever it shows.
    void SetUp() override {
        ShellTest::SetUp();
        account->switchTo(kStudent);
        engine = std::make_shared<platform::FakeMediaEngine>();
        platform::MediaEngine::setShared(engine);
        const auto picture = testing_support::quarteredImage(120, 90)->pngData();
        service->on("/img/picture.png", testing_support::FakeReply::bytes(picture.value_or(""), "image/png"));
        // Play reports get an empty successful answer; reportsOf() later counts the requests that
        // reached this same path.
        service->on(apiPath("ugc/live/play"), testing_support::FakeReply::envelope());
        registerPodcastScreens();
        useScreen(375, false);
    }

    // Undoes SetUp from the inside out: the screens go while the fake engine is still the shared
    // one, and the base is torn down last.
    void TearDown() override {
        closeScreen();
        platform::MediaEngine::setShared(nullptr);
        ShellTest::TearDown();
    }

    // Pushes without animation, has the screen's view built, lets pending work finish and lays the
    // window out, so that a test can look up cells and tap right after the call.
    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        screen->view();
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    std::shared_ptr<MVAudioPlayer> player() const { return MVAudioPlayer::sharedInstance(); }
    // The item the player asked the engine for last becomes ready and starts.
    void ready(double length = 60) {
        // A failed ASSERT leaves only this helper and not the calling test, which goes on with a
        // recorded failure. The same holds for the other void helpers here that assert.
        ASSERT_TRUE(engine->lastItem());
        engine->lastItem()->becomeReady(length);
        runUntilIdle();
    }

    std::string pictureUrl() const { return service->url("/img/picture.png"); }
    std::string audioUrl(int64_t id) const { return "https://media.example/podcast" + std::to_string(id) + ".m4a"; }

    // A podcast in the service's form: an audio one unless a video is given.
    nlohmann::json podcastJson(int64_t id, int64_t author, const std::string& title, bool video = false) const {
        // The keys both kinds share. The audio length is set for videos as well, so the kinds
        // differ only in the addresses added below.
        nlohmann::json podcast = {{"lid", id},
                                  {"uid", author},
                                  {"title", title},
                                  {"text", "Say hello to the teacher and to your friends."},
                                  {"audiolen", 75},
                                  {"ct", 1700000000},
                                  {"play", 12},
                                  {"replycn", 0},
                                  {"pictures", nlohmann::json::array()}};
        // A video gets a video address and a cover, an audio podcast only its recording's address;
        // the two are never set together.
        if (video) {
            podcast["video"] = "https://media.example/video" + std::to_string(id) + ".mp4";
            podcast["cover"] = pictureUrl();
        } else {
            podcast["audio"] = audioUrl(id);
        }
        return podcast;
    }
    // The podcast's JSON holds only the author's id, so the user is attached by hand afterwards.
    // The name is "Lily" whichever author id is passed.
    std::shared_ptr<MVPodcastModel> podcast(int64_t id, int64_t author = kLily, bool video = false) const {
        auto model = MVPodcastModel::modelFromResponseJSONDictionary(podcastJson(id, author, "Podcast", video));
        model->user = MVUserModel::modelFromResponseJSONDictionary(person(author, "Lily"));
        return model;
    }
    static nlohmann::json person(int64_t mid, const std::string& name) { return {{"id", mid}, {"name", name}}; }
    // The podcast goes under ent.info, while the users and the follow flag go beside it under ext.
    static nlohmann::json detailReply(const nlohmann::json& podcast, const nlohmann::json& users,
                                      bool followed = false) {
        return {{"ent", {{"info", podcast}}}, {"ext", {{"users", users}, {"isfollowed", followed}}}};
    }
    // A page without items whose "more" is false, for a list that has nothing to show and nothing
    // further to load.
    static nlohmann::json emptyPage() {
        return {{"ent", {{"offset", 0}, {"more", false}, {"items", nlohmann::json::array()}}}};
    }

    // Counts the play reports sent for one podcast. Requests without a JSON body are skipped, and
    // a body without "lid" reads as 0, so only ids other than 0 give a meaningful count.
    size_t reportsOf(int64_t id) const {
        size_t count = 0;
        for (const auto& request : service->requestsTo(apiPath("ugc/live/play")))
            if (request.json && request.json->value("lid", int64_t{0}) == id)
                ++count;
        return count;
    }

    // A screen without a title gives an empty string, which lets tests compare directly.
    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    // The toast's whole text has to match, not just a part of it.
    static bool toastShown(const std::string& text) {
        for (const auto& toast : QBToast::visibleToasts())
            if (toast->textLabel()->text() == text)
                return true;
        return false;
    }
    // Takes down the toasts left from an earlier step, so that the next check sees only what the
    // step under test raises.
    static void clearToasts() {
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
    }
    // Reads the sheet opened last, the one at the back of the live helpers. The result is empty
    // both without a sheet and for a sheet without entries.
    static std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                titles.push_back(item->title());
        return titles;
    }
    static std::string sheetTitle() {
        auto helpers = QBActionSheetHelper::liveHelpers();
        return helpers.empty() ? std::string("<none>") : helpers.back()->title();
    }
    // Gives the first entry with exactly this title, or null when no sheet is open or no entry
    // matches. It only looks the entry up; fireSheetEntry() is what presses it.
    static std::shared_ptr<QBActionSheetItem> sheetEntry(const std::string& text) {
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                if (item->title() == text)
                    return item;
        return nullptr;
    }
    // Taps the sheet's button of that title, as a finger would: the sheet closes, then its entry runs.
    void fireSheetEntry(const std::string& text) {
        auto helpers = QBActionSheetHelper::liveHelpers();
        ASSERT_FALSE(helpers.empty()) << "no sheet for " << text;
        auto sheet = helpers.back()->actionSheet();
        ASSERT_TRUE(sheet);
        for (const auto& button : sheet->buttons())
            if (button->titleForState(ui::ControlStateNormal) == text) {
                ASSERT_TRUE(driver->tap(button)) << driver->lastError();
                driver->runUntilIdle();
                // Leaves at once after the tap: the sheet has closed by now, and going on would
                // run into the FAIL below.
                return;
            }
        FAIL() << "no button " << text;
    }
    // Until the progress overlay has gone from the window, so that taps reach what lies under it.
    void waitForHub() {
        // The overlay counts as gone in four cases: there is none, it is in no view, it is hidden,
        // or it has faded to an alpha of 0. Waiting for just one of them could miss the others.
        ASSERT_TRUE(loop().runUntil([&] {
            auto hub = QBHub::sharedManager()->hud();
            return !hub || !hub->superview() || hub->isHidden() || hub->alpha() <= 0;
        }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    // Until every picture under the window has arrived from the loopback service (or failed).
    void waitForPictures() {
        // The views are looked up afresh on each pass, so a picture view added while waiting is
        // waited for too. EXPECT is used so that the layout below still runs after a timeout.
        EXPECT_TRUE(loop().runUntil([&] {
            for (const auto& view : driver->findViews<MVImageView>(window))
                if (view->isLoading())
                    return false;
            return true;
        }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    // Lays out first so the picture shows the current state. An empty result means the file could
    // not be written, which callers can check with empty().
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    // The same object that is set as the shared engine, kept here so that tests can steer
    // playback.
    std::shared_ptr<platform::FakeMediaEngine> engine;
};
