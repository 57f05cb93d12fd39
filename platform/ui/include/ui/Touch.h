#pragma once

#include "ui/Geometry.h"

#include <memory>
#include <vector>

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from down to up. Locations are kept in window coordinates.
class Touch : public std::enable_shared_from_this<Touch> {
public:
    TouchPhase phase() const { return phase_; }
    // A null view means window coordinates.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    // The view hit when the touch began.
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    unsigned tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    // Recognizers that take part in this touch; those that refused it are not listed.
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers() const;

private:
    friend class Window;
    friend class GestureRecognizer;
    TouchPhase phase_ = TouchPhase::Began;
    Point location_;
    Point previous_;
    std::weak_ptr<View> view_;
    std::weak_ptr<Window> window_;
    unsigned tapCount_ = 1;
    double timestamp_ = 0;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
    bool deliveredToView_ = true; // false once a recognizer took the touch from its view
};

// The touches of one delivery.
class Event {
public:
    Event(double timestamp, std::vector<Touch*> touches) : timestamp_(timestamp), touches_(std::move(touches)) {}
    double timestamp() const { return timestamp_; }
    const std::vector<Touch*>& allTouches() const { return touches_; }

private:
    double timestamp_;
    std::vector<Touch*> touches_;
};

} // namespace ui
