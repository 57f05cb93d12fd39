/*
 * Opens the discovery page in a navigation stack and gives tests the means to decide what its five
 * lists answer, to wait for its load cycle and to read or tap what it shows. Answers go to the
 * service by path and must be set before the page is pushed, because pushing it starts the first
 * cycle. openPage returns when that cycle's refresh has stopped; from then on the helpers read
 * rows, toasts and hints from the live views. Cells exist only after scrolling and layout, so the
 * helpers that return cells or tiles lay out first.
 */
#pragma once

#include "Modules/ShellTest.h"
#include "support/NavigationWindow.h"
#include "support/Screenshots.h"

#include "DiscoveryUI/MVDiscoveryController.h"
#include "DiscoveryUI/MVDiscoveryPageScreens.h"
#include "ProgramUI/MVProgramAlbumCell.h"
#include "ProgramUI/MVProgramAlbumDetailController.h"
#include "ProgramUI/MVProgramCell.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/kits/Analytics.h"
#include "ui/PullToRefresh.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The discovery page in a navigation stack on a phone window (a pad one when asked), the five lists on the
// loopback fake.
class DiscoveryPageTest : public ShellTest, public testing_support::NavigationWindow {
protected:
    static constexpr const char* kAlbums = "ugc/prog/catelist";
    static constexpr const char* kPrograms = "ugc/prog/getall";
    static constexpr const char* kPlaybacks = "ugc/livecast/playback/hot/list";
    static constexpr const char* kPodcasts = "ugc/live/getall";
    static constexpr const char* kGroups = "im/group/hot";
    // Lets answerAll and the tests treat the five lists alike; a list added to the page needs its
    // path here and a branch in page(). Being inline, it can be defined in a header that several
    // test files include.
    static inline const std::vector<std::string> kPaths = {kAlbums, kPrograms, kPlaybacks, kPodcasts, kGroups};

    void SetUp() override {
        ShellTest::SetUp();
        registerDiscoveryPageScreens();
        // A phone by default. A test for a pad calls useScreen again before it opens its page.
        useScreen(375, false);
    }

    void TearDown() override {
        // The screen is closed while the base's service and loop are still there.
        closeScreen();
        ShellTest::TearDown();
    }

    // A page of the list at the path with `count` items, ids from `first`.
    static nlohmann::json page(const std::string& path, int count, int64_t first = 1) {
        // Explicit empty values, so that a count of 0 sends [] and {} instead of null.
        nlohmann::json items = nlohmann::json::array();
        nlohmann::json ext = nlohmann::json::object();
        // A count of 2 from first 5 gives the ids 5 and 6.
        for (int64_t id = first; id < first + count; ++id) {
            const std::string n = std::to_string(id);
            // Each list names its id in its own way, and groups nest it under "info". A path that
            // matches no branch gives a page without items.
            if (path == kAlbums)
                items.push_back({{"cateid", id}, {"title", "Album " + n}, {"play", 1000 + id}, {"progcn", id}});
            else if (path == kPrograms)
                items.push_back({{"lid", id}, {"title", "Program " + n}, {"cateid", 900}, {"play", id}});
            else if (path == kPlaybacks)
                items.push_back({{"lid", id}, {"uid", 3100}, {"title", "Replay " + n}, {"state", 100}});
            else if (path == kPodcasts)
                items.push_back(
                    {{"lid", id}, {"uid", 3100}, {"title", "Podcast " + n}, {"pictures", nlohmann::json::array()}});
            else if (path == kGroups)
                items.push_back({{"info", {{"dialogid", id}, {"name", "Group " + n}, {"gid", "g" + n}}}, {"cn", 5}});
        }
        // Every program above refers to category 900, so the reply has to describe that category
        // as well.
        if (path == kPrograms)
            ext["cates"] = nlohmann::json::array({{{"cateid", 900}, {"title", "Stories"}}});
        // The offset is the number of items, whatever the first id was, and "more" is false, so
        // each list ends with this page.
        return {{"ent", {{"offset", count}, {"more", false}, {"items", items}}}, {"ext", ext}};
    }
    void answer(const std::string& path, int count, int64_t first = 1) {
        service->on(apiPath(path), testing_support::FakeReply::envelope(page(path, count, first)));
    }
    // The list fails because of the message, which is also the text the page shows as a toast. It
    // replaces the answer set before for the same path, so call it after answerAll when only some
    // lists should fail.
    void fail(const std::string& path, const std::string& message) {
        service->on(apiPath(path), testing_support::FakeReply::envelope({}, 0, message));
    }
    void answerAll(int count) {
        for (const auto& path : kPaths)
            answer(path, count);
    }
    // Counts over the whole test and not per cycle: after one retry it is 2.
    size_t requestsTo(const std::string& path) const { return service->requestsTo(apiPath(path)).size(); }

    // Pushes a new page and waits until its first cycle has ended (the refresh stopped).
    std::shared_ptr<MVDiscoveryController> openPage() {
        auto screen = std::make_shared<MVDiscoveryController>();
        navigation->pushViewController(screen, false);
        screen->view();
        driver->runUntilIdle();
        window->layoutIfNeeded();
        // A reply held back by the service would keep the cycle open and this wait would fail, so
        // tests that hold one push the page themselves.
        waitForCycleEnd(*screen);
        return screen;
    }
    // The cycle must already be running: a page that has not begun to refresh counts as finished,
    // and the wait would end at once.
    void waitForCycleEnd(MVDiscoveryController& screen) {
        EXPECT_TRUE(loop().runUntil([&] { return !refreshing(screen); }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    static bool refreshing(MVDiscoveryController& screen) {
        auto refresh = ui::PullToRefreshView::of(*screen.tableView());
        // A table without a refresh view counts as not refreshing.
        return refresh && refresh->state() == ui::PullToRefreshState::Loading;
    }
    static int64_t hint(MVDiscoveryController& screen) { return UIViewControllerLoad::hintType(screen); }
    // Rows as the table last drew them.
    static std::vector<long> drawnRows(MVDiscoveryController& screen) {
        std::vector<long> rows;
        auto& table = *screen.tableView();
        // One number per section, so the position in the result is the section: an empty shelf in
        // section 1 gives a 0 at index 1.
        for (long section = 0; section < table.numberOfSections(); ++section)
            rows.push_back(table.numberOfRowsInSection(section));
        return rows;
    }
    static std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }
    // Lets a later toasts() see only what was shown after this call.
    static void clearToasts() {
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
    }
    static std::vector<std::pair<std::string, std::string>> events() {
        std::vector<std::pair<std::string, std::string>> out;
        // An event without a tag is listed with an empty one.
        for (const auto& event : platform::Analytics::shared().events())
            out.emplace_back(event.name, event.attributes.value("tag", std::string()));
        return out;
    }
    // Scrolls the row into sight and returns its cell.
    // The album shelf's tiles in order, once its row has been drawn.
    static std::vector<std::shared_ptr<MVProgramAlbumCell>> albumTiles(MVDiscoveryController& screen) {
        const auto& grid = screen.programAlbumTableViewCell()->programAlbumCollectionView();
        // Laying out makes the cells; without it the loop below could find none.
        grid->layoutIfNeeded();
        std::vector<std::shared_ptr<MVProgramAlbumCell>> tiles;
        // Items without a drawn cell are skipped, so the result can be shorter than the number of
        // items.
        for (long i = 0; i < grid->numberOfItemsInSection(0); ++i)
            if (auto tile = std::dynamic_pointer_cast<MVProgramAlbumCell>(
                    grid->cellForItemAtIndexPath(ui::IndexPath::forItem(i, 0))))
                tiles.push_back(std::move(tile));
        return tiles;
    }
    // Aims to leave 80 points above the row but stays within the range the table can scroll. With
    // a top inset of 64, a row at 1000 asks for 920, while a row at 0 asks for -80 and gets -64.
    std::shared_ptr<ui::TableViewCell> rowCell(MVDiscoveryController& screen, long section, long row) {
        auto& table = *screen.tableView();
        const auto path = ui::IndexPath::forRow(row, section);
        const auto rect = table.rectForRowAtIndexPath(path);
        // The content starts under the bar, at minus the top inset.
        const double minY = -table.contentInset().top;
        // Content shorter than the table would put the end above the start: a height of 300 in a
        // table of 600 gives -300, which the start of -64 replaces. std::clamp needs its lower
        // bound not to exceed the upper one.
        const double maxY = std::max(minY, table.contentSize().height - table.bounds().size.height);
        table.setContentOffset({0, std::clamp(rect.origin.y - 80, minY, maxY)}, false);
        // The table creates the cell for the new position during layout, so this comes before
        // asking for it.
        window->layoutIfNeeded();
        return table.cellForRowAtIndexPath(path);
    }
    // Taps the row and returns what was pushed (none when nothing was).
    std::shared_ptr<MVPlaceholderViewController> tapRow(MVDiscoveryController& screen, long section, long row) {
        auto cell = rowCell(screen, section, row);
        EXPECT_TRUE(cell) << section << "/" << row;
        // The EXPECT above records the failure but does not stop, so the tap needs its own guard.
        if (!cell)
            return nullptr;
        EXPECT_TRUE(driver->tap(cell)) << driver->lastError();
        driver->settle();
        // Only placeholder screens are recognised. If the tap opened a real controller the result
        // is null and that screen stays on the stack for the caller to pop.
        auto pushed = std::dynamic_pointer_cast<MVPlaceholderViewController>(top());
        if (pushed) {
            EXPECT_TRUE(pushed->hidesBottomBarWhenPushed());
            // The page is back on top when this returns, ready for the next tap; the returned
            // pointer keeps the popped screen alive for its name and arguments to be checked.
            navigation->popViewControllerAnimated(false);
            driver->settle();
        }
        return pushed;
    }
    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }

    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        // Empty when the picture could not be written.
        return driver->savePng(file) ? file : std::string();
    }
    // Looks only at image views now in the window, so scroll to the wanted rows first. With no
    // picture loading it passes at once.
    void waitForPictures() {
        EXPECT_TRUE(loop().runUntil([&] {
            for (const auto& view : driver->findViews<MVImageView>(window))
                if (view->isLoading())
                    return false;
            return true;
        }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
};
