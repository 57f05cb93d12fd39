/*
 * Lets a note test put a screen up on a fake service, act on it and read back what the user would
 * see. A test sets its replies on the service, shows the screen with push(), and runs the loop
 * until the answers, overlay or pictures it depends on have been dealt with. The static JSON
 * builders give the bodies for those replies, which the tests wrap in an envelope. Toasts and
 * action sheets are found through static lists of live objects, not through the screen, so one
 * left over from an earlier step can still be found.
 */
#pragma once

#include "Modules/ShellTest.h"
#include "support/NavigationWindow.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"

#include "Note/MVMyNoteManager.h"
#include "Note/MVNoteModel.h"
#include "NoteUI/MVNoteScreens.h"

#include "Funtion/Photos/QBLAsset.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Hub/QBProgressHUD.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "People/MVStudentProfileManager.h"

#include "platform/kits/PhotoLibrary.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <memory>
#include <string>
#include <vector>

// The note screens on a phone window with a navigation stack, the API on the loopback fake (which also serves
// the pictures), a photo library of eight small pictures, and a signed-in student.
class NoteUITest : public ShellTest, public testing_support::NavigationWindow {
protected:
    // SetUp signs this student in, so a note carrying this uid is the user's own; kLily is
    // somebody else.
    static constexpr int64_t kStudent = 5100;
    static constexpr int64_t kLily = 3100;

    void SetUp() override {
        ShellTest::SetUp();
        account->switchTo(kStudent);
        // One picture is encoded once and served under one path. If encoding gives nothing, the
        // body is empty and the picture fails to load instead of the fixture crashing.
        const auto picture = testing_support::quarteredImage(120, 120)->pngData();
        service->on("/img/picture.png", testing_support::FakeReply::bytes(picture.value_or(""), "image/png"));
        const auto folder = sandboxRoot() / "PhotoLibrary";
        library = testing_support::installPhotoLibrary(folder);
        // Widths 10, 20 and so on up to 80 give the files "10.jpg" to "80.jpg". A fetch made
        // before this loop has run would not find them.
        for (int width = 10; width <= 80; width += 10)
            testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                       testing_support::jpegWithExif(testing_support::quarteredImage(width, 10), {}));
        registerNoteScreens();
        useScreen(375, false);
    }

    void TearDown() override {
        // Takes things down in the reverse order of SetUp: the screen goes while the library and
        // the base fixture that it may use are still there.
        closeScreen();
        library.reset();
        ShellTest::TearDown();
    }

    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        // Called for its effect, as the result is dropped: the view is asked for before the loop
        // is drained and the layout run, so tests find its subviews in place.
        screen->view();
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    std::string pictureUrl() const { return service->url("/img/picture.png"); }
    // The thumbnail address is the same for each index, while the original differs by its query:
    // index 2 ends in "picture.png?origin2". Models can thus be told apart by oriUrl.
    std::shared_ptr<MVImageModel> picture(int index = 0) const {
        auto image = MVImageModel::create();
        image->thumbUrl = pictureUrl();
        image->oriUrl = pictureUrl() + "?origin" + std::to_string(index);
        return image;
    }
    // Gives at most count models, in the library's order, and fewer when the library holds fewer:
    // asking for 10 of the eight pictures gives 8. Each asset is converted in a list of its own,
    // so front() is the model of that very asset.
    MVImageModel::Models localImages(size_t count) const {
        MVImageModel::Models models;
        for (const auto& asset : library->fetchAssets({}))
            if (models.size() < count)
                models.push_back(MVImageModel::imageModelsWithLocalAssets(
                                     std::vector<std::shared_ptr<QBLAsset>>{QBLAsset::initWithAsset(asset)})
                                     ->front());
        return models;
    }

    // A note in the service's form.
    static nlohmann::json noteJson(int64_t id, int64_t author, const std::string& title, int64_t replies = 0) {
        // The result is a plain object, so a test can overwrite a field such as "play" or
        // "replycn" before handing it to a reply.
        return {{"lid", id},
                {"uid", author},
                {"title", title},
                {"text", "Cats say meow"},
                {"pictures", nlohmann::json::array()},
                {"ut", 1700000000},
                {"play", 12},
                {"replycn", replies}};
    }
    static nlohmann::json person(int64_t mid, const std::string& name) { return {{"id", mid}, {"name", name}}; }
    // The note goes under "ent" and its people under "ext". This is the bare body: the caller
    // still has to wrap it in FakeReply::envelope.
    static nlohmann::json detailReply(const nlohmann::json& note, const nlohmann::json& users) {
        return {{"ent", {{"info", note}}}, {"ext", {{"users", users}}}};
    }
    // A last page as well as an empty one: "more" is false.
    static nlohmann::json emptyPage() {
        return {{"ent", {{"offset", 0}, {"more", false}, {"items", nlohmann::json::array()}}}};
    }

    // Read from the custom navigation bar's item. A screen with no title gives an empty string.
    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    // An empty result can mean no toast at all or a toast without text.
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    // A toast still showing would satisfy toastShown() for a later step that expects the same
    // text.
    static void clearToasts() {
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
    }
    // Looks through all visible toasts for the exact text, so a newer toast on top does not hide a
    // match as it would with lastToast().
    static bool toastShown(const std::string& text) {
        for (const auto& toast : QBToast::visibleToasts())
            if (toast->textLabel()->text() == text)
                return true;
        return false;
    }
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
    // Finds the entry without running it; null means there is no sheet or no entry with exactly
    // this title.
    static std::shared_ptr<QBActionSheetItem> sheetEntry(const std::string& text) {
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                if (item->title() == text)
                    return item;
        return nullptr;
    }
    // Until the progress overlay has gone from the window, so that taps reach what lies under it.
    void waitForHub() {
        // The overlay is fetched again on each pass, and any one of the four states counts as
        // gone. A timeout ends this helper but not the calling test, since a fatal assertion
        // returns only from the function it is in.
        ASSERT_TRUE(loop().runUntil([&] {
            auto hub = QBHub::sharedManager()->hud();
            return !hub || !hub->superview() || hub->isHidden() || hub->alpha() <= 0;
        }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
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
                // Not settled: that would also run out the toast the entry may show.
                driver->runUntilIdle();
                // Leaving here also keeps the loop from going on through the buttons of a sheet
                // that has just closed.
                return;
            }
        FAIL() << "no button " << text;
    }

    // Gives the path of the saved file, or an empty string when saving failed, which is what the
    // tests check.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }
    // Until every picture under the window has arrived from the loopback service (or failed).
    void waitForPictures() {
        // With no image view under the window this is true at once, so the views must exist before
        // the call. A timeout is recorded but does not stop the helper, and the layout below still
        // runs.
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
};
