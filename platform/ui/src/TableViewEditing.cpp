/*
 * Runs the table's edit mode and the swipe that uncovers buttons behind a row. At most one row is
 * open, and swipedRow_, swipeOffset_, the buttons and their actions describe it together. A
 * leftward pan is let through by gestureRecognizerShouldBegin, handleSwipe then builds the buttons
 * and slides the cell, and the release opens or closes the row. A tap on a button closes the row
 * before a row action's handler or the data source's delete is called. hideSwipeActions must come
 * before new buttons are built, as building appends to a list that hiding empties.
 */
#include "ui/TableView.h"

#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The platform's swipe button colours.
const Color kDestructiveColor = Color::fromHex(0xFF3B30);
const Color kNormalColor = Color::fromHex(0xC7C7CC);
constexpr double kSwipeTitleFontSize = 15;
// A release faster than this (points per second) opens or closes whatever the distance.
constexpr double kSwipeFlickVelocity = 300;

} // namespace

// Closes an open row whichever way the mode goes; while editing_ is set, canSwipeRow lets no other
// row open.
void TableView::setEditing(bool editing, bool /*animated*/) {
    editing_ = editing;
    hideSwipeActions();
}

std::string TableView::deleteConfirmationTitleForRowAtIndexPath(IndexPath indexPath) {
    if (auto source = dataSource_.lock())
        if (auto title = source->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, indexPath))
            return *title;
    return kDeleteConfirmationTitle;
}

std::optional<std::vector<TableViewRowActionRef>> TableView::editActionsForRowAtIndexPath(IndexPath indexPath) {
    if (auto delegate = delegate_.lock())
        return delegate->editActionsForRowAtIndexPath(*this, indexPath);
    return std::nullopt;
}

// True means the delete was handed to the data source. Nothing here takes the row out of the
// table, so that is left to the data source.
bool TableView::commitDeleteAtIndexPath(IndexPath indexPath) {
    if (!isValid(indexPath))
        return false;
    auto source = dataSource_.lock();
    if (!source || !source->canEditRowAtIndexPath(*this, indexPath))
        return false;
    source->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, indexPath);
    return true;
}

// Works without a data source, unlike commitDeleteAtIndexPath; one that is present can still
// refuse the row. An action with no handler also counts as performed.
bool TableView::performEditActionAtIndexPath(IndexPath indexPath, size_t actionIndex) {
    if (!isValid(indexPath))
        return false;
    if (auto source = dataSource_.lock(); source && !source->canEditRowAtIndexPath(*this, indexPath))
        return false;
    auto actions = editActionsForRowAtIndexPath(indexPath);
    if (!actions || actionIndex >= actions->size() || !(*actions)[actionIndex])
        return false;
    auto action = (*actions)[actionIndex];
    if (action->handler())
        action->handler()(*action, indexPath);
    return true;
}

// --- swipe ---

bool TableView::canSwipeRow(IndexPath indexPath) {
    if (editing_ || !isValid(indexPath))
        return false;
    auto source = dataSource_.lock();
    return source && source->canEditRowAtIndexPath(*this, indexPath);
}

bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    bool isSwipe = &recognizer == swipeRecognizer_.get();
    if (isSwipe || &recognizer == panGestureRecognizer().get()) {
        auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
        Point t = pan.translationInView(this);
        // A drag mostly to the left that starts on a row that may be edited is a swipe; the scroll leaves it
        // alone unless there is content to scroll sideways.
        bool swipe = false;
        if (t.x < 0 && std::abs(t.x) > std::abs(t.y)) {
            // Location less translation is where the finger went down: at x 200 after moving by
            // -12 it started at 212. The row under that point is meant, even if the finger has
            // drifted onto another.
            auto row = indexPathForRowAtPoint(pan.locationInView(this) - t);
            swipe = row && canSwipeRow(*row);
        }
        if (isSwipe)
            return swipe;
        if (swipe && contentSize().width <= bounds().width())
            return false;
    }
    return ScrollView::gestureRecognizerShouldBegin(recognizer);
}

void TableView::handleSwipe(GestureRecognizer& /*recognizer*/) {
    PanGestureRecognizer& pan = *swipeRecognizer_;
    switch (pan.state()) {
    case GestureRecognizerState::Began: {
        Point t = pan.translationInView(this);
        auto row = indexPathForRowAtPoint(pan.locationInView(this) - t);
        if (!row || !canSwipeRow(*row))
            return;
        // The finger is no longer a tap on the row.
        endTracking(true, std::nullopt);
        if (swipedRow_ != row) {
            hideSwipeActions();
            buildSwipeButtons(*row);
        }
        // Later moves count from this offset. With 150 points of buttons already open, a drag 40
        // to the right gives 150 - 40 = 110, and the clamp stops the cell at 0 and 150.
        swipeStartOffset_ = swipeOffset_;
        setSwipeOffset(std::clamp(swipeStartOffset_ - t.x, 0.0, swipeButtonsWidth()));
        break;
    }
    case GestureRecognizerState::Changed:
        // The row may have been closed during the drag, for example by a layout that no longer
        // shows it; the rest of the drag is then ignored.
        if (swipedRow_)
            setSwipeOffset(std::clamp(swipeStartOffset_ - pan.translationInView(this).x, 0.0, swipeButtonsWidth()));
        break;
    case GestureRecognizerState::Ended: {
        if (!swipedRow_)
            return;
        double velocity = pan.velocityInView(this).x;
        // Leftward speed is negative. With 150 points of buttons, a slow release at 80 opens
        // because 80 is at least 75, the same release at 400 to the right closes, and at -400 even
        // 10 points are enough to open.
        bool open = velocity < -kSwipeFlickVelocity  ? true
                    : velocity > kSwipeFlickVelocity ? false
                                                     : swipeOffset_ >= swipeButtonsWidth() / 2;
        if (open)
            setSwipeOffset(swipeButtonsWidth());
        else
            hideSwipeActions();
        break;
    }
    case GestureRecognizerState::Cancelled:
    case GestureRecognizerState::Failed:
        hideSwipeActions();
        break;
    default:
        break;
    }
}

bool TableView::showSwipeActionsForRowAtIndexPath(IndexPath indexPath) {
    if (!canSwipeRow(indexPath))
        return false;
    hideSwipeActions();
    buildSwipeButtons(indexPath);
    setSwipeOffset(swipeButtonsWidth());
    return true;
}

// The buttons sit behind the row's cell at its right edge, the first action rightmost; the cell moving left
// reveals them.
void TableView::buildSwipeButtons(IndexPath indexPath) {
    struct Item {
        std::string title;
        Color color;
    };
    std::vector<Item> items;
    swipeActions_.clear();
    if (auto actions = editActionsForRowAtIndexPath(indexPath); actions && !actions->empty()) {
        for (auto& action : *actions) {
            // Null actions are left out of both lists, so a button's index keeps matching its
            // place in swipeActions_.
            if (!action)
                continue;
            Color standard = action->style() == TableViewRowActionStyle::Normal ? kNormalColor : kDestructiveColor;
            items.push_back({action->title(), action->backgroundColor().value_or(standard)});
            swipeActions_.push_back(action);
        }
    }
    // swipeActions_ stays empty here, which is how commitSwipeButton knows that the button means
    // delete.
    if (items.empty())
        items.push_back({deleteConfirmationTitleForRowAtIndexPath(indexPath), kDestructiveColor});

    Rect row = rectForRowAtIndexPath(indexPath);
    swipedRow_ = indexPath;
    swipeOffset_ = 0;
    swipeActionsView_ = std::make_shared<View>(row);
    swipeActionsView_->setClipsToBounds(true);
    Font font = Font::systemFontOfSize(kSwipeTitleFontSize);
    double x = row.width();
    // The table owns the buttons and the buttons own this closure, so a strong pointer here would
    // keep the table alive in a cycle.
    std::weak_ptr<View> weakTable = weak_from_this();
    for (size_t i = 0; i < items.size(); ++i) {
        auto button = Button::buttonWithType(ButtonType::Custom);
        button->setTitle(items[i].title, ControlStateNormal);
        button->setTitleColor(Color::whiteColor(), ControlStateNormal);
        button->titleLabel()->setFont(font);
        button->setBackgroundColor(items[i].color);
        double width = std::ceil(sizeOfText(items[i].title, font).width) + 2 * kSwipeButtonPadding;
        // Buttons are placed from the right edge inwards: in a row 320 wide, widths of 80 and 100
        // give x 240 and then 140.
        x -= width;
        button->setFrame({x, 0, width, row.height()});
        button->addAction(
            [weakTable, i](Control&, const Event*) {
                if (auto table = std::static_pointer_cast<TableView>(weakTable.lock()))
                    table->commitSwipeButton(i);
            },
            ControlEventTouchUpInside);
        swipeActionsView_->addSubview(button);
        swipeButtons_.push_back(button);
    }
    if (auto cell = cellForRowAtIndexPath(indexPath); cell && cell->superview().get() == this)
        insertSubviewBelow(swipeActionsView_, cell);
    else
        addSubview(swipeActionsView_);
}

double TableView::swipeButtonsWidth() const {
    double width = 0;
    for (auto& button : swipeButtons_)
        width += button->frame().width();
    return width;
}

void TableView::setSwipeOffset(double offset) {
    swipeOffset_ = offset;
    if (!swipedRow_)
        return;
    Rect row = rectForRowAtIndexPath(*swipedRow_);
    if (swipeActionsView_)
        swipeActionsView_->setFrame(row);
    // The cell keeps its width and slides as a whole; an offset of 80 puts its left edge 80 points
    // left of the row's.
    if (auto cell = cellForRowAtIndexPath(*swipedRow_))
        cell->setFrame({row.minX() - offset, row.minY(), row.width(), row.height()});
}

void TableView::hideSwipeActions() {
    if (!swipedRow_)
        return;
    IndexPath row = *swipedRow_;
    swipedRow_.reset();
    swipeOffset_ = 0;
    if (swipeActionsView_)
        swipeActionsView_->removeFromSuperview();
    swipeActionsView_.reset();
    swipeButtons_.clear();
    swipeActions_.clear();
    if (auto cell = cellForRowAtIndexPath(row))
        cell->setFrame(rectForRowAtIndexPath(row));
}

// A tap on a swipe button: the buttons close, then the action or the delete is committed for the row.
void TableView::commitSwipeButton(size_t index) {
    if (!swipedRow_)
        return;
    IndexPath row = *swipedRow_;
    // Copied because hideSwipeActions clears swipeActions_ before the handler is looked up.
    auto actions = swipeActions_;
    hideSwipeActions();
    if (actions.empty()) {
        commitDeleteAtIndexPath(row);
        return;
    }
    if (index < actions.size() && actions[index]->handler())
        actions[index]->handler()(*actions[index], row);
}

} // namespace ui
