/*
 * Turns changes of a scroll view's content offset into a new top and height for a header laid out
 * above the content. Construction registers for the offset, setHeaderView records the header's
 * height and the current inset and creates the two constraints, and from then on a notification
 * recomputes their constants through placementFor when the type is stretch or pinned. After that
 * the scroll handle attached to the scroll view runs, whatever the type.
 */
#include "Interface/StretchHeader/QBStretchHeaderViewObserver.h"

#include "Interface/StretchHeader/UIScrollView+QBStretchHeaderView.h"

using ui::anchor;
using ui::LayoutAttribute;

namespace {
constexpr const char* kContentOffsetKey = "contentOffset";
} // namespace

QBStretchHeaderViewObserver::QBStretchHeaderViewObserver(const std::shared_ptr<ui::ScrollView>& scrollView)
    : scrollView_(scrollView) {
    if (scrollView)
        scrollView->addObserver(*this, kContentOffsetKey,
                                platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld);
}

QBStretchHeaderViewObserver::~QBStretchHeaderViewObserver() {
    // The scroll view going first takes its registrations along.
    if (auto scroll = scrollView_.lock())
        scroll->removeObserver(*this, kContentOffsetKey);
}

void QBStretchHeaderViewObserver::setHeaderView(const std::shared_ptr<ui::View>& headerView, int64_t type) {
    auto scroll = scrollView_.lock();
    if (!scroll || !headerView)
        return;
    type_ = type;
    defaultHeight_ = headerView->frame().height();
    // Must be read before the caller adds the header's height to the inset; otherwise y would be
    // shifted by that height and a pull would be measured from the wrong place.
    contentInsetTop_ = scroll->contentInset().top;
    scroll->addSubview(headerView);
    headerView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Seen from inside the scroll view its edges are the content's: the header sits in the inset above it.
    headerViewConstraintTop_ =
        anchor(headerView, LayoutAttribute::Top).equalTo(anchor(scroll, LayoutAttribute::Top), -defaultHeight_);
    headerViewConstraintHeight_ = anchor(headerView, LayoutAttribute::Height).equalToConstant(defaultHeight_);
    ui::addConstraints(*scroll,
                       {headerViewConstraintTop_, headerViewConstraintHeight_,
                        anchor(headerView, LayoutAttribute::Left).equalTo(anchor(scroll, LayoutAttribute::Left)),
                        anchor(headerView, LayoutAttribute::Right).equalTo(anchor(scroll, LayoutAttribute::Right)),
                        anchor(headerView, LayoutAttribute::Width).equalTo(anchor(scroll, LayoutAttribute::Width))});
}

// With a height of 200, y = -250 means a pull of 50: stretch gives top -250 and height 250,
// keeping the bottom at 0, while pinned gives top -250 and height 200, leaving 50 points free
// above the content. A y above -200 gives the resting place.
QBStretchHeaderViewObserver::Placement QBStretchHeaderViewObserver::placementFor(int64_t type, double y,
                                                                                 double defaultHeight) {
    Placement rest{-defaultHeight, defaultHeight};
    if (y > -defaultHeight)
        return rest;
    switch (type) {
    case TypeStretch:
        return {y, -y};
    case TypePinned:
        return {y, defaultHeight};
    default:
        return rest;
    }
}

void QBStretchHeaderViewObserver::observeValueForKeyPath(const std::string&, platform::KeyValueObservable*,
                                                         const platform::KeyValueChange&, void*) {
    auto scroll = scrollView_.lock();
    if (!scroll)
        return;
    // The constraints are null until setHeaderView has run, and the fixed type needs no update
    // because its first constants already move with the content.
    if ((type_ == TypeStretch || type_ == TypePinned) && headerViewConstraintTop_ && headerViewConstraintHeight_) {
        double y = scroll->contentOffset().y + contentInsetTop_;
        Placement placement = placementFor(type_, y, defaultHeight_);
        headerViewConstraintTop_->setConstant(placement.top);
        headerViewConstraintHeight_->setConstant(placement.height);
    }
    if (const auto* handle = UIScrollViewQBStretchHeaderView::scrollHandle(*scroll); handle && *handle)
        (*handle)(*scroll);
}
