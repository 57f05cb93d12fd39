/*
 * Runs gesture recognizers as state machines that share touches and compete for them. Subclasses
 * watch the touches and ask for a state through setState, which decides whether the gesture may
 * start, must wait for another recognizer or fails. recognizeNow then fails the rivals, cancels
 * the touches in their views and runs the actions. A finished recognizer keeps its final state
 * until its last touch is detached; resetIfIdle then returns it to Possible and calls the
 * subclass's reset. Recognizers refer to each other, to touches and to delegates weakly, so each
 * use locks the pointer first.
 */
#include "ui/GestureRecognizer.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
using State = GestureRecognizerState;

bool isActive(State s) {
    return s == State::Began || s == State::Changed;
}
bool isFinal(State s) {
    return s == State::Ended || s == State::Cancelled || s == State::Failed;
}

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Also clears the pointer, so a null timer means that none is running; the long press relies on
// this.
void invalidate(std::shared_ptr<platform::Timer>& timer) {
    if (timer) {
        timer->invalidate();
        timer.reset();
    }
}
} // namespace

// --- Touch ---

Point Touch::locationInView(const View* view) const {
    // Touches store window coordinates, and a null view asks for exactly those.
    return view ? view->convertPointFrom(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFrom(previous_, nullptr) : previous_;
}

std::vector<std::shared_ptr<GestureRecognizer>> Touch::gestureRecognizers() const {
    std::vector<std::shared_ptr<GestureRecognizer>> result;
    for (auto& weak : recognizers_)
        if (auto r = weak.lock())
            result.push_back(std::move(r));
    return result;
}

// --- GestureRecognizer ---

GestureRecognizer::~GestureRecognizer() = default;

size_t GestureRecognizer::addAction(Action action) {
    MV_CHECK_MAIN_LOOP();
    return addActionFor(nullptr, std::move(action));
}

size_t GestureRecognizer::addActionFor(const void* target, Action action) {
    if (!action)
        return 0;
    size_t id = nextActionId_++;
    // The target is only compared in removeTarget and never followed.
    actions_.push_back({id, target, std::move(action)});
    return id;
}

void GestureRecognizer::removeAction(size_t id) {
    MV_CHECK_MAIN_LOOP();
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [id](auto& a) { return a.id == id; }),
                   actions_.end());
}

// A null target removes the actions added through addAction, which are stored without one.
void GestureRecognizer::removeTarget(const void* target) {
    MV_CHECK_MAIN_LOOP();
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [target](auto& a) { return a.target == target; }),
                   actions_.end());
}

void GestureRecognizer::fireActions() {
    // A copy, because actions may add or remove actions while the loop runs. The callers hold a
    // strong reference, since an action may also release the recognizer.
    auto actions = actions_;
    for (auto& entry : actions)
        if (entry.action)
            entry.action(*this);
}

void GestureRecognizer::setEnabled(bool enabled) {
    MV_CHECK_MAIN_LOOP();
    if (enabled == enabled_)
        return;
    if (!enabled) {
        auto self = weak_from_this().lock();
        // A gesture under way tells its actions that it was cancelled. One still undecided fails
        // without running actions, which frees the recognizers waiting for it.
        if (isActive(state_)) {
            state_ = State::Cancelled;
            fireActions();
        } else if (state_ == State::Possible && inPlay_) {
            becomeFinal(State::Failed);
        }
        // With no touches left, a final state can return to Possible at once, ready for when the
        // recognizer is enabled again.
        touches_.clear();
        enabled_ = false;
        resetIfIdle();
        return;
    }
    enabled_ = true;
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    MV_CHECK_MAIN_LOOP();
    if (!other || other.get() == this)
        return;
    // The link is kept on both sides: this one checks the other before it begins, and the other
    // reports back to its dependents when it is decided.
    requiredToFail_.push_back(other);
    other->dependents_.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const {
    MV_CHECK_MAIN_LOOP();
    Point sum;
    size_t count = 0;
    for (auto& weak : touches_)
        if (auto touch = weak.lock()) {
            sum = sum + touch->locationInView(nullptr);
            ++count;
        }
    // The average of the live touches: (10, 20) and (30, 40) give (20, 30). Once the fingers are
    // gone the last known position is used, so an action that runs late, such as a delayed tap,
    // still gets a location.
    Point inWindow = count ? Point{sum.x / count, sum.y / count} : lastLocation_;
    return view ? view->convertPointFrom(inWindow, nullptr) : inWindow;
}

// A recognizer waiting on another takes no new touches, as its own gesture is already complete
// enough to decide.
bool GestureRecognizer::acceptsTouches() const {
    return (state_ == State::Possible && !pending_) || isActive(state_);
}

bool GestureRecognizer::tracks(const Touch* touch) const {
    return std::any_of(touches_.begin(), touches_.end(), [touch](auto& w) { return w.lock().get() == touch; });
}

// Only a recognizer that has received touches and is still undecided holds others up. An idle one
// does not.
bool GestureRecognizer::blocksDependents() const {
    return enabled_ && state_ == State::Possible && inPlay_;
}

void GestureRecognizer::attach(const std::shared_ptr<Touch>& touch) {
    touches_.push_back(touch);
    lastLocation_ = touch->locationInView(nullptr);
    // Stays set after the finger lifts, until resetIfIdle. A double tap between its two taps
    // therefore still blocks the recognizers that wait for it.
    inPlay_ = true;
}

void GestureRecognizer::detach(const Touch* touch) {
    auto self = weak_from_this().lock();
    // Touches that no longer exist are dropped along with the given one.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [touch](auto& w) {
                                      auto t = w.lock();
                                      return !t || t.get() == touch;
                                  }),
                   touches_.end());
    if (touch)
        lastLocation_ = touch->locationInView(nullptr);
    resetIfIdle();
}

void GestureRecognizer::resetIfIdle() {
    // Both conditions matter: a final state must last while fingers are down, or the same touch
    // could start the gesture again, and an undecided recognizer without touches must keep its
    // progress, such as the taps counted so far.
    if (!touches_.empty() || !isFinal(state_))
        return;
    state_ = State::Possible;
    pending_ = false;
    inPlay_ = false;
    reset();
}

bool GestureRecognizer::shouldBegin() {
    if (auto d = delegate_.lock(); d && !d->gestureRecognizerShouldBegin(*this))
        return false;
    // Each view the touches passed through on the way to this recognizer's view may refuse.
    for (auto& weak : touches_) {
        auto touch = weak.lock();
        if (!touch)
            continue;
        auto hit = touch->view();
        // Walks from the view that was hit up to this recognizer's own view, which is asked too.
        // This is where a Control inside the view turns down a single tap.
        for (View* v = hit.get(); v; v = v->superview().get()) {
            if (!v->gestureRecognizerShouldBegin(*this))
                return false;
            if (v == view_)
                break;
        }
    }
    return true;
}

// Starting from Possible goes through the checks below; an active gesture may change, end or be
// cancelled, each time running the actions. Failed or Cancelled from Possible becomes Failed and
// runs none. Other requests, such as Changed before Began, have no effect.
void GestureRecognizer::setState(GestureRecognizerState state) {
    if (!enabled_)
        return;
    auto self = weak_from_this().lock();
    if (state_ == State::Possible && (state == State::Began || state == State::Ended)) {
        // The first request is already waiting, so repeats from further moves are dropped.
        if (pending_)
            return;
        if (!shouldBegin()) {
            becomeFinal(State::Failed);
            return;
        }
        for (auto& weak : requiredToFail_) {
            auto other = weak.lock();
            if (!other)
                continue;
            // The recognizer that had to fail has won, so this one can no longer start.
            if (isActive(other->state_) || other->state_ == State::Ended) {
                becomeFinal(State::Failed);
                return;
            }
            if (other->blocksDependents()) {
                // Waits with state_ still Possible. A single tap that requires a double tap to
                // fail stops here on the first lift; when the double tap's timer runs out,
                // dependencyFinished resumes with pendingState_.
                pending_ = true;
                pendingState_ = state;
                return;
            }
        }
        recognizeNow(state);
        // Matters when an ended gesture has no touches left. Otherwise the reset comes from
        // detach.
        resetIfIdle();
        return;
    }
    if (state == State::Changed && isActive(state_)) {
        state_ = State::Changed;
        fireActions();
    } else if (state == State::Ended && isActive(state_)) {
        state_ = State::Ended;
        fireActions();
    } else if (state == State::Cancelled && isActive(state_)) {
        state_ = State::Cancelled;
        fireActions();
    } else if ((state == State::Failed || state == State::Cancelled) && state_ == State::Possible) {
        becomeFinal(State::Failed);
        return;
    }
    resetIfIdle();
}

void GestureRecognizer::recognizeNow(GestureRecognizerState state) {
    // Both are set before any rival is failed: a rival may report back to this recognizer, and
    // dependencyFinished must then find nothing pending, or the gesture would be recognized twice.
    pending_ = false;
    state_ = state;
    // Recognizers sharing these touches that have not recognized yet fail, unless a delegate lets the two
    // recognize together.
    std::vector<std::shared_ptr<GestureRecognizer>> others;
    // Rivals are gathered first, without duplicates and with strong references, because failing
    // them below can change or release things.
    for (auto& weak : touches_) {
        auto touch = weak.lock();
        if (!touch)
            continue;
        for (auto& other : touch->gestureRecognizers())
            if (other.get() != this && std::find(others.begin(), others.end(), other) == others.end())
                others.push_back(other);
    }
    for (auto& other : others) {
        if (other->state_ != State::Possible)
            continue;
        auto mine = delegate_.lock();
        auto theirs = other->delegate_.lock();
        // One delegate's consent is enough. With no delegate on either side, the rival fails.
        bool together = (mine && mine->gestureRecognizerShouldRecognizeSimultaneously(*this, *other)) ||
                        (theirs && theirs->gestureRecognizerShouldRecognizeSimultaneously(*other, *this));
        if (!together)
            other->becomeFinal(State::Failed);
    }
    // Dependents waiting for this recognizer to fail now fail themselves; those not yet waiting
    // find out when they call setState.
    for (auto& weak : dependents_)
        if (auto dependent = weak.lock())
            dependent->dependencyFinished(*this, false);
    if (cancelsTouchesInView_) {
        for (auto& weak : touches_) {
            auto touch = weak.lock();
            if (!touch || !touch->deliveredToView_)
                continue;
            // Cleared before the call, so a touch is cancelled in its view once even if a second
            // recognizer also succeeds.
            touch->deliveredToView_ = false;
            if (auto view = touch->view())
                view->touchesCancelled({touch.get()}, Event(touch->timestamp(), {touch.get()}));
        }
    }
    // Runs last, when the rivals have failed and the views have let go of the touches.
    fireActions();
}

// Settles the recognizer without running its actions and lets waiting dependents proceed if it
// failed. A state that is already final is kept.
void GestureRecognizer::becomeFinal(GestureRecognizerState state) {
    if (isFinal(state_))
        return;
    auto self = weak_from_this().lock();
    bool wasPending = pending_;
    pending_ = false;
    // Set before the dependents are told, because they call blocksDependents, which would
    // otherwise still see this one as undecided.
    state_ = state;
    (void)wasPending;
    if (state == State::Failed)
        for (auto& weak : dependents_)
            if (auto dependent = weak.lock())
                dependent->dependencyFinished(*this, true);
    resetIfIdle();
}

void GestureRecognizer::dependencyFinished(GestureRecognizer&, bool failed) {
    if (!pending_)
        return;
    auto self = weak_from_this().lock();
    if (!failed) {
        becomeFinal(State::Failed);
        return;
    }
    // One failure is not enough: with two required recognizers, the gesture waits until neither is
    // undecided.
    for (auto& weak : requiredToFail_)
        if (auto other = weak.lock(); other && other->blocksDependents())
            return; // still waiting on another
    recognizeNow(pendingState_);
    resetIfIdle();
}

void GestureRecognizer::touchesBegan(const std::vector<Touch*>&) {
    MV_CHECK_MAIN_LOOP();
}
void GestureRecognizer::touchesMoved(const std::vector<Touch*>&) {
    MV_CHECK_MAIN_LOOP();
}
void GestureRecognizer::touchesEnded(const std::vector<Touch*>&) {
    MV_CHECK_MAIN_LOOP();
}
void GestureRecognizer::touchesCancelled(const std::vector<Touch*>&) {
    MV_CHECK_MAIN_LOOP();
    // A gesture that had not begun ends as Failed, since setState turns Cancelled into Failed from
    // Possible.
    setState(State::Cancelled);
}

// --- Tap ---

TapGestureRecognizer::~TapGestureRecognizer() {
    stopTimer();
}

void TapGestureRecognizer::stopTimer() {
    invalidate(timer_);
}

void TapGestureRecognizer::touchesBegan(const std::vector<Touch*>& touches) {
    // The next tap came in time, so the limit on the gap no longer applies; the timer runs only
    // between taps.
    stopTimer();
    if (touches.empty())
        return;
    Point location = touches.front()->locationInView(nullptr);
    // While no tap has been counted this sets the reference point. Later taps of the series must
    // land within 45 of it.
    if (taps_ == 0)
        start_ = location;
    else if (distance(location, start_) > 45) {
        setState(State::Failed);
        return;
    }
    if (numberOfTouches() > touchesRequired_)
        setState(State::Failed);
}

void TapGestureRecognizer::touchesMoved(const std::vector<Touch*>& touches) {
    for (auto* touch : touches)
        if (distance(touch->locationInView(nullptr), start_) > kAllowableMovement) {
            setState(State::Failed);
            return;
        }
}

void TapGestureRecognizer::touchesEnded(const std::vector<Touch*>& touches) {
    for (auto* touch : touches)
        if (distance(touch->locationInView(nullptr), start_) > kAllowableMovement) {
            setState(State::Failed);
            return;
        }
    // Only when the last finger of this tap lifts.
    if (numberOfTouches() > touches.size())
        return;
    // With two taps required, the first lift makes the count 1 and starts the timer below, and the
    // second makes it 2 and asks for recognition.
    if (++taps_ >= tapsRequired_) {
        setState(State::Recognized);
        return;
    }
    // The timer holds the recognizer weakly, so a pending timer does not keep it alive, and does
    // nothing if it has gone.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = platform::RunLoop::main().scheduleTimer(
        kMaximumTapInterval, false,
        [weak](platform::Timer&) {
            if (auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock())) {
                // Dropped before setState, which may reset the recognizer and would otherwise
                // invalidate the timer that is just firing.
                self->timer_.reset();
                self->setState(State::Failed);
            }
        },
        platform::RunLoopMode::Common);
}

void TapGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) {
    stopTimer();
    setState(State::Failed);
}

void TapGestureRecognizer::reset() {
    stopTimer();
    // Happens only after a final state; between the taps of a series the state is still Possible
    // and the count survives.
    taps_ = 0;
}

// --- Long press ---

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
    stopTimer();
}

void LongPressGestureRecognizer::stopTimer() {
    invalidate(timer_);
}

void LongPressGestureRecognizer::touchesBegan(const std::vector<Touch*>& touches) {
    // A running timer means that an earlier finger is already being timed, so another finger does
    // not restart the wait.
    if (touches.empty() || state() != State::Possible || timer_)
        return;
    start_ = touches.front()->locationInView(nullptr);
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = platform::RunLoop::main().scheduleTimer(
        minimumPressDuration_, false,
        [weak](platform::Timer&) {
            if (auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock())) {
                self->timer_.reset();
                // The press begins while the finger is still down, without waiting for the lift.
                self->setState(State::Began);
            }
        },
        platform::RunLoopMode::Common);
}

void LongPressGestureRecognizer::touchesMoved(const std::vector<Touch*>& touches) {
    // Once the press has begun, the finger may travel any distance and each move is reported.
    // Before that, moving past the allowed distance fails it.
    if (isActive(state())) {
        setState(State::Changed);
        return;
    }
    for (auto* touch : touches)
        if (distance(touch->locationInView(nullptr), start_) > allowableMovement_) {
            stopTimer();
            setState(State::Failed);
            return;
        }
}

void LongPressGestureRecognizer::touchesEnded(const std::vector<Touch*>&) {
    stopTimer();
    // Lifting before the timer fires means the press was too short, so it fails.
    setState(isActive(state()) ? State::Ended : State::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) {
    stopTimer();
    setState(isActive(state()) ? State::Cancelled : State::Failed);
}

void LongPressGestureRecognizer::reset() {
    stopTimer();
}

// --- Pan ---

Point PanGestureRecognizer::translationInView(const View* view) const {
    if (!view)
        return current_ - start_;
    // Both points are converted before subtracting, so the view's offset cancels out while its
    // scale and rotation still count.
    return view->convertPointFrom(current_, nullptr) - view->convertPointFrom(start_, nullptr);
}

// Moves the start so that the current finger position yields the given translation: at (50, 50), a
// translation of (10, 0) puts the start at (40, 50). Setting zero after each change gives steps
// instead of a running total.
void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    if (!view) {
        start_ = current_ - translation;
        return;
    }
    Point currentInView = view->convertPointFrom(current_, nullptr);
    start_ = view->convertPointTo(currentInView - translation, nullptr);
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (!view)
        return velocity_;
    // A velocity is a direction, not a position, so the converted origin is subtracted to remove
    // the view's offset.
    return view->convertPointFrom(velocity_, nullptr) - view->convertPointFrom(Point{}, nullptr);
}

void PanGestureRecognizer::touchesBegan(const std::vector<Touch*>& touches) {
    // A second finger must not move the start that the first one set.
    if (touches.empty() || state() != State::Possible || numberOfTouches() > 1)
        return;
    start_ = current_ = touches.front()->locationInView(nullptr);
    velocity_ = {};
    lastTime_ = platform::RunLoop::main().now();
}

void PanGestureRecognizer::touchesMoved(const std::vector<Touch*>& touches) {
    if (touches.empty())
        return;
    Point previous = current_;
    current_ = touches.front()->locationInView(nullptr);
    double now = platform::RunLoop::main().now();
    double dt = now - lastTime_;
    // Two moves with the same time keep the previous velocity instead of dividing by zero. A step
    // of 10 over 0.02 gives 500.
    if (dt > 0)
        velocity_ = {(current_.x - previous.x) / dt, (current_.y - previous.y) / dt};
    lastTime_ = now;
    // The pan begins once the finger is kHysteresis away from the start. start_ stays where it
    // was, so the first translation already includes that distance.
    if (isActive(state()))
        setState(State::Changed);
    else if (state() == State::Possible && distance(current_, start_) >= kHysteresis)
        setState(State::Began);
}

void PanGestureRecognizer::touchesEnded(const std::vector<Touch*>& touches) {
    // The lift updates the position but not the velocity, so an action for the end reads the speed
    // of the last move.
    if (!touches.empty())
        current_ = touches.front()->locationInView(nullptr);
    setState(isActive(state()) ? State::Ended : State::Failed);
}

void PanGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) {
    setState(isActive(state()) ? State::Cancelled : State::Failed);
}

void PanGestureRecognizer::reset() {
    // The actions for the end have run by now, so they still saw the velocity.
    velocity_ = {};
}

// --- Pinch ---

std::optional<double> PinchGestureRecognizer::spread() const {
    std::vector<Point> points;
    for (auto& weak : touches())
        if (auto touch = weak.lock())
            points.push_back(touch->locationInView(nullptr));
    // Fewer than two live touches have no distance between them; beyond two, only the first two
    // are measured.
    if (points.size() < 2)
        return std::nullopt;
    return distance(points[0], points[1]);
}

void PinchGestureRecognizer::setScale(double scale) {
    // The next scale counts from here, as the platform's recognizer does.
    if (auto now = spread(); now && scale > 0)
        startSpread_ = *now / scale;
    scale_ = scale;
}

void PinchGestureRecognizer::touchesBegan(const std::vector<Touch*>&) {
    if (state() != State::Possible)
        return;
    // A third finger fails a pinch that has not begun; the state check above leaves a running one
    // alone.
    if (numberOfTouches() > 2) {
        setState(State::Failed);
        return;
    }
    if (auto now = spread())
        startSpread_ = *now;
}

void PinchGestureRecognizer::touchesMoved(const std::vector<Touch*>&) {
    auto now = spread();
    // A starting distance of 0 means that two fingers have not yet been measured, and it must not
    // be divided by.
    if (!now || startSpread_ <= 0)
        return;
    if (isActive(state())) {
        scale_ = *now / startSpread_;
        setState(State::Changed);
    } else if (state() == State::Possible && std::abs(*now - startSpread_) >= kHysteresis) {
        scale_ = *now / startSpread_;
        setState(State::Began);
    }
}

void PinchGestureRecognizer::touchesEnded(const std::vector<Touch*>&) {
    // Lifting a finger ends a running pinch. One that has not begun survives while more than one
    // touch is held, so the fingers need not lift together.
    if (isActive(state()))
        setState(State::Ended);
    else if (state() == State::Possible && numberOfTouches() <= 1)
        setState(State::Failed);
}

void PinchGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) {
    setState(isActive(state()) ? State::Cancelled : State::Failed);
}

void PinchGestureRecognizer::reset() {
    // Makes touchesMoved wait until touchesBegan has measured a new pair of fingers.
    startSpread_ = 0;
    scale_ = 1;
}

} // namespace ui
