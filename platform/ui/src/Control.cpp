/*
 * Turns the touches a view receives into control events and keeps the enabled, selected and
 * highlighted flags that state() reports as bits. A touch is followed from touchesBegan until it
 * ends, is cancelled or the control is disabled, and trackedTouch_ names it so that other fingers
 * are ignored. The tracking hooks run and the highlight changes before the actions for the event
 * are sent, so an action sees the new state. Actions live in entries_, each with a mask of the
 * events it wants.
 */
#include "ui/Control.h"

#include "ui/GestureRecognizer.h"

#include <algorithm>

namespace ui {

Control::Control() : Control(Rect{}) {}

Control::Control(const Rect& frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!enabled) {
        // A control switched off mid-touch lets the touch go without events.
        tracking_ = false;
        // With no tracked touch, later moves and the lift of this finger match nothing, even if
        // the control is enabled again before it lifts.
        trackedTouch_ = nullptr;
        highlighted_ = false;
    }
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    stateDidChange();
}

// The flags combine: a selected control under a finger reports both Highlighted and Selected.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_)
        s |= ControlStateHighlighted;
    if (!enabled_)
        s |= ControlStateDisabled;
    if (selected_)
        s |= ControlStateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    horizontalAlignment_ = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    verticalAlignment_ = alignment;
    setNeedsLayout();
}

// --- actions ---

size_t Control::addEntry(const void* target, Action action, unsigned events) {
    // Returns 0 to say that nothing was stored, since an entry without a callable or without
    // events could not fire.
    if (!action || events == 0)
        return 0;
    size_t id = nextId_++;
    entries_.push_back({id, target, std::move(action), events});
    return id;
}

size_t Control::addAction(Action action, unsigned events) {
    return addEntry(nullptr, std::move(action), events);
}

void Control::removeAction(size_t id) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; }),
                   entries_.end());
}

// Takes the given event bits away from matching entries and drops an entry once no bits are left.
// A null target matches every entry, including those from addAction. An entry for TouchDown and
// TouchUpInside that loses TouchDown keeps firing for TouchUpInside.
void Control::removeTarget(const void* target, unsigned events) {
    for (auto& entry : entries_)
        if (!target || entry.target == target)
            entry.events &= ~events;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.events == 0; }),
                   entries_.end());
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (const auto& entry : entries_)
        all |= entry.events;
    return all;
}

// Counts entries, not events: one that shares several bits with the mask counts once.
size_t Control::actionCount(unsigned events) const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [events](const Entry& e) { return (e.events & events) != 0; }));
}

// An entry runs once per call even if several of its bits match, as with TouchDown and
// TouchDownRepeat sent together. An action removed during the round still runs in it, and one
// added waits for the next.
void Control::sendActionsForControlEvents(unsigned events, const Event* event) {
    // A copy: actions may add or remove actions, or let the last owner of the control go.
    auto self = weak_from_this().lock();
    auto entries = entries_;
    for (auto& entry : entries)
        if ((entry.events & events) != 0 && entry.action)
            entry.action(*this, event);
}

// --- tracking ---

bool Control::isInsideWithSlop(Point point) const {
    // Negative insets grow the bounds, so a finger slightly past the edge still counts as inside.
    Rect b = bounds();
    return b.insetBy(-kTouchSlop, -kTouchSlop).contains(point);
}

void Control::touchesBegan(const std::vector<Touch*>& touches, const Event& event) {
    if (!enabled_ || touches.empty()) {
        View::touchesBegan(touches, event);
        return;
    }
    if (tracking_)
        return;
    // Holds the control until the method returns, since the hooks and actions below may release
    // its last owner.
    auto self = weak_from_this().lock();
    Touch* touch = touches.front();
    trackedTouch_ = touch;
    touchInside_ = true;
    // A false result switches off only the later tracking hooks. trackedTouch_ stays set, so the
    // drag and up events are still sent.
    tracking_ = beginTrackingWithTouch(*touch, &event);
    setHighlighted(true);
    unsigned events = ControlEventTouchDown;
    if (touch->tapCount() > 1)
        events |= ControlEventTouchDownRepeat;
    sendActionsForControlEvents(events, &event);
}

void Control::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
    if (!enabled_ || touches.empty()) {
        View::touchesMoved(touches, event);
        return;
    }
    Touch* touch = touches.front();
    if (touch != trackedTouch_)
        return;
    auto self = weak_from_this().lock();
    bool wasInside = touchInside_;
    touchInside_ = isInsideWithSlop(touch->locationInView(this));
    setHighlighted(touchInside_);
    if (tracking_)
        tracking_ = continueTrackingWithTouch(*touch, &event);
    unsigned events = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Crossing the edge adds a second bit to the same send: leaving gives DragOutside together
    // with DragExit.
    if (wasInside != touchInside_)
        events |= touchInside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(events, &event);
}

void Control::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
    if (!enabled_ || touches.empty()) {
        View::touchesEnded(touches, event);
        return;
    }
    Touch* touch = touches.front();
    if (touch != trackedTouch_)
        return;
    auto self = weak_from_this().lock();
    touchInside_ = isInsideWithSlop(touch->locationInView(this));
    // Cleared before the hooks and actions run, so they find the control no longer holding the
    // touch.
    trackedTouch_ = nullptr;
    if (tracking_)
        endTrackingWithTouch(touch, &event);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside, &event);
    touchInside_ = false;
}

void Control::touchesCancelled(const std::vector<Touch*>& touches, const Event& event) {
    // Needs no check of enabled_, because disabling clears trackedTouch_ and the touch then goes
    // to View.
    if (touches.empty() || touches.front() != trackedTouch_) {
        View::touchesCancelled(touches, event);
        return;
    }
    auto self = weak_from_this().lock();
    trackedTouch_ = nullptr;
    if (tracking_)
        cancelTrackingWithEvent(&event);
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel, &event);
}

// Refuses a one-finger single tap that belongs to another view, so a tap on the control does not
// also set off a recognizer on a view around it. The control's own recognizers and other gestures
// may begin.
bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    if (recognizer.view() == this)
        return true;
    auto* tap = dynamic_cast<TapGestureRecognizer*>(&recognizer);
    return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}

} // namespace ui
