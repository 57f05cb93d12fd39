/*
 * Answers a table's questions for the comment header of a live: at most one section, holding one
 * header row. The host passes its own index paths, and isReviewSection decides whether a path
 * belongs here before a height or cell is given. Count changes pass through setReviewCount, which
 * rewrites the header cell once it has been built. The thread must be owned by a shared_ptr before
 * headerCell runs, because the button reaches it through weak_from_this.
 */
#include "LiveUI/MVLiveReviewThread.h"

#include "LiveUI/MVLiveLayout.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/Localized.h"
#include "ui/NavigationController.h"

#include <algorithm>

MVLiveReviewThread::MVLiveReviewThread(int64_t liveId, const std::weak_ptr<ui::ViewController>& viewController)
    : liveId_(liveId), viewController_(viewController) {}

void MVLiveReviewThread::installReviewWithPlaceHolderBar(const std::shared_ptr<ui::View>& bar, long section) {
    placeHolderBar_ = bar;
    section_ = section;
}

void MVLiveReviewThread::setReviewCount(int64_t count) {
    // Clamped, so a deletion reported at count 0 leaves 0 instead of -1.
    reviewCount_ = std::max<int64_t>(count, 0);
    refreshHeader();
}

void MVLiveReviewThread::reviewAdded() {
    setReviewCount(reviewCount_ + 1);
    // A copy: the block may replace the thread's blocks.
    if (auto block = reviewAddedBlock_)
        block();
}

void MVLiveReviewThread::reviewDeleted() {
    setReviewCount(reviewCount_ - 1);
    if (auto block = reviewDeletedBlock_)
        block();
}

void MVLiveReviewThread::postReview() {
    auto host = viewController_.lock();
    if (!host)
        return;
    auto screen = MVScreenRegistry::makeScreen(kReviewScreen, {{"targetId", liveId_},
                                                               {"getListPath", kGetListPath},
                                                               {"createPath", kCreatePath},
                                                               {"deletePath", kDeletePath}});
    if (auto navigation = host->navigationController(); navigation && screen)
        navigation->pushViewController(screen, true);
}

// The answer can change with the count: with the button off, 0 comments give no section and the
// first comment gives one.
long MVLiveReviewThread::numberOfSections() const {
    // Without comments the header shows only with its write button.
    return enableHeader_ && (enableHeaderPostReviewButton_ || reviewCount_ > 0) ? 1 : 0;
}

bool MVLiveReviewThread::isReviewSection(long section) const {
    // A half-open range: with section_ 3 and the header shown only 3 matches; with no section the
    // range is empty and nothing matches.
    return section >= section_ && section < section_ + numberOfSections();
}

long MVLiveReviewThread::numberOfRowsInSection(long section) const {
    return isReviewSection(section) ? 1 : 0;
}

double MVLiveReviewThread::heightForRowAtIndexPath(ui::IndexPath indexPath) const {
    return isReviewSection(indexPath.section) && indexPath.row == 0
               ? MVHeaderTitleWithButtonTableViewCell::classCellHeight()
               : 0;
}

std::shared_ptr<ui::TableViewCell> MVLiveReviewThread::cellForRowAtIndexPath(ui::IndexPath indexPath) {
    if (!isReviewSection(indexPath.section) || indexPath.row != 0)
        return nullptr;
    return headerCell();
}

void MVLiveReviewThread::didSelectRowAtIndexPath(ui::IndexPath /*indexPath*/) {}

const std::shared_ptr<MVHeaderTitleWithButtonTableViewCell>& MVLiveReviewThread::headerCell() {
    if (!headerCell_) {
        headerCell_ = MVHeaderTitleWithButtonTableViewCell::cell();
        headerCell_->setCellHeight(MVHeaderTitleWithButtonTableViewCell::classCellHeight());
        if (const auto& button = headerCell_->button()) {
            button->setTitle(platform::localized("写评论"), ui::ControlStateNormal);
            button->setUserInteractionEnabled(true);
            // The action holds the thread weakly: the thread owns the cell and its button, so a
            // strong capture would form a cycle.
            button->addAction(
                [weak = weak_from_this()](auto&&...) {
                    if (auto self = weak.lock())
                        self->postReview();
                },
                ui::ControlEventTouchUpInside);
        }
        // Counts set before the cell existed were only stored, so the new cell takes them over
        // here.
        refreshHeader();
    }
    return headerCell_;
}

void MVLiveReviewThread::refreshHeader() {
    if (!headerCell_)
        return;
    headerCell_->titleLabel()->setText(MVLiveLayout::format("共%@条评论", {std::to_string(reviewCount_)}));
    if (const auto& button = headerCell_->button())
        button->setHidden(!enableHeaderPostReviewButton_);
}
