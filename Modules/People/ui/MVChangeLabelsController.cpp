/*
 * Runs a six-row table in which even rows are headers and rows 1, 3 and 5 hold tags; the row of a
 * tapped cell decides what the tap does. Two independent requests fill the lists and the main tag,
 * and their replies may come in either order. A tap edits the lists in memory, reloads the table
 * and then sends the request, whose failure callback rebuilds the old state from values it
 * captured. An added or removed tag goes through firstLabels_ and userLabels_ together. Callbacks
 * hold the controller weakly, so a late reply to a closed page does nothing.
 */
#include "PeopleUI/MVChangeLabelsController.h"

#include "People/MVFailureText.h"
#include "People/MVLabelRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

using platform::localized;

// A null on either side matches nothing, not even another null, so the helpers below neither find
// nor erase null entries.
bool isSameLabel(const std::shared_ptr<MVUserLabelModel>& a, const std::shared_ptr<MVUserLabelModel>& b) {
    return a && b && a->isEqual(*b);
}

using Labels = MVChangeLabelsController::Labels;

std::optional<size_t> positionOf(const Labels& labels, const std::shared_ptr<MVUserLabelModel>& label) {
    auto it = std::find_if(labels.begin(), labels.end(), [&](const auto& each) { return isSameLabel(each, label); });
    if (it == labels.end())
        return std::nullopt;
    return static_cast<size_t>(it - labels.begin());
}

void removeEvery(Labels& labels, const std::shared_ptr<MVUserLabelModel>& label) {
    std::erase_if(labels, [&](const auto& each) { return isSameLabel(each, label); });
}

// Puts a tag back during an undo. The list may have changed while the request ran, so the position
// is capped at the current size: position 4 in a list now holding 2 tags appends at 2. No position
// means the tag was not in that list, and nothing is inserted.
void insertAt(Labels& labels, std::optional<size_t> position, const std::shared_ptr<MVUserLabelModel>& label) {
    if (!position)
        return;
    labels.insert(labels.begin() + static_cast<long>(std::min(*position, labels.size())), label);
}

} // namespace

MVChangeLabelsController::MVChangeLabelsController() = default;

namespace {

// Shared by tipCell and tipHeight, so the cell that is measured has the same text and gaps as the
// one on show.
void fillTip(MVHeaderContentTableViewCell& tip) {
    tip.contentLabel()->setTextAlignment(ui::TextAlignment::Left);
    tip.contentLabel()->setText(localized(MVChangeLabelsController::kEmptyTipText));
    if (tip.contentLabelTopGapCt())
        tip.contentLabelTopGapCt()->setConstant(15);
    if (tip.contentLabelBottomGapCt())
        tip.contentLabelBottomGapCt()->setConstant(15);
}

constexpr const char* kHeaderIdentifier = "MVHeaderTableViewCell";
constexpr const char* kTipIdentifier = "MVHeaderContentTableViewCell";

} // namespace

std::shared_ptr<ui::TableViewCell> MVChangeLabelsController::tipCell(ui::TableView& tableView) {
    auto tip = std::dynamic_pointer_cast<MVHeaderContentTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(kTipIdentifier));
    if (tip)
        fillTip(*tip);
    return tip;
}

double MVChangeLabelsController::tipHeight() {
    auto tip = MVHeaderContentTableViewCell::cell();
    fillTip(*tip);
    tip->heightToFit();
    return tip->cellHeight();
}

std::shared_ptr<MVMyLabelsCell> MVChangeLabelsController::labelsCellAtRow(long row) const {
    return tableView() ? std::dynamic_pointer_cast<MVMyLabelsCell>(
                             tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)))
                       : nullptr;
}

void MVChangeLabelsController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("标签"));
    const auto& table = tableView();
    table->setContentInset({kTopInset, 0, 15, 0});
    table->setScrollIndicatorInsets({kTopInset, 0, 15, 0});

    table->registerNibForCellReuseIdentifier([] { return MVMyLabelsCell::cell(); }, MVMyLabelsCell::kReuseIdentifier);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); }, kHeaderIdentifier);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderContentTableViewCell::cell(); }, kTipIdentifier);
    load();
}

void MVChangeLabelsController::load() {
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_页面进入");
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    auto failure = [weak](const QBError& error) {
        if (auto self = weak.lock())
            self->loadFailed(error.errMessage.value_or(""));
    };
    MVLabelRequest::getLabelsWithSuccess(
        [weak](Labels all, Labels own, Labels recommended) {
            auto self = weak.lock();
            if (!self)
                return;
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            self->firstLabels_ = std::move(all);
            self->userLabels_ = std::move(own);
            self->recommendLabels_ = std::move(recommended);
            self->reload();
        },
        failure);
    MVLabelRequest::getFirstLabelsuccess(
        [weak](std::shared_ptr<MVUserLabelModel> label) {
            auto self = weak.lock();
            if (!self)
                return;
            // If this reply comes before the lists, row 1 has no tags yet and shows the tip;
            // firstLabel_ is kept, and the full reload after the lists arrive hands it to the
            // cell.
            self->firstLabel_ = std::move(label);
            self->tableView()->reloadRowsAtIndexPaths({ui::IndexPath::forRow(1, 0)}, ui::TableViewRowAnimation::None);
        },
        failure);
}

void MVChangeLabelsController::loadFailed(const std::string& message) {
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    QBToast::showText(failureText(message));
}

void MVChangeLabelsController::reload() {
    tableView()->reloadData();
}

long MVChangeLabelsController::numberOfRowsInSection(ui::TableView&, long) {
    return kRows;
}

std::shared_ptr<ui::TableViewCell> MVChangeLabelsController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
    // Row / 2 picks the title: rows 0, 2 and 4 give 0, 1 and 2. The limit is passed with each
    // title, though of these three only the second has a placeholder for it.
    if (indexPath.row % 2 == 0) {
        static const char* const titles[] = {"选择主标签(单选)", "我的标签(最多%@个)", "推荐标签"};
        auto header = std::dynamic_pointer_cast<MVHeaderTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(kHeaderIdentifier));
        if (!header)
            return nullptr;
        header->titleLabel()->setText(platform::fillPlaceholders(
            localized(titles[std::clamp<long>(indexPath.row / 2, 0, 2)]), {std::to_string(kMaxLabels)}));
        return header;
    }
    const Labels& labels = indexPath.row == 1 ? firstLabels_ : indexPath.row == 3 ? userLabels_ : recommendLabels_;
    // The recommended row keeps its tag cell even when empty; the other two fall back to the tip.
    // heightForRowAtIndexPath makes the same choice and must change together with this one, or a
    // row would get the height of the other kind of cell.
    if (labels.empty() && indexPath.row != 5)
        return tipCell(tableView);
    auto cell = std::dynamic_pointer_cast<MVMyLabelsCell>(
        tableView.dequeueReusableCellWithIdentifier(MVMyLabelsCell::kReuseIdentifier));
    if (!cell)
        return nullptr;
    auto self = sharedFrom(this);
    if (indexPath.row == 1) {
        // The main tag, once known, goes in as the disabled list. Row 5 passes the own tags in the
        // same place, so there the tags already held are the ones set apart.
        Labels disabled;
        if (firstLabel_)
            disabled.push_back(firstLabel_);
        cell->setCellWithLabels(firstLabels_, disabled, false, self);
    } else if (indexPath.row == 3) {
        cell->setCellWithLabels(userLabels_, {}, true, self);
    } else {
        cell->setCellWithLabels(recommendLabels_, userLabels_, false, self);
    }
    return cell;
}

std::optional<double> MVChangeLabelsController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    switch (indexPath.row) {
    case 0:
    case 2:
    case 4:
        return kHeaderHeight;
    case 1:
        return firstLabels_.empty() ? tipHeight() : MVMyLabelsCell::cellHeightWithLabels(firstLabels_);
    case 3:
        return userLabels_.empty() ? tipHeight() : MVMyLabelsCell::cellHeightWithLabels(userLabels_);
    default:
        return MVMyLabelsCell::cellHeightWithLabels(recommendLabels_);
    }
}

// The three tag rows all report here, and the cell's current row tells them apart. A cell that has
// no index path in the table is ignored.
void MVChangeLabelsController::labelClickedAtCell(MVMyLabelsCell& cell,
                                                  const std::shared_ptr<MVUserLabelModel>& userLabel) {
    if (!userLabel || !tableView())
        return;
    const auto indexPath = tableView()->indexPathForCell(cell);
    if (!indexPath)
        return;
    if (indexPath->row == 1)
        chooseFirstLabel(userLabel);
    else if (indexPath->row == 3)
        removeLabel(userLabel);
    else if (indexPath->row == 5)
        addLabel(userLabel);
}

// Takes a label only if it is among firstLabels_. The earlier main tag, which may be null, is
// captured before the switch so that a refusal can restore it. On success there is nothing left to
// do, hence the empty callback.
void MVChangeLabelsController::chooseFirstLabel(const std::shared_ptr<MVUserLabelModel>& label) {
    if (!positionOf(firstLabels_, label))
        return;
    auto previous = firstLabel_;
    firstLabel_ = label;
    reload();
    auto weak = weakFrom(this);
    MVLabelRequest::setFirstLabelWithLabelId(label->labelID.value_or(""), {}, [weak, previous](const QBError& error) {
        auto self = weak.lock();
        if (!self)
            return;
        QBToast::showText(failureText(error.errMessage.value_or("")));
        self->firstLabel_ = previous;
        self->reload();
    });
}

void MVChangeLabelsController::removeLabel(const std::shared_ptr<MVUserLabelModel>& label) {
    // Both positions are read before anything is erased, as the undo needs them. With own tags A,
    // B, C, removing B notes position 1, and a refusal gives A, B, C again, not A, C, B.
    const auto userPosition = positionOf(userLabels_, label);
    if (!userPosition)
        return;
    const auto firstPosition = positionOf(firstLabels_, label);
    // The tag as the lists held it: the one put back is the one that was there.
    auto held = userLabels_[*userPosition];
    // Null when the tag is not in firstLabels_; insertAt then gets no position either, so the null
    // never enters the list.
    auto heldFirst = firstPosition ? firstLabels_[*firstPosition] : nullptr;
    removeEvery(firstLabels_, label);
    removeEvery(userLabels_, label);
    reload();
    auto weak = weakFrom(this);
    MVLabelRequest::removeLabelWithLabelId(label->labelID.value_or(""), {},
                                           [weak, held, heldFirst, userPosition, firstPosition](const QBError& error) {
                                               auto self = weak.lock();
                                               if (!self)
                                                   return;
                                               QBToast::showText(failureText(error.errMessage.value_or("")));
                                               insertAt(self->firstLabels_, firstPosition, heldFirst);
                                               insertAt(self->userLabels_, userPosition, held);
                                               self->reload();
                                           });
}

// The event is sent before the checks, so refused taps count too. The limit is tested before the
// duplicate, so with five own tags even a tag already held brings the limit message; below five, a
// duplicate is dropped silently.
void MVChangeLabelsController::addLabel(const std::shared_ptr<MVUserLabelModel>& label) {
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_添加标签");
    if (userLabels_.size() >= kMaxLabels) {
        QBToast::showText(localized("最多只能添加5个标签"));
        return;
    }
    if (positionOf(userLabels_, label))
        return;
    // chooseFirstLabel accepts only tags in firstLabels_, so the new tag joins both lists and can
    // be made the main one at once.
    firstLabels_.push_back(label);
    userLabels_.push_back(label);
    reload();
    auto weak = weakFrom(this);
    MVLabelRequest::addLabelWithLabelId(label->labelID.value_or(""), {}, [weak, label](const QBError& error) {
        auto self = weak.lock();
        if (!self)
            return;
        QBToast::showText(failureText(error.errMessage.value_or("")));
        // The tag was appended, so this undo needs no position: erasing by equality works even if
        // the lists have changed since.
        removeEvery(self->userLabels_, label);
        removeEvery(self->firstLabels_, label);
        self->reload();
    });
}
