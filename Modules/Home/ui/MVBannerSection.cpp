/*
 * Joins the banner store to the grid: it says whether there is a row, how large it is and how its
 * cell is filled. makeItem bundles the cell class, the size and a fill block that calls
 * configureCell, which reads the store afresh each time it runs.
 */
#include "Home/MVBannerSection.h"

#include "Home/MVBannerCollectionCell.h"
#include "Home/MVBannerManager.h"

#include "ui/Screen.h"

namespace mv_banner_section {

bool hasBanners() {
    return !MVBannerManager::sharedManager()->list.empty();
}

MVCellClass cellClass() {
    return MVCellClass::of<MVBannerCollectionCell>("MVBannerCollectionCell");
}

ui::Size cellSize() {
    return {ui::Screen::main().size().width, MVBannerCollectionCell::cellHeight()};
}

void configureCell(ui::CollectionViewCell& cell, const std::shared_ptr<ui::ViewController>& viewController) {
    auto* banner = dynamic_cast<MVBannerCollectionCell*>(&cell);
    if (!banner)
        return;
    auto manager = MVBannerManager::sharedManager();
    // Objects and addresses come from the same list with nothing left out, so both have the same
    // length and order, as setData requires.
    std::vector<MVBannerCollectionCell::Object> objects(manager->list.begin(), manager->list.end());
    banner->setData(std::move(objects), manager->coverImageUrls());
    std::weak_ptr<ui::ViewController> weakScreen = viewController;
    // The tap passes on only the index, which the manager checks against the list it holds at that
    // moment.
    banner->setPageTappedBlock([weakScreen](const MVBannerCollectionCell::Object&, long index) {
        if (auto screen = weakScreen.lock())
            MVBannerManager::sharedManager()->bannerClickedAtIndex(index, screen);
    });
}

MVCollectionViewHolderItemRef makeItem(const std::shared_ptr<ui::ViewController>& viewController) {
    auto item = std::make_shared<MVCollectionViewHolderItem>();
    item->setCellClass(cellClass());
    item->setIsFromXib(false);
    item->setSize(cellSize());
    std::weak_ptr<ui::ViewController> weakScreen = viewController;
    item->setConfigCellBlock([weakScreen](const std::shared_ptr<ui::CollectionViewCell>& cell) {
        // If the screen is gone, a null pointer is passed: the cell still gets its pictures, but
        // its taps do nothing.
        if (cell)
            configureCell(*cell, weakScreen.lock());
    });
    return item;
}

} // namespace mv_banner_section
