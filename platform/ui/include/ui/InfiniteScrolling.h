#pragma once

#include "platform/KeyValueObserving.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/View.h"

#include <functional>
#include <memory>

namespace ui {

class ScrollView;
class GestureRecognizer;

enum class InfiniteScrollingState { Stopped = 0, Loading = 2 };

// A load-more footer for a scroll view: it sits right below the content, and when the user scrolls to the end
// (a drag, or the deceleration after one, that brings the footer into view) its action runs once; it then spins
// until stopAnimating. It fires again only on a new arrival: the visible area leaves the end and comes back, or
// a new drag starts there (so a failed load is retried by pulling again). Programmatic scrolling never fires it.
// While hidden, reaching the end does nothing and the footer takes no room.
//
// The scroll view owns the footer and the footer owns the action, so the action lives as long as the scroll
// view; whether it keeps its target alive is up to what it captures. Main run loop only.
class InfiniteScrollingView : public View, public platform::KeyValueObserver {
public:
    using Action = std::function<void()>;

    static constexpr double kHeight = 60;

    // Attaches a shown footer to the scroll view, replacing any attached before, and returns it.
    static std::shared_ptr<InfiniteScrollingView> attach(const std::shared_ptr<ScrollView>& scrollView, Action action);
    // The footer attached to the scroll view, or none.
    static std::shared_ptr<InfiniteScrollingView> of(const ScrollView& scrollView);

    InfiniteScrollingView();
    ~InfiniteScrollingView() override;

    InfiniteScrollingState state() const { return state_; }
    // Shown: the footer takes kHeight below the content (added to the bottom content inset) and fires at the end.
    bool showsInfiniteScrolling() const { return shows_; }
    void setShowsInfiniteScrolling(bool shows);
    // Runs the action as an arrival at the end would (when shown and not already loading).
    void triggerInfiniteScrolling();
    // Back to rest after a load; the next arrival at the end fires again.
    void stopAnimating();

    const std::shared_ptr<ActivityIndicatorView>& activityIndicatorView() const { return indicator_; }
    // The scroll view it is attached to, or none.
    std::shared_ptr<ScrollView> scrollView() const;

    void layoutSubviews() override;
    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

private:
    void attachTo(const std::shared_ptr<ScrollView>& scrollView);
    void detach();
    void setAddedInset(double inset);
    void panChanged(GestureRecognizer& recognizer);
    void scrollViewDidScroll();
    void setState(InfiniteScrollingState state);
    void placeBelowContent();
    // Whether the visible area reaches past the end of the content.
    bool reachesEnd() const;

    Action action_;
    std::weak_ptr<ScrollView> scrollView_;
    std::shared_ptr<ActivityIndicatorView> indicator_;
    InfiniteScrollingState state_ = InfiniteScrollingState::Stopped;
    bool shows_ = false;
    bool armed_ = true;     // cleared by a firing, set again by leaving the end or by a new drag
    double addedInset_ = 0; // what the footer added to the bottom content inset
};

} // namespace ui
