#pragma once

#include "platform/KeyValueObserving.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"

#include <cstdint>
#include <memory>

// Keeps a header placed in a scroll view's top content inset as the scroll view moves. By its type the header
// stretches when the list is pulled down (1), stays at the top while the content moves away below it (2), or
// simply moves with the content (3). Owned by its scroll view (UIScrollViewQBStretchHeaderView).
class QBStretchHeaderViewObserver : public platform::KeyValueObserver {
public:
    enum Type : int64_t { TypeStretch = 1, TypePinned = 2, TypeFixed = 3 };

    // Starts observing the scroll view's offset.
    explicit QBStretchHeaderViewObserver(const std::shared_ptr<ui::ScrollView>& scrollView);
    ~QBStretchHeaderViewObserver() override;

    // Adds the header above the content, in the inset the caller makes for it, with its current height.
    void setHeaderView(const std::shared_ptr<ui::View>& headerView, int64_t type);

    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    // Header top = content top + constant.
    const std::shared_ptr<ui::LayoutConstraint>& headerViewConstraintTop() const { return headerViewConstraintTop_; }
    const std::shared_ptr<ui::LayoutConstraint>& headerViewConstraintHeight() const {
        return headerViewConstraintHeight_;
    }
    double defaultHeight() const { return defaultHeight_; }
    // The top inset before the header's height was added.
    double contentInsetTop() const { return contentInsetTop_; }
    int64_t type() const { return type_; }

    // The header's top and height for y = offset + the original inset (−D at rest).
    struct Placement {
        double top;
        double height;
    };
    static Placement placementFor(int64_t type, double y, double defaultHeight);

private:
    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

    // Not owned: the scroll view owns the observer.
    std::weak_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::LayoutConstraint> headerViewConstraintTop_;
    std::shared_ptr<ui::LayoutConstraint> headerViewConstraintHeight_;
    double defaultHeight_ = 0;
    double contentInsetTop_ = 0;
    int64_t type_ = 0;
};
