#pragma once

#include "ui/View.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Timer;
}

namespace ui {

class ScrollView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class GestureRecognizer;

// Every operation has the platform's default answer. Calls come in the platform's order:
// will begin dragging, did scroll..., will end dragging, did end dragging, will begin decelerating,
// did scroll..., did end decelerating; a programmatic animated scroll gives did scroll... then did end
// scrolling animation. Programmatic offsets never look like a drag (tracking and dragging stay false).
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& /*scrollView*/) {}
    virtual void scrollViewWillBeginDragging(ScrollView& /*scrollView*/) {}
    // velocity is in points per millisecond, positive where the offset grows; targetContentOffset may be
    // changed to move where deceleration ends.
    virtual void scrollViewWillEndDragging(ScrollView& /*scrollView*/, Point /*velocity*/,
                                           Point* /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView& /*scrollView*/, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*scrollView*/) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView& /*scrollView*/) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView& /*scrollView*/) {}
    // Zooming: the view that scales (none: no zooming), then did zoom at each change of the scale, and did
    // end zooming when an animated zoom is over.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView& /*scrollView*/) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView& /*scrollView*/, View* /*view*/) {}
    virtual void scrollViewDidZoom(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndZooming(ScrollView& /*scrollView*/, View* /*view*/, double /*scale*/) {}
};

enum class ScrollViewKeyboardDismissMode { None = 0, OnDrag = 1, Interactive = 2 };
enum class ScrollViewIndicatorStyle { Default = 0, Black = 1, White = 2 };
enum class ScrollViewContentInsetAdjustmentBehavior { Automatic = 0, ScrollableAxes, Never, Always };

// A view whose bounds origin is the content offset. Dragging comes from a pan recognizer on the view
// (touches delivered through the window); deceleration, bounce-back, paging snaps and animated offsets run
// on timers of the main run loop in Common mode, so a manual clock drives them. While a finger tracks, the
// main run loop is in Tracking mode.
//
// Observable keys (besides View's): "contentOffset" ({x, y}), "contentSize" ({width, height}),
// "contentInset" ({top, left, bottom, right}).
class ScrollView : public View {
public:
    // Seconds of a programmatic animated scroll (setContentOffset / scrollRectToVisible with animation).
    static constexpr double kScrollAnimationDuration = 0.3;
    // Seconds of a bounce back into range and of a paging snap.
    static constexpr double kSettleDuration = 0.3;
    // Seconds between animation and deceleration steps.
    static constexpr double kFrameInterval = 1.0 / 60;
    // Scroll indicators: shown while the content moves, kept this long after it stops, then faded out.
    static constexpr double kIndicatorHoldDuration = 0.5;
    static constexpr double kIndicatorFadeDuration = 0.3;
    static constexpr double kIndicatorThickness = 2.5;
    static constexpr double kIndicatorMargin = 3;
    static constexpr double kIndicatorMinimumLength = 36;
    // Velocity kept per millisecond while decelerating (the platform's normal rate).
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;

    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    // Held weakly.
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) { delegate_ = delegate; }

    Point contentOffset() const { return bounds().origin; }
    // Not animated: the offset moves at once and did scroll is sent once (if it changed). Animated: steps on
    // the clock, did scroll each step, then did end scrolling animation. A new offset stops any running
    // animation or deceleration (without their end calls).
    void setContentOffset(Point offset);
    virtual void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size size);
    EdgeInsets contentInset() const { return contentInset_; }
    // While nothing moves, an offset resting at the old top (or left) edge moves to the new edge, so content
    // starts below a bar the inset makes room for; any other offset is kept unless it leaves the new allowed
    // range. No did scroll when unchanged.
    virtual void setContentInset(const EdgeInsets& inset);
    // The inset the offset limits use; equals contentInset (no automatic adjustment in this layer).
    EdgeInsets adjustedContentInset() const { return contentInset_; }
    ScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return insetBehavior_; }
    void setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior b) { insetBehavior_ = b; }
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& inset) { indicatorInsets_ = inset; }

    // The offsets a scroll comes to rest within: -inset.top .. contentHeight + inset.bottom - boundsHeight
    // (never below the minimum), and likewise horizontally.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool on) { directionalLock_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontal_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
    ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollViewIndicatorStyle style) { indicatorStyle_ = style; }
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate) { decelerationRate_ = rate; }
    ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
    void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool on) { delaysContentTouches_ = on; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool on) { canCancelContentTouches_ = on; }

    // A finger is down on the content (from touch down, before the drag has begun).
    bool isTracking() const { return tracking_; }
    // The finger has moved the content.
    bool isDragging() const { return dragging_; }
    // Moving on after the finger lifted (including a bounce back or paging snap).
    bool isDecelerating() const { return decelerating_; }
    // A programmatic animated scroll is running.
    bool isScrollAnimating() const { return animating_; }

    // Scrolls the least distance that brings the rect (content coordinates) into the bounds, within the
    // allowed range; nothing when it is already visible.
    void scrollRectToVisible(const Rect& rect, bool animated);
    // What a status-bar tap does: asks the delegate, scrolls animated to the top, then did scroll to top.
    bool scrollToTopFromStatusBar();
    // Ends any animation or deceleration now, at the current offset, without their end calls.
    void stopScrolling();

    // --- zooming ---
    // The delegate's view for zooming is scaled by the zoom scale about its top-left corner, which stays at
    // the content's origin; the content size is its scaled size. Scales are kept within the minimum and the
    // maximum. Without a view for zooming the scale stays 1.
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double scale) { minimumZoomScale_ = scale; }
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double scale) { maximumZoomScale_ = scale; }
    double zoomScale() const { return zoomScale_; }
    // Keeps the point at the middle of the bounds where it is on the content, as far as the range allows.
    void setZoomScale(double scale, bool animated = false);
    // Zooms so the rect (the zooming view's own coordinates) fills the bounds as far as the scale range
    // allows, centred where the content range lets it be.
    void zoomToRect(const Rect& rect, bool animated);
    // The scale and offset zoomToRect goes to.
    double zoomScaleForRect(const Rect& rect) const;
    Point contentOffsetForZoomingToRect(const Rect& rect, double scale) const;
    bool isZooming() const { return zooming_; }
    // Two fingers zoom the view for zooming about the point between them, which stays under the fingers as
    // far as the offset range allows; a pan of two fingers is left to it. Scales stay within the range.
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }

    // --- scroll indicators ---
    // Where each indicator is drawn (bounds coordinates); empty when it does not show (switched off, or the
    // content does not scroll on that axis).
    Rect verticalScrollIndicatorRect() const;
    Rect horizontalScrollIndicatorRect() const;
    // 1 while the content moves, then held and faded on the run loop's clock; 0 before any scrolling.
    double scrollIndicatorAlpha() const;
    // Shows the indicators for a moment, as after a scroll.
    void flashScrollIndicators();
    void drawOverSubviews(cairo_t* cr, const Rect& rect) override;

    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    // Subclasses may refuse the pan (page views). The default needs scrolling enabled, and refuses a movement
    // along the one axis this view cannot scroll when it can scroll the other (an enclosing pager takes it).
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

    void setBounds(const Rect& bounds) override;
    std::optional<nlohmann::json> valueForKey(const std::string& key) const override;

protected:
    // Called after every change of the offset, before the delegate's did scroll; tables and collections
    // lay out their visible cells from here.
    virtual void contentOffsetDidChange(Point /*oldOffset*/) {}
    // Moves the offset by delta and carries a drag or motion in progress along, so content that moved under
    // the visible area (rows above it changing height) stays still on screen.
    void shiftContentOffset(Point delta);

private:
    friend class ScrollPanGestureRecognizer;
    void handlePan(GestureRecognizer& recognizer);
    void handlePinch(GestureRecognizer& recognizer);
    void init();
    // Touch down and up as the pan recognizer sees them, whether or not it begins.
    void touchDown();
    void touchUp();
    void beginDrag();
    void moveDrag();
    void endDrag(bool cancelled);
    // Sets the offset without stopping motion.
    void applyOffset(Point offset);
    bool canMoveX() const;
    bool canMoveY() const;
    Point clampedOffset(Point offset) const;
    Point pagingTarget(Point offset, Point velocity) const;
    // Phases of motion on the frame timer.
    void startDeceleration(Point target);
    void startSettle(Point target);
    void startAnimation(Point target, bool toTop);
    void startTimer();
    void stopMotion();
    void step();
    void finishDeceleration();
    void finishAnimation();
    void finishZoom();
    // Scales the view for zooming, sets the content size from it, and tells the delegate.
    void applyZoom(View& view, double scale);
    std::shared_ptr<View> viewForZooming() const;
    void noteScrollActivity();

    std::weak_ptr<ScrollViewDelegate> delegate_;
    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    ScrollViewContentInsetAdjustmentBehavior insetBehavior_ = ScrollViewContentInsetAdjustmentBehavior::Automatic;

    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool directionalLock_ = false;
    bool scrollsToTop_ = true;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
    double decelerationRate_ = kDecelerationRateNormal;
    ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::None;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;

    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool animating_ = false;
    bool zooming_ = false;

    double minimumZoomScale_ = 1;
    double maximumZoomScale_ = 1;
    double zoomScale_ = 1;
    // When the indicators start to fade; none before any scrolling.
    std::optional<double> indicatorsHeldUntil_;

    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    std::shared_ptr<platform::Timer> motionTimer_;
    // The implementation keeps its motion state here (drag start, velocity, animation from/to, phase).
    struct Motion;
    std::unique_ptr<Motion> motion_;
};

using ScrollViewRef = std::shared_ptr<ScrollView>;

} // namespace ui
