/*
 * Runs the tag filter screen: a grid with one section per tag group above a confirm button. A tap
 * goes through chooseLabelAtIndexPath, which changes the selection map and reloads the grid, and
 * the cells then read that map back through isLabelSelectedAtIndexPath. Both sides key the map by
 * the section's group name, so the two must stay in step. Confirming hands the map to the
 * delegate, which is held weakly.
 */
#include "Discovery/MVHomeFilterTeacherController.h"

#include "Discovery/MVLabelCell.h"
#include "Discovery/MVLabelHeadView.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/CollectionView.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

using platform::localized;

} // namespace

// A null list is replaced by a newly created one, because the methods below dereference
// teacherLabelList_ without checking it. The selection is moved into the screen's own member, so
// later taps do not reach the caller's map. The delegate is stored as a weak pointer, so this
// screen does not keep its host alive.
MVHomeFilterTeacherController::MVHomeFilterTeacherController(
    std::shared_ptr<MVTeacherLabelListModel> teacherLabelList, MVSelectedLabels selectedLabels,
    const std::shared_ptr<MVHomeFilterTeacherControllerDelegate>& delegate)
    : teacherLabelList_(teacherLabelList ? std::move(teacherLabelList) : MVTeacherLabelListModel::create()),
      selectedLabels_(std::move(selectedLabels)), delegate_(delegate) {}

// Rounds the outer columns down and gives the middle one, where index % 3 is 1, the remainder, so
// three chips fill the row exactly. At a width of 320 the row is 290: the outer chips get 96 and
// the middle one 98.
double MVHomeFilterTeacherController::chipWidthForScreenWidth(double screenWidth, long index) {
    const double row = screenWidth - 2 * kSideInset;
    const double width = std::floor(row / 3);
    return index % 3 == 1 ? row - 2 * width : width;
}

void MVHomeFilterTeacherController::viewDidLoad() {
    MVCustomCollectionViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("老师筛选"));
    auto root = view();
    const auto bounds = root->bounds();

    bnOk_ =
        ui::View::create<ui::Button>(ui::Rect{0, bounds.size.height - kButtonHeight, bounds.size.width, kButtonHeight});
    // The flexible top margin keeps the button on the bottom edge when the root view changes
    // height.
    bnOk_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    auto skin = QBSkin::sharedManager();
    bnOk_->setBackgroundImage(skin->imageForKey("color_00bf2a"), ui::ControlStateNormal);
    bnOk_->setBackgroundImage(skin->imageForKey("color_00ac25"), ui::ControlStateHighlighted);
    bnOk_->setTitle(localized("筛选老师"), ui::ControlStateNormal);
    bnOk_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnOk_->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(17));
    // The controller owns the button and the button owns this action, so a strong capture would
    // form a cycle and neither would be freed.
    std::weak_ptr<MVHomeFilterTeacherController> weak = sharedFrom(this);
    bnOk_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onOk();
        },
        ui::ControlEventTouchUpInside);
    root->addSubview(bnOk_);

    const auto& grid = collectionView();
    // The bottom inset equals the button's height, so the last row of chips can scroll clear of
    // the button lying over the grid.
    const ui::EdgeInsets inset{kTopInset, 0, kButtonHeight, 0};
    grid->setContentInset(inset);
    grid->setScrollIndicatorInsets(inset);
    grid->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    grid->setBackgroundColor(ui::Color::whiteColor());
    // The names registered here must match those used for dequeuing in cellForItemAtIndexPath and
    // viewForSupplementaryElementOfKind.
    grid->registerNibForCellWithReuseIdentifier([] { return MVLabelCell::cell(); }, MVLabelCell::kClassName);
    grid->registerNibForSupplementaryViewOfKind([] { return MVLabelHeadView::view(); },
                                                ui::kCollectionElementKindSectionHeader, MVLabelHeadView::kClassName);
}

// Does nothing once the delegate is gone. The delegate gets a reference to this screen's own map,
// so it must copy the map to keep it after the screen is destroyed.
void MVHomeFilterTeacherController::onOk() {
    if (auto delegate = delegate_.lock())
        delegate->okPressedWithSelectedLabels(*this, selectedLabels_);
}

// Gives null for a section or item outside the groups, which lets the callers treat a stale index
// path as no label.
std::shared_ptr<MVUserLabelModel> MVHomeFilterTeacherController::labelAtIndexPath(ui::IndexPath indexPath) const {
    const auto& groups = teacherLabelList_->groups;
    if (indexPath.section < 0 || static_cast<size_t>(indexPath.section) >= groups.size())
        return nullptr;
    const auto& group = groups[indexPath.section];
    if (indexPath.item() < 0 || static_cast<size_t>(indexPath.item()) >= group.size())
        return nullptr;
    return group[indexPath.item()];
}

// A tap sets a choice and does not toggle it: tapping the chosen chip again leaves it chosen.
// Assigning by group name overwrites the earlier id, which keeps the group to one choice.
void MVHomeFilterTeacherController::chooseLabelAtIndexPath(ui::IndexPath indexPath) {
    auto label = labelAtIndexPath(indexPath);
    if (!label)
        return;
    const std::string group = teacherLabelList_->labelGroupNameWithIndex(indexPath.section);
    // A label with id "7" stores "7" under its group. A label without an id removes the group's
    // entry, and that absence is what marks it as chosen.
    if (label->labelID)
        selectedLabels_[group] = *label->labelID;
    else
        selectedLabels_.erase(group);
    // Two chips can change at once, the old choice and the new one, so the whole grid is redrawn.
    // The check allows a choice to be made while there is no grid.
    if (collectionView())
        collectionView()->reloadData();
}

bool MVHomeFilterTeacherController::isLabelSelectedAtIndexPath(ui::IndexPath indexPath) const {
    auto label = labelAtIndexPath(indexPath);
    if (!label)
        return false;
    // The section's name, the same key a choice is stored under.
    auto entry = selectedLabels_.find(teacherLabelList_->labelGroupNameWithIndex(indexPath.section));
    // With no entry for the group, the chip without an id is the chosen one.
    if (entry == selectedLabels_.end())
        return !label->labelID.has_value();
    // An empty optional does not equal any string, so the chip without an id goes off as soon as
    // the group has an entry.
    return label->labelID == entry->second;
}

long MVHomeFilterTeacherController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return static_cast<long>(teacherLabelList_->groups.size());
}

long MVHomeFilterTeacherController::numberOfItemsInSection(ui::CollectionView&, long section) {
    const auto& groups = teacherLabelList_->groups;
    if (section < 0 || static_cast<size_t>(section) >= groups.size())
        return 0;
    return static_cast<long>(groups[section].size());
}

std::shared_ptr<ui::CollectionViewCell>
MVHomeFilterTeacherController::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MVLabelCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(MVLabelCell::kClassName, indexPath));
    if (!cell)
        return cell;
    // The border depends on the chip's place and on the section's total, so both are passed again
    // whenever a cell is reused.
    cell->setBorderWithCurrentIndex(indexPath.item(), numberOfItemsInSection(collectionView, indexPath.section));
    auto label = labelAtIndexPath(indexPath);
    if (cell->textLabel())
        cell->textLabel()->setText(label ? label->name.value_or("") : "");
    // Set for both outcomes, since a reused cell may still show the state of its previous chip.
    cell->setIsSelected(isLabelSelectedAtIndexPath(indexPath));
    return cell;
}

std::shared_ptr<ui::CollectionReusableView>
MVHomeFilterTeacherController::viewForSupplementaryElementOfKind(ui::CollectionView& collectionView,
                                                                 const std::string& kind, ui::IndexPath indexPath) {
    if (kind != ui::kCollectionElementKindSectionHeader)
        return nullptr;
    auto head = std::dynamic_pointer_cast<MVLabelHeadView>(
        collectionView.dequeueReusableSupplementaryViewOfKind(kind, MVLabelHeadView::kClassName, indexPath));
    if (head && head->textLabel())
        head->textLabel()->setText(teacherLabelList_->labelGroupNameWithIndex(indexPath.section));
    return head;
}

void MVHomeFilterTeacherController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    chooseLabelAtIndexPath(indexPath);
}

// The width comes from the screen, not from the grid, so the columns fit only while the grid spans
// the full screen width.
std::optional<ui::Size> MVHomeFilterTeacherController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                              ui::CollectionViewLayout&,
                                                                              ui::IndexPath indexPath) {
    return ui::Size{chipWidthForScreenWidth(ui::Screen::main().size().width, indexPath.item()), kChipHeight};
}

std::optional<ui::EdgeInsets> MVHomeFilterTeacherController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&, long) {
    return ui::EdgeInsets{0, kSideInset, kSideInset, kSideInset};
}

std::optional<double> MVHomeFilterTeacherController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                         ui::CollectionViewLayout&,
                                                                                         long) {
    return 10.0;
}

// Has to stay zero: three chips and the two side insets already use the whole width, as in 96 + 98
// + 96 + 30 = 320, and a gap would push the third chip onto the next line.
std::optional<double> MVHomeFilterTeacherController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                              ui::CollectionViewLayout&,
                                                                                              long) {
    return 0.0;
}

std::optional<ui::Size> MVHomeFilterTeacherController::referenceSizeForHeaderInSection(ui::CollectionView&,
                                                                                       ui::CollectionViewLayout&,
                                                                                       long section) {
    return ui::Size{ui::Screen::main().size().width, section == 0 ? 45.0 : 35.0};
}
