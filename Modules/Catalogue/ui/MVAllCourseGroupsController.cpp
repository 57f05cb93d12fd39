/*
 * Fetches the course groups when the view loads and shows them as a grid of titled tiles, where a
 * tap pushes the detail page of the tapped group. The reply replaces allGroups_ and then reloads
 * the grid; the item count, the cells and the tap handler all read that vector by item index, so a
 * change to it must be followed by reloadData. A hint view covers the wait and stays up as "no
 * data" when the reply is empty or the request fails.
 */
#include "CatalogueUI/MVAllCourseGroupsController.h"

#include "CatalogueUI/MVCatalogueLayout.h"
#include "CatalogueUI/MVCourseGroupCollectionViewCell.h"
#include "CatalogueUI/MVCourseGroupDetailController.h"

#include "Course/MVCourseRequest.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/NavigationController.h"

void MVAllCourseGroupsController::viewDidLoad() {
    MVCustomCollectionViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(platform::localized("专题"));
    auto grid = collectionView();
    view()->setBackgroundColor(ui::Color::whiteColor());
    grid->setBackgroundColor(ui::Color::whiteColor());
    if (auto layout = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid->collectionViewLayout())) {
        const double spacing = MVCatalogueLayout::kTileSpacing;
        layout->setSectionInset({spacing, spacing, spacing, spacing});
        layout->setMinimumLineSpacing(10);
        // Zero is just the minimum; the flow layout spreads what is left of the line. With tiles
        // as wide as groupTileSizeWithTitle gives, a 375-point screen has two of 165 inside insets
        // of 15, which leaves 15 between them.
        layout->setMinimumInteritemSpacing(0);
        layout->setItemSize(MVCourseGroupCollectionViewCell::cellSizeWithTitle());
    }
    grid->registerNibForCellWithReuseIdentifier([] { return MVCourseGroupCollectionViewCell::cell(); },
                                                MVCourseGroupCollectionViewCell::kClassName);

    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The request can outlive the page, so both callbacks hold it weakly and leave the views alone
    // once it has gone.
    auto weak = weakFrom(this);
    MVCourseRequest::getAllGroupsWithSuccessBlock(
        [weak](const std::vector<std::shared_ptr<MVCourseGroupModel>>& groups) {
            auto self = weak.lock();
            if (!self)
                return;
            self->allGroups_.clear();
            // Null groups are dropped here, so the item count, the hint and the indexes all speak
            // of tiles that can be drawn.
            for (const auto& group : groups)
                if (group)
                    self->allGroups_.push_back(group);
            UIViewControllerLoad::setHintType(*self, self->allGroups_.empty() ? QBHintTypeNoData : QBHintTypeNone);
            self->collectionView()->reloadData();
        },
        [weak](const QBError& error) {
            if (auto self = weak.lock())
                UIViewControllerLoad::setHintType(*self, QBHintTypeNoData);
            // Outside the check above: the failure is told even when the page was closed
            // meanwhile, with an empty text if the error carries no message.
            QBToast::showText(error.errMessage.value_or(""));
        });
}

long MVAllCourseGroupsController::numberOfItemsInSection(ui::CollectionView&, long) {
    return static_cast<long>(allGroups_.size());
}

std::shared_ptr<ui::CollectionViewCell> MVAllCourseGroupsController::cellForItemAtIndexPath(ui::CollectionView& view,
                                                                                            ui::IndexPath indexPath) {
    auto cell = view.dequeueReusableCellWithReuseIdentifier(MVCourseGroupCollectionViewCell::kClassName, indexPath);
    auto tile = std::dynamic_pointer_cast<MVCourseGroupCollectionViewCell>(cell);
    // An index beyond the list leaves the cell unfilled, but it is still returned because the grid
    // needs a cell for the path it asked about.
    if (tile && indexPath.item() >= 0 && static_cast<size_t>(indexPath.item()) < allGroups_.size())
        tile->setCellWithCourseGroup(allGroups_[static_cast<size_t>(indexPath.item())], false);
    return cell;
}

std::optional<ui::Size> MVAllCourseGroupsController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                            ui::CollectionViewLayout&, ui::IndexPath) {
    return MVCourseGroupCollectionViewCell::cellSizeWithTitle();
}

void MVAllCourseGroupsController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    // The range is checked before the vector is indexed, since operator[] does no check of its
    // own.
    if (indexPath.item() < 0 || static_cast<size_t>(indexPath.item()) >= allGroups_.size())
        return;
    auto navigation = navigationController();
    const auto& group = allGroups_[static_cast<size_t>(indexPath.item())];
    if (!navigation || !group)
        return;
    // A group without a type still opens its page, with an empty string as the type.
    auto page = std::make_shared<MVCourseGroupDetailController>(group->groupType.value_or(""));
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}
