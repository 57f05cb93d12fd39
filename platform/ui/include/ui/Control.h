#pragma once

#include "ui/Touch.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

// Numbered as the platform numbers them.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

enum ControlEvents : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x00000FFF,
    ControlEventAllEditingEvents = 0x000F0000,
    ControlEventAllEvents = 0xFFFFFFFF,
};

enum class ContentHorizontalAlignment { Center = 0, Left, Right, Fill };
enum class ContentVerticalAlignment { Center = 0, Top, Bottom, Fill };

// A view that tracks one touch at a time and turns it into control events, each sent to the actions
// registered for it, in registration order.
//
// Tracking: touch down highlights and sends touch-down (and touch-down-repeat for a second tap); moves send
// drag-inside or drag-outside, with drag-exit and drag-enter as the touch crosses the edge; lifting sends
// touch-up-inside or touch-up-outside, a cancel sends touch-cancel. "Inside" reaches kTouchSlop points past
// the bounds, as the platform measures it. A disabled control sends nothing and passes touches on.
class Control : public View {
public:
    using Action = std::function<void(Control& sender, const Event* event)>;
    static constexpr double kTouchSlop = 70;

    Control();
    explicit Control(const Rect& frame);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // The ControlState bits of the flags above.
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    // Returns an id for removeAction.
    size_t addAction(Action action, unsigned events);
    // The target is held weakly; its action is skipped once it is gone.
    template <class T>
    size_t addTarget(const std::shared_ptr<T>& target, void (T::*method)(Control&), unsigned events) {
        std::weak_ptr<T> weak = target;
        return addEntry(
            target.get(),
            [weak, method](Control& sender, const Event*) {
                if (auto t = weak.lock())
                    ((*t).*method)(sender);
            },
            events);
    }
    void removeAction(size_t id);
    // A null target removes every action for the events.
    void removeTarget(const void* target, unsigned events = ControlEventAllEvents);
    unsigned allControlEvents() const;
    size_t actionCount(unsigned events) const;
    virtual void sendActionsForControlEvents(unsigned events, const Event* event = nullptr);

    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    // Subclass hooks for the tracked touch; a false answer stops tracking.
    virtual bool beginTrackingWithTouch(const Touch& /*touch*/, const Event* /*event*/) { return true; }
    virtual bool continueTrackingWithTouch(const Touch& /*touch*/, const Event* /*event*/) { return true; }
    virtual void endTrackingWithTouch(const Touch* /*touch*/, const Event* /*event*/) {}
    virtual void cancelTrackingWithEvent(const Event* /*event*/) {}

    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;

    // Single taps belong to the control, not to tap recognizers of its ancestors.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    // Called after enabled, selected or highlighted changed.
    virtual void stateDidChange() { setNeedsDisplay(); }
    size_t addEntry(const void* target, Action action, unsigned events);
    bool isInsideWithSlop(Point point) const;

private:
    struct Entry {
        size_t id;
        const void* target;
        Action action;
        unsigned events;
    };

    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    Touch* trackedTouch_ = nullptr; // valid between began and ended/cancelled of that touch
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
    std::vector<Entry> entries_;
    size_t nextId_ = 1;
};

using ControlRef = std::shared_ptr<Control>;

} // namespace ui
