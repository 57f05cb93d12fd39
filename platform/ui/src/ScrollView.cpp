/*
 * Scrolls and zooms content by moving the origin of the view's own bounds, so each change of
 * offset goes through setBounds, which tells observers and the delegate. A finger goes from
 * touchDown through beginDrag, moveDrag and endDrag, which picks a target and hands over to a
 * glide or a settle. Glides, settles, animated scrolls and zooms share one Motion record and one
 * frame timer, advanced by step. Delegates may change the offset from inside a callback, so a
 * generation counter is compared afterwards to see whether the motion is still the same one.
 */
#include "ui/ScrollView.h"

#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "ui/GestureRecognizer.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// How far past an edge the content follows the finger: the pull is damped more the further it goes and
// never exceeds the view's own length.
constexpr double kRubberBandCoefficient = 0.55;
// A flick slower than this (points per second) does not carry the content on.
constexpr double kMinimumFlickVelocity = 50;
// A finger that stayed still this long before lifting threw nothing.
constexpr double kStaleVelocitySeconds = 0.1;
// Deceleration ends once the content is this close to its target.
constexpr double kRestDistance = 0.5;

// With a dimension of 400, a pull of 100 gives 100 * 0.55 / 400 = 0.1375, and (1 - 1 / 1.1375) *
// 400 shows about 48 points. The sign of the excess is kept, so both edges use the same curve.
double rubberBand(double excess, double dimension) {
    if (dimension <= 0)
        return 0;
    double magnitude = (1 - 1 / (std::abs(excess) * kRubberBandCoefficient / dimension + 1)) * dimension;
    return excess < 0 ? -magnitude : magnitude;
}

// The pull that rubberBand turns into the shown excess.
double rubberBandInverse(double shown, double dimension) {
    if (dimension <= 0)
        return shown;
    // The cap keeps 1 - fraction above zero: content shown a full length or more past the edge has
    // no finite pull that would put it there.
    double fraction = std::min(std::abs(shown) / dimension, 0.999);
    double magnitude = dimension / kRubberBandCoefficient * (1 / (1 - fraction) - 1);
    return shown < 0 ? -magnitude : magnitude;
}

// When hi is below lo the result is lo, where std::clamp would be undefined.
double clampValue(double v, double lo, double hi) {
    return std::max(lo, std::min(v, hi));
}

// Starts fast and ends slowly: at half the time 1 - 0.5 * 0.5 * 0.5 = 0.875 of the way is done.
// Progress past 1 stays at 1, so a late frame cannot overshoot.
double easeOut(double progress) {
    double rest = 1 - std::clamp(progress, 0.0, 1.0);
    return 1 - rest * rest * rest;
}

} // namespace

// Tells the scroll view when a finger goes down on it and when the gesture is over, which a plain pan only
// reports once it has begun.
class ScrollPanGestureRecognizer : public PanGestureRecognizer {
public:
    explicit ScrollPanGestureRecognizer(ScrollView* owner) : owner_(owner) {}
    // The recognizer is held by shared pointer and may outlive the view, so the raw owner pointer
    // has to be dropped before the view goes.
    void forget() { owner_ = nullptr; }

    void touchesBegan(const std::vector<Touch*>& touches) override {
        // True when the touches in this call are the recognizer's whole count. A second finger
        // landing later makes it 2 against 1, and touchDown is not repeated for it.
        bool first = numberOfTouches() == touches.size();
        PanGestureRecognizer::touchesBegan(touches);
        if (first && owner_)
            owner_->touchDown();
    }
    // Runs after a drag as well as after a mere tap. After a drag endDrag has already cleared
    // tracking_, so touchUp then finds nothing left to do.
    void reset() override {
        PanGestureRecognizer::reset();
        if (owner_)
            owner_->touchUp();
    }

private:
    ScrollView* owner_; // cleared by the scroll view's destructor
};

// State of whatever moves the content now. Only one phase runs at a time; Decelerate closes in on
// its target exponentially, while the other running phases ease from one point to another over a
// fixed duration.
struct ScrollView::Motion {
    enum class Phase { None, Decelerate, Settle, Animate, Zoom };
    Phase phase = Phase::None;
    Point from;
    Point to;
    // The two scales are read only in the Zoom phase.
    double fromScale = 1;
    double toScale = 1;
    // In seconds on the run loop's clock. Each frame is worked out from the time since then, so
    // skipped frames do not slow the motion down.
    double startTime = 0;
    // Left at 0 by Decelerate, which ends by distance and not by time.
    double duration = 0;
    // Chooses which delegate call finishAnimation makes.
    bool toTop = false;
    // Bumped whenever motion stops or restarts, so a step can tell a delegate changed it.
    unsigned generation = 0;

    // Drag state.
    Point rawOffset;       // where the content would be without edge resistance
    Point lastShown;       // the offset the drag last set
    Point lastTranslation; // the pan's translation at the previous move
    double lastMoveTime = 0;
    int lockedAxis = 0; // 0 free, 1 horizontal, 2 vertical
    // Set while this view has the run loop in Tracking mode, so that it switches back to Default
    // only after its own switch.
    bool heldTrackingMode = false;

    // Pinch state: the scale when it began and the zooming view's point under the fingers.
    double pinchStartScale = 1;
    // Kept in the zooming view's unscaled coordinates, so it stays valid while the scale changes.
    Point pinchAnchor;
};

ScrollView::ScrollView() {
    init();
}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    init();
}

ScrollView::~ScrollView() {
    // A repeating timer would otherwise stay scheduled until its next tick found the view gone.
    if (motionTimer_)
        motionTimer_->invalidate();
    if (auto* pan = dynamic_cast<ScrollPanGestureRecognizer*>(pan_.get()))
        pan->forget();
    // A scroll view that goes while a finger is on it must not leave Default timers held back.
    if (motion_->heldTrackingMode)
        platform::RunLoop::main().setMode(platform::RunLoopMode::Default);
}

void ScrollView::init() {
    // Must come before the recognizers are attached: the touch and motion methods use motion_
    // without checking it.
    motion_ = std::make_unique<Motion>();
    setClipsToBounds(true);
    pan_ = std::make_shared<ScrollPanGestureRecognizer>(this);
    pan_->addAction([](GestureRecognizer& g) {
        // The recognizer can outlive its view; its view pointer is cleared when the view goes.
        if (auto* self = dynamic_cast<ScrollView*>(g.view()))
            self->handlePan(g);
    });
    addGestureRecognizer(pan_);
    pinch_ = std::make_shared<PinchGestureRecognizer>();
    pinch_->addAction([](GestureRecognizer& g) {
        // Looked up through the recognizer for the same reason as the pan; neither action captures
        // this.
        if (auto* self = dynamic_cast<ScrollView*>(g.view()))
            self->handlePinch(g);
    });
    addGestureRecognizer(pinch_);
}

// --- offset, size, inset ---

void ScrollView::setContentOffset(Point offset) {
    setContentOffset(offset, false);
}

// Halts a running motion even when the offset given is the present one. An animated call to the
// present offset starts nothing, so no end-of-animation call follows. A drag is not ended:
// moveDrag notices the new offset and carries on from it.
void ScrollView::setContentOffset(Point offset, bool animated) {
    stopMotion();
    if (!animated) {
        applyOffset(offset);
        return;
    }
    if (offset == contentOffset())
        return;
    startAnimation(offset, false);
}

// Moves the offset together with content that has shifted, without stopping a drag or a motion.
void ScrollView::shiftContentOffset(Point delta) {
    if (delta == Point{})
        return;
    Motion& m = *motion_;
    // step and moveDrag compute the next offset from these points, so shifting the offset alone
    // would be undone at the next frame. They change before applyOffset because the delegate can
    // run inside it. During a drag, a rawOffset of 120 shifted by 50 goes on from 170.
    m.rawOffset = m.rawOffset + delta;
    m.lastShown = m.lastShown + delta;
    m.from = m.from + delta;
    // A settle returns to the edge, which does not move with the content.
    m.to = m.phase == Motion::Phase::Settle ? m.to : m.to + delta;
    applyOffset(contentOffset() + delta);
}

// Neither clamps nor stops a motion; callers decide both.
void ScrollView::applyOffset(Point offset) {
    Rect b = bounds();
    b.origin = offset;
    setBounds(b);
}

// The offset is not adjusted here. The zoom paths set theirs after applyZoom has changed the size.
void ScrollView::setContentSize(Size size) {
    if (size == contentSize_)
        return;
    willChange("contentSize");
    contentSize_ = size;
    didChange("contentSize");
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    if (inset == contentInset_)
        return;
    // Taken before the inset changes, to recognise content resting at its start. With the top
    // inset going from 0 to 64, an offset of 0 equals the old minimum and becomes -64, so the
    // content's top stays in view. Clamping alone would leave it at 0, under the inset.
    Point oldMin = minimumContentOffset();
    willChange("contentInset");
    contentInset_ = inset;
    didChange("contentInset");
    // A finger or a running motion owns the offset; the range is applied when it lets go.
    if (tracking_ || dragging_ || decelerating_ || animating_)
        return;
    // Each axis is treated by itself: one resting at its start follows the new minimum, the other
    // is only brought back into range.
    Point offset = contentOffset();
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    Point next{offset.x == oldMin.x ? min.x : clampValue(offset.x, min.x, max.x),
               offset.y == oldMin.y ? min.y : clampValue(offset.y, min.y, max.y)};
    if (next != offset)
        applyOffset(next);
}

// Insets extend the range below zero: a top inset of 64 lets the offset go down to -64.
Point ScrollView::minimumContentOffset() const {
    return {-contentInset_.left, -contentInset_.top};
}

// Never below the minimum. Content 300 high in a view 500 high, without insets, would give -200
// but gives 0, so both ends coincide and the axis has nowhere to scroll.
Point ScrollView::maximumContentOffset() const {
    Point min = minimumContentOffset();
    Size size = bounds().size;
    return {std::max(min.x, contentSize_.width + contentInset_.right - size.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - size.height)};
}

Point ScrollView::clampedOffset(Point offset) const {
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    return {clampValue(offset.x, min.x, max.x), clampValue(offset.y, min.y, max.y)};
}

// Content that fits can still be pulled when the view bounces and is told to do so on this axis.
bool ScrollView::canMoveX() const {
    return maximumContentOffset().x > minimumContentOffset().x || (bounces_ && alwaysBounceHorizontal_);
}

bool ScrollView::canMoveY() const {
    return maximumContentOffset().y > minimumContentOffset().y || (bounces_ && alwaysBounceVertical_);
}

// Read when a touch lands and when a pan asks to begin. A drag already under way goes on, and
// programmatic scrolling ignores it.
void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
}

// --- programmatic scrolling ---

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Rect visible = bounds();
    Rect target = rect.standardized();
    Point offset = visible.origin;
    // Moves as little as possible. A visible span of 100 to 300 and a target of 280 to 340 give an
    // origin of 340 - 200 = 140. A target longer than the view is aligned at its start, and one
    // already inside leaves the origin alone.
    auto axis = [](double& origin, double length, double lo, double hi) {
        if (lo < origin || hi - lo > length)
            origin = lo;
        else if (hi > origin + length)
            origin = hi - length;
    };
    axis(offset.x, visible.size.width, target.minX(), target.maxX());
    axis(offset.y, visible.size.height, target.minY(), target.maxY());
    offset = clampedOffset(offset);
    // Returns before setContentOffset, so a motion that is running is not stopped for a rect that
    // needs no scrolling.
    if (offset == contentOffset())
        return;
    setContentOffset(offset, animated);
}

// Returns true when the request was taken up, even if the content was at the top already, and
// false when the view or its delegate declines.
bool ScrollView::scrollToTopFromStatusBar() {
    if (!scrollsToTop_)
        return false;
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this))
        return false;
    stopMotion();
    Point top{contentOffset().x, minimumContentOffset().y};
    // No animation will run, so the delegate is told at once instead of by finishAnimation.
    if (top == contentOffset()) {
        if (auto d = delegate())
            d->scrollViewDidScrollToTop(*this);
        return true;
    }
    startAnimation(top, true);
    return true;
}

void ScrollView::stopScrolling() {
    stopMotion();
}

// --- touches and dragging ---

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    // Without a view to zoom the pinch never begins.
    if (&recognizer == pinch_.get())
        return viewForZooming() != nullptr;
    if (&recognizer == pan_.get()) {
        if (!scrollEnabled_)
            return false;
        // Two fingers on zoomable content pinch; the pinch moves the content as well.
        if (pan_->numberOfTouches() > 1 && viewForZooming())
            return false;
        // A pan along the one axis this view cannot scroll is left to an enclosing scroll view, so tables
        // side by side in a paging view still page.
        Point t = pan_->translationInView(this);
        // A mostly sideways pan such as (30, 4) is declined by a view that scrolls only
        // vertically. If neither axis can move the pan still begins, since each test also needs
        // the other axis to be movable.
        if (std::abs(t.x) > std::abs(t.y) && !canMoveX() && canMoveY())
            return false;
        if (std::abs(t.y) > std::abs(t.x) && !canMoveY() && canMoveX())
            return false;
        return true;
    }
    return View::gestureRecognizerShouldBegin(recognizer);
}

// Called when the first finger lands, before it is known whether a drag will follow.
void ScrollView::touchDown() {
    if (!scrollEnabled_)
        return;
    // A finger on moving content catches it where it is.
    stopMotion();
    tracking_ = true;
    // beginDrag measures its first move against this. A value left from the previous gesture would
    // make the content jump.
    motion_->lastTranslation = {};
    auto& loop = platform::RunLoop::main();
    // Tracking holds back Default timers while the finger is down. The motion timer is scheduled
    // for Common.
    loop.setMode(platform::RunLoopMode::Tracking);
    motion_->heldTrackingMode = true;
}

void ScrollView::touchUp() {
    bool wasTracking = tracking_;
    tracking_ = false;
    if (motion_->heldTrackingMode) {
        motion_->heldTrackingMode = false;
        platform::RunLoop::main().setMode(platform::RunLoopMode::Default);
    }
    // A drag has had its ending in endDrag, and a running motion brings the content to rest by
    // itself. Only a touch that was tracked and never dragged goes on from here.
    if (!wasTracking || dragging_ || decelerating_ || animating_)
        return;
    // Lifted without dragging: content caught past an edge or between pages still has to come to rest.
    Point offset = contentOffset();
    // With no velocity pagingTarget picks the nearest page.
    Point target = pagingEnabled_ ? pagingTarget(offset, {}) : clampedOffset(offset);
    if (target == offset)
        return;
    // Set before the delegate is called, because a delegate that sets an offset clears it through
    // stopMotion. The check afterwards then leaves the new offset alone.
    decelerating_ = true;
    if (auto d = delegate())
        d->scrollViewWillBeginDecelerating(*this);
    if (decelerating_)
        startSettle(target);
}

void ScrollView::handlePan(GestureRecognizer&) {
    switch (pan_->state()) {
    case GestureRecognizerState::Began:
        beginDrag();
        break;
    case GestureRecognizerState::Changed:
        moveDrag();
        break;
    case GestureRecognizerState::Ended:
        endDrag(false);
        break;
    case GestureRecognizerState::Cancelled:
        endDrag(true);
        break;
    default:
        break;
    }
}

// Prepares the drag state, reports the start and makes the first move. rawOffset and lastShown
// must be set before moveDrag reads them.
void ScrollView::beginDrag() {
    stopMotion();
    Motion& m = *motion_;
    // Content held past an edge resumes from the pull that shows it there.
    Point offset = contentOffset();
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    // Undoes the damping that resist applies in moveDrag. In a view 400 long, content shown 48
    // points past the edge gets a raw pull of about 100. Starting from 48 instead would damp it a
    // second time to about 25, and the content would jump under the finger.
    auto unresist = [](double v, double lo, double hi, double length) {
        if (v < lo)
            return lo + rubberBandInverse(v - lo, length);
        if (v > hi)
            return hi + rubberBandInverse(v - hi, length);
        return v;
    };
    m.rawOffset = {unresist(offset.x, min.x, max.x, bounds().size.width),
                   unresist(offset.y, min.y, max.y, bounds().size.height)};
    m.lastShown = offset;
    m.lockedAxis = 0;
    // Decided once per drag from the travel so far, with a tie going to horizontal. There is
    // nothing to lock unless both axes can move.
    if (directionalLock_ && canMoveX() && canMoveY()) {
        Point t = pan_->translationInView(this);
        m.lockedAxis = std::abs(t.x) >= std::abs(t.y) ? 1 : 2;
    }
    // Set before the delegate runs, so it sees the drag as active, and before moveDrag, which
    // returns at once without it.
    dragging_ = true;
    if (keyboardDismissMode_ == ScrollViewKeyboardDismissMode::OnDrag)
        if (auto* w = window())
            w->endEditing(true);
    if (auto d = delegate())
        d->scrollViewWillBeginDragging(*this);
    // The first move of the drag already carries the finger's travel since it went down.
    moveDrag();
}

void ScrollView::moveDrag() {
    if (!dragging_)
        return;
    Motion& m = *motion_;
    // endDrag compares this with the time of lifting to tell a flick from a finger that had come
    // to rest.
    m.lastMoveTime = platform::RunLoop::main().now();
    Point translation = pan_->translationInView(this);
    // Works with the step since the last move, not the whole translation, so an offset set from
    // elsewhere during the drag is kept and built upon.
    Point delta = translation - m.lastTranslation;
    m.lastTranslation = translation;
    // Someone else moved the content during the drag: carry on from there.
    if (contentOffset() != m.lastShown)
        m.rawOffset = contentOffset();
    bool moveX = canMoveX() && m.lockedAxis != 2;
    bool moveY = canMoveY() && m.lockedAxis != 1;
    // The content goes with the finger, so the offset goes the other way: 10 points to the right
    // lower offset.x by 10.
    if (moveX)
        m.rawOffset.x -= delta.x;
    if (moveY)
        m.rawOffset.y -= delta.y;

    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    // Turns the raw position into the shown one. Without bouncing the content is pinned to the
    // edge while rawOffset runs on, so the finger has to come back the same distance before the
    // content leaves the edge.
    auto resist = [this](double v, double lo, double hi, double length) {
        if (v < lo)
            return bounces_ ? lo + rubberBand(v - lo, length) : lo;
        if (v > hi)
            return bounces_ ? hi + rubberBand(v - hi, length) : hi;
        return v;
    };
    // An axis that is locked or cannot move keeps its present offset.
    Point shown = contentOffset();
    if (moveX)
        shown.x = resist(m.rawOffset.x, min.x, max.x, bounds().size.width);
    if (moveY)
        shown.y = resist(m.rawOffset.y, min.y, max.y, bounds().size.height);
    // Stored before applyOffset: a delegate may call shiftContentOffset from there, which moves
    // lastShown along, and a later store would overwrite that.
    m.lastShown = shown;
    applyOffset(shown);
    if (keyboardDismissMode_ == ScrollViewKeyboardDismissMode::Interactive)
        if (auto* w = window())
            Keyboard::shared().followInteractiveDrag(w->convertPointToScreen(pan_->locationInView(nullptr)).y);
}

// Releases the run loop and the keyboard, works out where the content should stop, lets the
// delegate change that, then starts a glide or a settle. A cancelled drag takes the same path with
// no velocity.
void ScrollView::endDrag(bool cancelled) {
    if (!dragging_)
        return;
    Motion& m = *motion_;
    // The finger is off: Default timers run again while the content moves on.
    tracking_ = false;
    if (m.heldTrackingMode) {
        m.heldTrackingMode = false;
        platform::RunLoop::main().setMode(platform::RunLoopMode::Default);
    }

    // Let go with the finger below the keyboard's top, the keyboard goes; above it, it stays.
    if (keyboardDismissMode_ == ScrollViewKeyboardDismissMode::Interactive && Keyboard::shared().isVisible()) {
        if (auto* w = window()) {
            double fingerY = w->convertPointToScreen(pan_->locationInView(nullptr)).y;
            // A cancelled drag gives -1, a height above the top of the screen, in place of the
            // finger's own.
            if (Keyboard::shared().endInteractiveDrag(cancelled ? -1 : fingerY))
                w->endEditing(true);
        }
    }

    Point fingerVelocity = pan_->velocityInView(this);
    // A finger held still for 0.15 seconds before lifting is past the 0.1 limit, so the velocity
    // measured earlier is dropped.
    if (cancelled || platform::RunLoop::main().now() - m.lastMoveTime > kStaleVelocitySeconds)
        fingerVelocity = {};
    // The content moves against the finger.
    Point velocity{canMoveX() && m.lockedAxis != 2 ? -fingerVelocity.x : 0,
                   canMoveY() && m.lockedAxis != 1 ? -fingerVelocity.y : 0};
    // Judged on the combined speed: (30, 30) is about 42 and is dropped, (40, 40) is about 57 and
    // carries on.
    if (std::hypot(velocity.x, velocity.y) < kMinimumFlickVelocity)
        velocity = {};

    Point offset = contentOffset();
    Point target;
    if (pagingEnabled_) {
        target = pagingTarget(offset, velocity);
    } else {
        // Distance the exponential slow-down covers before the content stops.
        double reach = decelerationRate_ > 0 && decelerationRate_ < 1 ? -1 / (1000 * std::log(decelerationRate_)) : 0;
        Point inRange = clampedOffset(offset);
        // With a rate of 0.998 reach is about 0.5 seconds, so 1000 points per second aims about
        // 500 points further on. Clamping the target makes a glide slow down into the edge instead
        // of running past it. A rate outside 0 to 1 gives no reach.
        target = clampedOffset(offset + velocity * reach);
        // Released past an edge: it only comes back to the edge.
        if (inRange.x != offset.x)
            target.x = inRange.x;
        if (inRange.y != offset.y)
            target.y = inRange.y;
    }

    // The velocity is passed in points per millisecond. The target goes by pointer so that the
    // delegate can choose another stopping place.
    if (auto d = delegate())
        d->scrollViewWillEndDragging(*this, velocity * (1.0 / 1000), &target);
    // A bouncing view without paging may keep a target past an edge; finishDeceleration brings the
    // content back from there.
    if (!bounces_ || pagingEnabled_)
        target = clampedOffset(target);

    dragging_ = false;
    noteScrollActivity();
    // Also true when the target equals the offset but lies past an edge, since the content still
    // has to return.
    bool willDecelerate = target != offset || clampedOffset(offset) != offset;
    decelerating_ = willDecelerate;
    // A delegate that stops or starts a motion in the next two calls changes the counter. Going on
    // regardless would override the offset it had just asked for.
    unsigned generation = ++m.generation;
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate || !decelerating_ || generation != m.generation)
        return;
    if (auto d = delegate())
        d->scrollViewWillBeginDecelerating(*this);
    if (!decelerating_ || generation != m.generation)
        return;
    // Past an edge the content springs back rather than gliding.
    bool pastEdge = clampedOffset(offset) != offset;
    // Reached only with the offset out of range, because otherwise there would have been nothing
    // to decelerate. Settling to the target itself would go nowhere.
    if (target == offset)
        startSettle(clampedOffset(offset));
    else if (pagingEnabled_ || pastEdge)
        startSettle(target);
    else
        startDeceleration(target);
}

// Finds the page to rest on. With pages 320 wide and an offset of 330, a flick forward gives
// floor(1.03) + 1 = 2 and stops at 640, a flick back gives ceil(1.03) - 1 = 1 and stops at 320,
// and no speed rounds to 320. The final clamp stops a short last page at the end of the content.
Point ScrollView::pagingTarget(Point offset, Point velocity) const {
    Size page = bounds().size;
    auto axis = [](double value, double length, double speed) {
        // A view without size on this axis has no pages, and dividing by its length must be
        // avoided.
        if (length <= 0)
            return value;
        double position = value / length;
        double index = speed > 0   ? std::floor(position) + 1
                       : speed < 0 ? std::ceil(position) - 1
                                   : std::round(position);
        return index * length;
    };
    Point target{canMoveX() ? axis(offset.x, page.width, velocity.x) : offset.x,
                 canMoveY() ? axis(offset.y, page.height, velocity.y) : offset.y};
    return clampedOffset(target);
}

// --- motion on the frame timer ---

void ScrollView::startDeceleration(Point target) {
    // The caller has already checked the generation and told the delegate; this only records the
    // start and makes sure the timer runs.
    Motion& m = *motion_;
    m.phase = Motion::Phase::Decelerate;
    m.from = contentOffset();
    m.to = target;
    m.startTime = platform::RunLoop::main().now();
    m.duration = 0;
    decelerating_ = true;
    startTimer();
}

// Eases to a page or back to an edge in a fixed time. It counts as decelerating, so step ends it
// through finishDeceleration. When called from there it goes on with the timer already running.
void ScrollView::startSettle(Point target) {
    Motion& m = *motion_;
    m.phase = Motion::Phase::Settle;
    m.from = contentOffset();
    m.to = target;
    m.startTime = platform::RunLoop::main().now();
    m.duration = kSettleDuration;
    decelerating_ = true;
    startTimer();
}

// Both callers stop earlier motion first, so this starts from an offset at rest.
void ScrollView::startAnimation(Point target, bool toTop) {
    Motion& m = *motion_;
    ++m.generation;
    m.phase = Motion::Phase::Animate;
    m.from = contentOffset();
    m.to = target;
    m.startTime = platform::RunLoop::main().now();
    m.duration = kScrollAnimationDuration;
    m.toTop = toTop;
    animating_ = true;
    startTimer();
}

void ScrollView::startTimer() {
    // finishDeceleration starts a settle from inside the timer's own callback, so a valid timer is
    // kept and not scheduled twice.
    if (motionTimer_ && motionTimer_->isValid())
        return;
    // A weak reference keeps the timer from prolonging the view's life. Locking it in the callback
    // also holds the view for the length of a step, even if a delegate lets go of it meanwhile.
    auto weak = weakFrom(this);
    motionTimer_ = platform::RunLoop::main().scheduleTimer(
        kFrameInterval, true,
        [weak](platform::Timer& timer) {
            auto self = weak.lock();
            if (!self) {
                timer.invalidate();
                return;
            }
            self->step();
        },
        platform::RunLoopMode::Common);
}

// Ends any motion where it is, without an end call to the delegate; the finish methods make that
// call themselves. dragging_ and tracking_ are left as they are.
void ScrollView::stopMotion() {
    Motion& m = *motion_;
    // Raised even when nothing was moving, so that code waiting on a delegate call notices the
    // interruption.
    ++m.generation;
    // Keeps the indicators up for a moment after real movement, but not after a stop that had
    // nothing to stop.
    if (m.phase != Motion::Phase::None || dragging_)
        noteScrollActivity();
    m.phase = Motion::Phase::None;
    decelerating_ = false;
    animating_ = false;
    zooming_ = false;
    if (motionTimer_) {
        motionTimer_->invalidate();
        motionTimer_.reset();
    }
}

// Works out one frame from the elapsed time, applies it, and finishes the motion if it has arrived
// and no delegate has replaced it.
void ScrollView::step() {
    Motion& m = *motion_;
    double elapsed = platform::RunLoop::main().now() - m.startTime;
    Point next;
    bool done = false;
    switch (m.phase) {
    case Motion::Phase::None:
        stopMotion();
        return;
    case Motion::Phase::Decelerate: {
        // The share of the way still to go. At a rate of 0.998, after 0.1 seconds, 0.998 to the
        // power 100 leaves about 82 percent. This is the same curve endDrag used for reach, so an
        // unclamped glide starts at the finger's speed.
        double kept = std::pow(decelerationRate_, elapsed * 1000);
        next = m.to + (m.from - m.to) * kept;
        // The curve never quite reaches its target, so closeness on both axes counts as arrival
        // and the offset is then set exactly.
        done = std::abs(next.x - m.to.x) < kRestDistance && std::abs(next.y - m.to.y) < kRestDistance;
        break;
    }
    case Motion::Phase::Settle:
    case Motion::Phase::Animate:
    case Motion::Phase::Zoom: {
        // A duration of 0 counts as complete and avoids the division.
        double progress = m.duration > 0 ? elapsed / m.duration : 1;
        done = progress >= 1;
        next = m.from + (m.to - m.from) * easeOut(progress);
        if (m.phase == Motion::Phase::Zoom) {
            // Scale and offset follow the same easing so that they arrive together. The last frame
            // takes toScale itself, free of rounding.
            double scale = done ? m.toScale : m.fromScale + (m.toScale - m.fromScale) * easeOut(progress);
            if (auto view = viewForZooming())
                applyZoom(*view, scale);
        }
        break;
    }
    }
    if (done)
        next = m.to;
    // Both are copied before applyOffset, because a delegate may start another motion from there
    // and m would then describe that one.
    unsigned generation = m.generation;
    Motion::Phase phase = m.phase;
    applyOffset(next);
    // A delegate that set a new offset from did scroll has ended this motion.
    if (!done || generation != m.generation)
        return;
    if (phase == Motion::Phase::Animate)
        finishAnimation();
    else if (phase == Motion::Phase::Zoom)
        finishZoom();
    else
        finishDeceleration();
}

// Ends both glides and settles. A settle aims inside the range, so one return normally brings the
// content to rest.
void ScrollView::finishDeceleration() {
    Point offset = contentOffset();
    Point inRange = clampedOffset(offset);
    // A target a delegate placed past an edge is reached, then the content comes back.
    if (inRange != offset) {
        startSettle(inRange);
        return;
    }
    // Stopped before the delegate is told, so a scroll it starts in reply is not stopped again
    // here.
    stopMotion();
    if (auto d = delegate())
        d->scrollViewDidEndDecelerating(*this);
}

void ScrollView::finishAnimation() {
    bool toTop = motion_->toTop;
    stopMotion();
    if (auto d = delegate()) {
        if (toTop)
            d->scrollViewDidScrollToTop(*this);
        else
            d->scrollViewDidEndScrollingAnimation(*this);
    }
}

// --- zooming ---

std::shared_ptr<View> ScrollView::viewForZooming() const {
    auto d = delegate();
    // No delegate, or one that offers no view, means that zooming is off. The cast is needed
    // because the delegate takes a non-const scroll view while this query is const.
    return d ? d->viewForZoomingInScrollView(const_cast<ScrollView&>(*this)) : nullptr;
}

// Gives the largest scale that still shows the whole rect: a rect of 100 by 200 in a view of 300
// by 400 allows 3 and 2, so 2. An empty rect keeps the present scale.
double ScrollView::zoomScaleForRect(const Rect& rect) const {
    Size size = bounds().size;
    double scale = zoomScale_;
    if (rect.width() > 0 && rect.height() > 0)
        scale = std::min(size.width / rect.width(), size.height / rect.height());
    // If the limits are set the wrong way round, the maximum wins.
    double lo = std::min(minimumZoomScale_, maximumZoomScale_);
    return clampValue(scale, lo, maximumZoomScale_);
}

// The rect is in the zooming view's unscaled coordinates. A rect centred on x = 150 at scale 2 in
// a view 300 wide gives 150 * 2 - 150 = 150, which puts it in the middle, unless the content ends
// too soon for that.
Point ScrollView::contentOffsetForZoomingToRect(const Rect& rect, double scale) const {
    Size size = bounds().size;
    auto view = viewForZooming();
    // The range must be that of the content at the new scale. contentSize_ still has the old one,
    // so maximumContentOffset cannot be used.
    Size natural = view ? view->bounds().size : Size{contentSize_.width / zoomScale_, contentSize_.height / zoomScale_};
    Size zoomed{natural.width * scale, natural.height * scale};
    Point min = minimumContentOffset();
    Point max{std::max(min.x, zoomed.width + contentInset_.right - size.width),
              std::max(min.y, zoomed.height + contentInset_.bottom - size.height)};
    Point centred{rect.midX() * scale - size.width / 2, rect.midY() * scale - size.height / 2};
    return {clampValue(centred.x, min.x, max.x), clampValue(centred.y, min.y, max.y)};
}

// The view keeps its natural bounds and is scaled by its transform alone. The caller has to limit
// the scale and set a fitting offset afterwards.
void ScrollView::applyZoom(View& view, double scale) {
    Size natural = view.bounds().size;
    zoomScale_ = scale;
    view.setTransform(AffineTransform::makeScale(scale, scale));
    // The transform scales around the centre, so the centre moves to keep the top left corner at
    // the content's origin. A view of 200 by 100 at scale 2 gets its centre at (200, 100) and
    // covers 400 by 200.
    view.setCenter({natural.width * scale / 2, natural.height * scale / 2});
    setContentSize({natural.width * scale, natural.height * scale});
    if (auto d = delegate())
        d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    auto view = viewForZooming();
    if (!view)
        return;
    scale = clampValue(scale, std::min(minimumZoomScale_, maximumZoomScale_), maximumZoomScale_);
    // The content point under the middle of the bounds stays there.
    Size size = bounds().size;
    Point middle = contentOffset() + Point{size.width / 2, size.height / 2};
    // Going from scale 1 to 2 at offset 100 in a view 300 wide, the middle is 250. The rect around
    // it is 150 wide from 175, and the new offset is 250 * 2 - 150 = 350, which has the same point
    // in its middle.
    Point onView{middle.x / zoomScale_, middle.y / zoomScale_};
    Rect around{onView.x - size.width / scale / 2, onView.y - size.height / scale / 2, size.width / scale,
                size.height / scale};
    Point offset = contentOffsetForZoomingToRect(around, scale);
    if (!animated) {
        stopMotion();
        applyZoom(*view, scale);
        applyOffset(offset);
        return;
    }
    // The rect has the proportions of the bounds, so zoomScaleForRect gets the same scale back
    // from it: 300 / 150 = 2.
    zoomToRect(around, true);
}

// The immediate form reports only scrollViewDidZoom; the animated one also announces the beginning
// and, through finishZoom, the end. Without a view to zoom nothing happens, and a running motion
// goes on.
void ScrollView::zoomToRect(const Rect& rect, bool animated) {
    auto view = viewForZooming();
    if (!view)
        return;
    double scale = zoomScaleForRect(rect);
    Point offset = contentOffsetForZoomingToRect(rect, scale);
    stopMotion();
    if (!animated) {
        applyZoom(*view, scale);
        applyOffset(offset);
        return;
    }
    if (auto d = delegate())
        d->scrollViewWillBeginZooming(*this, view.get());
    Motion& m = *motion_;
    ++m.generation;
    m.phase = Motion::Phase::Zoom;
    // step eases from the state recorded here, after the delegate has been told, so a change it
    // makes to offset or scale becomes the starting point.
    m.from = contentOffset();
    m.to = offset;
    m.fromScale = zoomScale_;
    m.toScale = scale;
    m.startTime = platform::RunLoop::main().now();
    m.duration = kScrollAnimationDuration;
    animating_ = true;
    zooming_ = true;
    startTimer();
}

void ScrollView::handlePinch(GestureRecognizer& recognizer) {
    auto* pinch = dynamic_cast<PinchGestureRecognizer*>(&recognizer);
    auto view = viewForZooming();
    if (!pinch || !view)
        return;
    Motion& m = *motion_;
    const Point onContent = recognizer.locationInView(this);
    // The location includes the offset, as the bounds' origin is the offset. Taking it off leaves
    // the place within the visible area, which also changes when both fingers move together and so
    // pans the content.
    const Point inBounds = onContent - contentOffset();
    switch (recognizer.state()) {
    case GestureRecognizerState::Began:
        stopMotion();
        m.pinchStartScale = zoomScale_;
        // Fixed for the whole pinch. Fingers at 200 on the content with offset 50 are 150 into the
        // view; at scale 2 the offset becomes 200 * 2 - 150 = 250, and the same point is still
        // under them.
        m.pinchAnchor = {onContent.x / zoomScale_, onContent.y / zoomScale_};
        zooming_ = true;
        if (auto d = delegate())
            d->scrollViewWillBeginZooming(*this, view.get());
        [[fallthrough]];
    case GestureRecognizerState::Changed: {
        // Starts from the scale at the beginning each time, so limiting one step does not distort
        // the next.
        double scale = clampValue(m.pinchStartScale * pinch->scale(), std::min(minimumZoomScale_, maximumZoomScale_),
                                  maximumZoomScale_);
        applyZoom(*view, scale);
        // Applied after applyZoom, because clampedOffset needs the new content size. A pinch stops
        // at the edges without a rubber band.
        applyOffset(clampedOffset({m.pinchAnchor.x * scale - inBounds.x, m.pinchAnchor.y * scale - inBounds.y}));
        noteScrollActivity();
        break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
        zooming_ = false;
        if (auto d = delegate())
            d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
        break;
    default:
        break;
    }
}

// Stopped first, so the delegate finds zooming_ cleared and may start another motion. The view
// passed is null if the delegate no longer offers one.
void ScrollView::finishZoom() {
    double scale = zoomScale_;
    stopMotion();
    auto view = viewForZooming();
    if (auto d = delegate())
        d->scrollViewDidEndZooming(*this, view.get(), scale);
}

// --- scroll indicators ---

void ScrollView::noteScrollActivity() {
    // Only the end of the hold is stored; scrollIndicatorAlpha derives the fade from it.
    indicatorsHeldUntil_ = platform::RunLoop::main().now() + kIndicatorHoldDuration;
}

void ScrollView::flashScrollIndicators() {
    noteScrollActivity();
}

// Full while something moves and during the hold, then falling evenly to 0: halfway through the
// fade it is 0.5. Before any activity was noted it is 0.
double ScrollView::scrollIndicatorAlpha() const {
    if (dragging_ || decelerating_ || animating_)
        return 1;
    if (!indicatorsHeldUntil_)
        return 0;
    double since = platform::RunLoop::main().now() - *indicatorsHeldUntil_;
    if (since <= 0)
        return 1;
    return std::max(0.0, 1 - since / kIndicatorFadeDuration);
}

namespace {
// One indicator along an axis: the track runs from lo to hi; the knob's length shows the visible share of
// the content and shrinks by any pull past an edge.
std::pair<double, double> indicatorSpan(double lo, double hi, double visible, double contentLength, double offset,
                                        double minOffset, double maxOffset) {
    double track = std::max(0.0, hi - lo);
    // A track of 400 with 500 of 2000 points visible gives a knob of 100, unless the minimum
    // length is greater. Both callers return early when the content fits, so the content is longer
    // than the visible part.
    double length = std::max(ScrollView::kIndicatorMinimumLength, track * visible / contentLength);
    double overshoot = offset < minOffset ? minOffset - offset : offset > maxOffset ? offset - maxOffset : 0;
    // A pull of 30 past the edge shortens that knob to 70. Twice the thickness is the least it
    // shrinks to, and the track's length the most it can take.
    length = std::min(track, std::max(ScrollView::kIndicatorThickness * 2, length - overshoot));
    // The knob travels over the track less its own length: halfway through the range a knob of 100
    // on a track of 400 starts 150 in. Past an edge the fraction stays at 0 or 1, so the knob
    // shrinks against that end.
    double fraction = maxOffset > minOffset ? clampValue((offset - minOffset) / (maxOffset - minOffset), 0, 1) : 0;
    return {lo + fraction * (track - length), length};
}
} // namespace

// The result is in bounds coordinates, which move with the offset, so the indicator appears to
// stand still while the content scrolls.
Rect ScrollView::verticalScrollIndicatorRect() const {
    Rect b = bounds();
    double contentLength = contentSize_.height + contentInset_.top + contentInset_.bottom;
    if (!showsVertical_ || contentLength <= b.height())
        return Rect::zero();
    // When both indicators show, each ends short of the corner where they would cross.
    bool other = !horizontalScrollIndicatorRect().isEmpty();
    double lo = b.minY() + indicatorInsets_.top + kIndicatorMargin;
    double hi =
        b.maxY() - indicatorInsets_.bottom - kIndicatorMargin - (other ? kIndicatorThickness + kIndicatorMargin : 0);
    auto [y, length] =
        indicatorSpan(lo, hi, b.height(), contentLength, b.minY(), minimumContentOffset().y, maximumContentOffset().y);
    double x = b.maxX() - indicatorInsets_.right - kIndicatorMargin - kIndicatorThickness;
    return {x, y, kIndicatorThickness, length};
}

Rect ScrollView::horizontalScrollIndicatorRect() const {
    Rect b = bounds();
    double contentLength = contentSize_.width + contentInset_.left + contentInset_.right;
    if (!showsHorizontal_ || contentLength <= b.width())
        return Rect::zero();
    // Repeats the vertical indicator's test instead of calling verticalScrollIndicatorRect, which
    // calls this method; the two would recurse without end.
    bool other = showsVertical_ && contentSize_.height + contentInset_.top + contentInset_.bottom > b.height();
    double lo = b.minX() + indicatorInsets_.left + kIndicatorMargin;
    double hi =
        b.maxX() - indicatorInsets_.right - kIndicatorMargin - (other ? kIndicatorThickness + kIndicatorMargin : 0);
    auto [x, length] =
        indicatorSpan(lo, hi, b.width(), contentLength, b.minX(), minimumContentOffset().x, maximumContentOffset().x);
    double y = b.maxY() - indicatorInsets_.bottom - kIndicatorMargin - kIndicatorThickness;
    return {x, y, length, kIndicatorThickness};
}

void ScrollView::drawOverSubviews(cairo_t* cr, const Rect& /*rect*/) {
    double alpha = scrollIndicatorAlpha();
    if (alpha <= 0)
        return;
    Color fill = indicatorStyle_ == ScrollViewIndicatorStyle::White   ? Color::whiteColor().withAlpha(0.5)
                 : indicatorStyle_ == ScrollViewIndicatorStyle::Black ? Color::blackColor().withAlpha(0.5)
                                                                      : Color::blackColor().withAlpha(0.35);
    for (const Rect& r : {verticalScrollIndicatorRect(), horizontalScrollIndicatorRect()}) {
        if (r.isEmpty())
            continue;
        // Half the shorter side, so the ends are full half circles.
        double radius = std::min(r.width(), r.height()) / 2;
        // Starts without a current point, so cairo draws no line from an earlier path to the first
        // arc. The four arcs run round the corners from the top right, and cairo joins them with
        // the straight sides.
        cairo_new_sub_path(cr);
        cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        // The style's opacity is multiplied by the fade: 0.35 at half fade is drawn at 0.175.
        cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha * alpha);
        cairo_fill(cr);
    }
}

// --- geometry and observation ---

void ScrollView::setBounds(const Rect& bounds) {
    // Read before the base class stores the new bounds. A change of size alone does not count as
    // scrolling and skips the notifications.
    Point old = contentOffset();
    bool moved = bounds.origin != old;
    if (moved)
        willChange("contentOffset");
    View::setBounds(bounds);
    if (!moved)
        return;
    // Observers come first, then the contentOffsetDidChange hook and the delegate last, all with
    // the new bounds in place.
    didChange("contentOffset");
    contentOffsetDidChange(old);
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

// Answers for the three keys this class announces through willChange and didChange, so observers
// can read the values they are told about. Other keys go to View.
std::optional<nlohmann::json> ScrollView::valueForKey(const std::string& key) const {
    if (key == "contentOffset")
        return nlohmann::json{{"x", contentOffset().x}, {"y", contentOffset().y}};
    if (key == "contentSize")
        return nlohmann::json{{"width", contentSize_.width}, {"height", contentSize_.height}};
    if (key == "contentInset")
        return nlohmann::json{{"top", contentInset_.top},
                              {"left", contentInset_.left},
                              {"bottom", contentInset_.bottom},
                              {"right", contentInset_.right}};
    return View::valueForKey(key);
}

} // namespace ui
