/*
 * Shows course groups as tiles in a collection view inside one table row, optionally ending in a
 * tile that leads to the full list. setCellWithIndexPath stores the groups, lets MVCatalogueLayout
 * decide how many tiles to show, and reloads the collection, whose callbacks then read
 * courseGroups_, itemsCount_ and showMore_. These three have to change together, since drawing and
 * tapping both derive the meaning of an item from them. Taps open screens on whichever navigation
 * controller is current.
 */
#include "CatalogueUI/MVCourseGroupTableViewCell.h"

#include "CatalogueUI/MVAllCourseGroupsController.h"
#include "CatalogueUI/MVCatalogueLayout.h"
#include "CatalogueUI/MVCourseGroupCollectionViewCell.h"
#include "CatalogueUI/MVCourseGroupDetailController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "RoutingUI/MVRouteScreens.h"

#include "Interface/Skin/QBSkin.h"
#include "platform/SharedFrom.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

bool groupRowOnPad() {
    return ui::Screen::main().isPad();
}

// The cell has no navigation controller of its own, so the screen goes onto that of the view
// controller now showing. If there is none, the call does nothing.
void pushOnCurrentNavigation(const std::shared_ptr<ui::ViewController>& screen) {
    auto current = MVRouteScreens::currentViewController();
    auto navigation = current ? current->navigationController() : nullptr;
    if (!navigation || !screen)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

} // namespace

std::shared_ptr<MVCourseGroupTableViewCell> MVCourseGroupTableViewCell::cell() {
    // The shared pointer has to exist before build runs, because build calls sharedFrom(this) to
    // make the cell its own collection's data source and delegate.
    auto cell = std::make_shared<MVCourseGroupTableViewCell>();
    cell->build();
    return cell;
}

void MVCourseGroupTableViewCell::build() {
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    // Taps are meant for the single tiles, so the row as a whole does not light up.
    setEnableHighlighted(false);
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    // Untitled size, to match cellForItemAtIndexPath, which fills the tiles with the title hidden.
    // It is set once here and not again when the row is reused.
    layout->setItemSize(MVCourseGroupCollectionViewCell::cellSizeWithoutTitle());
    layout->setSectionInset({6, MVCatalogueLayout::kTileSpacing, 6, MVCatalogueLayout::kTileSpacing});
    layout->setMinimumLineSpacing(MVCatalogueLayout::kTileSpacing);
    layout->setMinimumInteritemSpacing(0);
    courseGroupCollectionView_ = ui::View::create<MVCourseGroupCollectionView>(layout);
    courseGroupCollectionView_->setBackgroundColor(ui::Color::whiteColor());
    // The row is made tall enough for its tiles through cellHeight, so dragging is left to the
    // surrounding table.
    courseGroupCollectionView_->setScrollEnabled(false);
    courseGroupCollectionView_->registerNibForCellWithReuseIdentifier(
        [] { return MVCourseGroupCollectionViewCell::cell(); }, MVCourseGroupCollectionViewCell::kClassName);
    auto self = std::static_pointer_cast<MVCourseGroupTableViewCell>(sharedFrom(this));
    courseGroupCollectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    courseGroupCollectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    contentView()->addSubview(courseGroupCollectionView_);
}

void MVCourseGroupTableViewCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    courseGroupCollectionView_->setFrame(contentView()->bounds());
}

void MVCourseGroupTableViewCell::setCellWithIndexPath(ui::IndexPath indexPath,
                                                      const std::vector<std::shared_ptr<MVCourseGroupModel>>& groups,
                                                      bool showMore) {
    // Keeps the table position of this row on the collection view, next to the tiles it belongs
    // to.
    courseGroupCollectionView_->indexPath = indexPath;
    // A reused row stops where it is.
    courseGroupCollectionView_->setContentOffset(courseGroupCollectionView_->contentOffset(), false);
    courseGroups_ = groups;
    // The tile count depends on the number of groups, the wish for a more-tile and the device, so
    // itemsCount_ may differ from courseGroups_.size().
    const auto items = MVCatalogueLayout::groupRowItems(static_cast<long>(groups.size()), showMore, groupRowOnPad());
    itemsCount_ = items.itemsCount;
    // Taken from the layout's answer and not from the argument, so it agrees with the count above.
    showMore_ = items.showMore;
    // Has to follow the assignment of itemsCount_, from which cellHeight works out the height; set
    // earlier, a reused row would keep the height of its former groups.
    setCellHeight(cellHeight());
    // Comes last, because the reload makes the collection ask for counts and tiles from the fields
    // set above.
    courseGroupCollectionView_->reloadData();
}

double MVCourseGroupTableViewCell::cellHeight() const {
    return MVCatalogueLayout::groupRowHeight(itemsCount_, ui::Screen::main().size().width, groupRowOnPad());
}

long MVCourseGroupTableViewCell::numberOfItemsInSection(ui::CollectionView&, long) {
    return itemsCount_;
}

std::shared_ptr<ui::CollectionViewCell> MVCourseGroupTableViewCell::cellForItemAtIndexPath(ui::CollectionView& view,
                                                                                           ui::IndexPath indexPath) {
    auto cell = view.dequeueReusableCellWithReuseIdentifier(MVCourseGroupCollectionViewCell::kClassName, indexPath);
    auto tile = std::dynamic_pointer_cast<MVCourseGroupCollectionViewCell>(cell);
    if (!tile)
        return cell;
    // The more-tile takes the last place and is tested first. With itemsCount_ 4, items 0 to 2
    // show groups and item 3 shows the more picture, even if courseGroups_ has an entry at index
    // 3.
    if (showMore_ && indexPath.item() == itemsCount_ - 1) {
        tile->setCellWithImage(QBSkin::sharedManager()->imageForKey(
            MVAppConfigManager::isChineseLanguage() ? "icon_course_groups_more_cn" : "icon_course_groups_more_en"));
    } else if (indexPath.item() >= 0 && static_cast<size_t>(indexPath.item()) < courseGroups_.size()) {
        tile->setCellWithCourseGroup(courseGroups_[static_cast<size_t>(indexPath.item())], true);
    }
    return cell;
}

// Uses the same test for the last item as cellForItemAtIndexPath, so a tap always does what the
// tile shows. A change to one has to be made in the other.
void MVCourseGroupTableViewCell::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    if (showMore_ && indexPath.item() == itemsCount_ - 1) {
        pushOnCurrentNavigation(std::make_shared<MVAllCourseGroupsController>());
        MVAnalyticsHelper::studentEvent("s_course_tab_page", std::string("s_tag_点击更多专题"));
        return;
    }
    // itemsCount_ comes from the layout, so the index is checked against the groups themselves
    // before it is used.
    if (indexPath.item() < 0 || static_cast<size_t>(indexPath.item()) >= courseGroups_.size())
        return;
    const auto& group = courseGroups_[static_cast<size_t>(indexPath.item())];
    if (!group)
        return;
    // A group without a type becomes an empty string; the detail screen still opens and the event
    // text then ends after its fixed part.
    const auto groupType = group->groupType.value_or("");
    pushOnCurrentNavigation(std::make_shared<MVCourseGroupDetailController>(groupType));
    MVAnalyticsHelper::studentEvent("s_course_group_action", "s_tag_点击专题" + groupType);
}
