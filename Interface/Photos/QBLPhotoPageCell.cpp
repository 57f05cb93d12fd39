#include "Interface/Photos/QBLPhotoPageCell.h"

#include "platform/SharedFrom.h"

#include <spdlog/spdlog.h>

#include <algorithm>

std::shared_ptr<QBLPhotoPageCell> QBLPhotoPageCell::make() {
    auto cell = std::make_shared<QBLPhotoPageCell>();
    cell->connect();
    return cell;
}

QBLPhotoPageCell::QBLPhotoPageCell() {
    spdlog::info("QBLPhotoPageCell init");
    const ui::Rect bounds = this->bounds();
    pageView_ = QBLPhotoPageView::make({0, 0, std::max(0.0, bounds.width() - kPageGap), bounds.height()});
    contentView()->addSubview(pageView_);

    tap_ = std::make_shared<ui::TapGestureRecognizer>();
    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
    addGestureRecognizer(tap_);
    addGestureRecognizer(longPress_);
}

void QBLPhotoPageCell::connect() {
    auto self = sharedFrom(this);
    pageView_->setDelegate(self);
    tap_->setDelegate(self);
    tap_->addTarget(self, &QBLPhotoPageCell::handleTap);
    longPress_->addTarget(self, &QBLPhotoPageCell::handleLongPress);
}

void QBLPhotoPageCell::tapPhotoPageView(QBLPhotoPageView&) {
    if (auto d = delegate())
        d->tapPhotoPageCell(*this);
}

void QBLPhotoPageCell::handleTap(ui::GestureRecognizer&) {
    spdlog::info("pageCell tap");
    if (auto d = delegate())
        d->tapPhotoPageCell(*this);
}

void QBLPhotoPageCell::handleLongPress(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizerState::Began)
        return;
    spdlog::info("pageCell longPress");
    if (auto d = delegate())
        d->longPressPhotoPageCell(*this);
}

void QBLPhotoPageCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    // Laid out here rather than resized: a cell starts with no size, and the gap must stay 10 points.
    const ui::Rect bounds = this->bounds();
    const ui::Rect frame{0, 0, std::max(0.0, bounds.width() - kPageGap), bounds.height()};
    if (!(pageView_->frame() == frame))
        pageView_->setFrame(frame);
}

bool QBLPhotoPageCell::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    if (&recognizer != tap_.get())
        return true;
    // Taps on the page are the page's own (it tells single from double ones); the cell's tap takes the rest, so
    // one tap is never reported twice, nor half of a double tap.
    const ui::Point point = recognizer.locationInView(pageView_.get());
    return !pageView_->bounds().contains(point);
}
