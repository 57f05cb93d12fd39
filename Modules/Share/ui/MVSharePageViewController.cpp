/*
 * Shows share targets as a grid under a header picked by the view model. viewDidLoad sets up the
 * bar and layout and registers the header and cell under the names by which they are dequeued
 * later. The screen stores no items: counts, images, titles and taps go by row to a delegate it
 * holds weakly. The dismiss button, a dismissal noticed in viewDidDisappear and the destructor all
 * lead to left(), which tells the delegate once.
 */
#include "ShareUI/MVSharePageViewController.h"

#include "ShareUI/MVShareCell.h"
#include "ShareUI/MVShareCheckInReusableView.h"
#include "ShareUI/MVShareDefaultReusableView.h"
#include "ShareUI/MVShareLiveReusableView.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

using Bar = UIViewControllerCustomNavigationBar;

// The name must equal a view's kClassName; one that matches neither check gives the default
// header.
std::shared_ptr<MVShareReusableView> headerOfClass(const std::string& name) {
    if (name == MVShareCheckInReusableView::kClassName)
        return std::make_shared<MVShareCheckInReusableView>();
    if (name == MVShareLiveReusableView::kClassName)
        return std::make_shared<MVShareLiveReusableView>();
    return std::make_shared<MVShareDefaultReusableView>();
}

} // namespace

MVSharePageViewController::MVSharePageViewController(const std::shared_ptr<MVSharePageViewControllerDelegate>& delegate,
                                                     std::shared_ptr<MVShareReusableViewModel> reusableViewModel)
    : delegate_(delegate), reusableViewModel_(std::move(reusableViewModel)) {}

MVSharePageViewController::~MVSharePageViewController() {
    // Gone without a dismissal (its screens replaced after an account change): the share ends all the same.
    left();
}

// The flag is set before the delegate is called, so a call arriving during or after it returns at
// once. After the dismiss button, for instance, viewDidDisappear and the destructor add no second
// notice.
void MVSharePageViewController::left() {
    if (left_)
        return;
    left_ = true;
    if (auto delegate = delegate_.lock())
        delegate->dismissShareViewController(*this);
}

// Scales a 50 by 75 cell from a 320 wide screen and rounds up. The height uses the unrounded
// width: at 375 the width is 58.59, giving 59 by 88, where starting from 59 would give 89.
ui::Size MVSharePageViewController::itemSizeForScreenWidth(double width) {
    MV_CHECK_MAIN_LOOP();
    const double w = width * 50 / 320;
    return {std::ceil(w), std::ceil(w * 75 / 50)};
}

void MVSharePageViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewDidLoad();
    auto item = Bar::qb_navigationItem(*this);
    item->setTitle(reusableViewModel_ ? platform::localized(reusableViewModel_->title()) : std::string());
    // The bar button gets a weak reference; a strong one would let the screen's own button keep
    // the screen alive.
    auto weak = weakFrom(this);
    Bar::setLeftBarButtonItemWithImage(*this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
                                       platform::weakCall(weak, &MVSharePageViewController::dismissSelf));

    auto& grid = *collectionView();
    grid.setBackgroundColor(ui::Color::whiteColor());
    // With any other kind of layout the sizes and spacing are left as they are.
    if (auto flow = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid.collectionViewLayout())) {
        flow->setItemSize(itemSizeForScreenWidth(ui::Screen::main().size().width));
        flow->setSectionInset({0, kSideInset, kBottomInset, kSideInset});
        flow->setMinimumLineSpacing(kLineSpacing);
        flow->setMinimumInteritemSpacing(kItemSpacing);
    }
    if (reusableViewModel_) {
        // One name both selects the header class and serves as its reuse identifier. The lambda
        // copies it because headers are made later, and viewForSupplementaryElementOfKind must ask
        // for the same name.
        const std::string name = reusableViewModel_->reusableViewClass();
        grid.registerNibForSupplementaryViewOfKind([name] { return headerOfClass(name); },
                                                   ui::kCollectionElementKindSectionHeader, name);
    }
    grid.registerNibForCellWithReuseIdentifier([] { return std::make_shared<MVShareCell>(); }, MVShareCell::kClassName);
}

void MVSharePageViewController::viewDidDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewDidDisappear(animated);
    // Dismissed by anything but its own button (the back key): a screen presented over it leaves it in place.
    auto navigation = navigationController();
    // Either the page or the navigation controller around it may be the one dismissed, so both are
    // checked.
    if (isBeingDismissed() || (navigation && navigation->isBeingDismissed()))
        left();
}

void MVSharePageViewController::dismissSelf() {
    MV_CHECK_MAIN_LOOP();
    // The controller leaves its live list here; the screen holds itself until the dismissal is over.
    auto keep = sharedFrom(this);
    left();
    MVCustomCollectionViewController::dismissSelf();
}

long MVSharePageViewController::numberOfItemsInSection(ui::CollectionView&, long) {
    MV_CHECK_MAIN_LOOP();
    auto delegate = delegate_.lock();
    // Once the share has gone the grid is simply empty.
    return delegate ? delegate->numberOfItemsInShareViewController(*this) : 0;
}

std::shared_ptr<ui::CollectionViewCell> MVSharePageViewController::cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                                          ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::dynamic_pointer_cast<MVShareCell>(
        grid.dequeueReusableCellWithReuseIdentifier(MVShareCell::kClassName, indexPath));
    if (!cell)
        cell = std::make_shared<MVShareCell>();
    // Cells are reused, so without a delegate the old image and title are cleared explicitly.
    if (auto delegate = delegate_.lock())
        cell->setCellWithImage(delegate->shareViewControllerImageForItemAtIndex(*this, indexPath.row),
                               delegate->shareViewControllerHighlightedImageForItemAtIndex(*this, indexPath.row),
                               delegate->shareViewControllerTitleForItemAtIndex(*this, indexPath.row));
    else
        cell->setCellWithImage(nullptr, nullptr, std::nullopt);
    return cell;
}

std::shared_ptr<ui::CollectionReusableView>
MVSharePageViewController::viewForSupplementaryElementOfKind(ui::CollectionView& grid, const std::string& kind,
                                                             ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // No model means no header view, which agrees with the zero size given by
    // referenceSizeForHeaderInSection.
    if (kind != ui::kCollectionElementKindSectionHeader || !reusableViewModel_)
        return nullptr;
    auto header = std::dynamic_pointer_cast<MVShareReusableView>(
        grid.dequeueReusableSupplementaryViewOfKind(kind, reusableViewModel_->reusableViewClass(), indexPath));
    if (header)
        header->setViewWithReusableViewModel(*reusableViewModel_);
    return header;
}

std::optional<ui::Size> MVSharePageViewController::referenceSizeForHeaderInSection(ui::CollectionView&,
                                                                                   ui::CollectionViewLayout&, long) {
    MV_CHECK_MAIN_LOOP();
    return reusableViewModel_ ? reusableViewModel_->viewSize() : ui::Size{};
}

void MVSharePageViewController::didSelectItemAtIndexPath(ui::CollectionView& grid, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Deselected first, so the cell does not stay marked under whatever the choice opens and can
    // be tapped again.
    grid.deselectItemAtIndexPath(indexPath, true);
    if (auto delegate = delegate_.lock())
        delegate->shareViewControllerDidSelectItemAtIndex(*this, indexPath.row);
}
