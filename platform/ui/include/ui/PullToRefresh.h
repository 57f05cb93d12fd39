#pragma once

#include "platform/KeyValueObserving.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class ScrollView;
class GestureRecognizer;

enum class PullToRefreshState { Stopped = 0, Triggered = 1, Loading = 2 };
// Where the refresh view sits: above the content (pull down) or below it (pull up).
enum class PullToRefreshPosition { Top = 0, Bottom = 1 };

// A refresh view for a scroll view. Pulling the content kHeight points beyond its resting place arms it
// (triggered); letting go there starts a refresh (loading): the action runs and the view stays in sight,
// the content inset grown by kHeight, until stopAnimating. Pulling back short of the mark before letting go
// disarms it. startAnimating (the programmatic trigger) scrolls the view into sight and refreshes at once.
//
// The scroll view owns the refresh view and the refresh view owns the action; whether the action keeps its
// target alive is up to what it captures. Main run loop only.
class PullToRefreshView : public View, public platform::KeyValueObserver {
public:
    using Action = std::function<void()>;
    // Told after every scroll with the state and the pull fraction: the distance pulled beyond the resting
    // place ÷ kHeight (0 at rest or scrolled into the content, 1 at the trigger mark; always 0 for a view at
    // the bottom).
    using ScrollHandler = std::function<void(ScrollView& scrollView, PullToRefreshState state, double fraction)>;

    static constexpr double kHeight = 60;
    // Seconds of the scroll that brings the view into sight or puts the content back.
    static constexpr double kInsetAnimationDuration = 0.3;

    // Attaches a refresh view to the scroll view, replacing any attached at that position, and returns it.
    static std::shared_ptr<PullToRefreshView> attach(const std::shared_ptr<ScrollView>& scrollView, Action action,
                                                     PullToRefreshPosition position = PullToRefreshPosition::Top);
    // The refresh view attached at the position, or none.
    static std::shared_ptr<PullToRefreshView> of(const ScrollView& scrollView,
                                                 PullToRefreshPosition position = PullToRefreshPosition::Top);

    explicit PullToRefreshView(PullToRefreshPosition position = PullToRefreshPosition::Top);
    ~PullToRefreshView() override;

    PullToRefreshPosition position() const { return position_; }
    PullToRefreshState state() const { return state_; }

    // Shown: pulls refresh. Hidden: the view is not shown and pulls do nothing.
    bool showsPullToRefresh() const { return shows_; }
    void setShowsPullToRefresh(bool shows);

    // The programmatic trigger: refreshes now (when shown and not already loading).
    void startAnimating();
    // Ends a refresh: back to stopped, the content inset as it was.
    void stopAnimating();

    // Replaces the built-in look (spinner and titles) in every state; none brings the built-in look back.
    void setCustomViewForAllStates(std::shared_ptr<View> view);
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setScrollHandler(ScrollHandler handler) { scrollHandler_ = std::move(handler); }

    // The built-in look: a title per state under a spinner shown while loading.
    void setTitle(const std::string& title, PullToRefreshState state);
    std::string title(PullToRefreshState state) const;
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ActivityIndicatorView>& activityIndicatorView() const { return indicator_; }

    // The current pull fraction (see ScrollHandler).
    double pullFraction() const;
    std::shared_ptr<ScrollView> scrollView() const;

    void layoutSubviews() override;
    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

private:
    void attachTo(const std::shared_ptr<ScrollView>& scrollView);
    void detach();
    void panChanged(GestureRecognizer& recognizer);
    void scrollViewDidScroll();
    void setState(PullToRefreshState state);
    // Scrolls the content to rest with the loading view in sight.
    void bringIntoSight();
    void setAddedInset(double inset);
    void place();
    void updateLook();
    // Past the resting place, in points, towards the view (0 when not pulled).
    double pulledDistance() const;
    double restingOffsetY() const;

    PullToRefreshPosition position_;
    Action action_;
    ScrollHandler scrollHandler_;
    std::weak_ptr<ScrollView> scrollView_;
    std::shared_ptr<View> customView_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ActivityIndicatorView> indicator_;
    std::string titles_[3];
    PullToRefreshState state_ = PullToRefreshState::Stopped;
    bool shows_ = true;
    double addedInset_ = 0; // what a refresh added to the content inset at the view's side
};

} // namespace ui
