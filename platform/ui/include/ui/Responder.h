#pragma once

#include <vector>

namespace ui {

class Touch;
class Event;

// Base of everything that takes part in touch handling and keyboard focus (views, controllers).
// One responder in the process holds the focus at a time; a responder that goes away gives it up.
class Responder {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder();

    // Where unhandled touches go next: the superview (or a controller that owns the view).
    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Calls willBecome/didResign hooks; false when refused.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return current() == this; }
    static Responder* current();
    // Told after the focus was taken without asking (a forced end of editing), so the responder can finish
    // what it does when it resigns.
    virtual void focusTakenAway() {}

    // Default: pass to the next responder.
    virtual void touchesBegan(const std::vector<Touch*>& touches, const Event& event);
    virtual void touchesMoved(const std::vector<Touch*>& touches, const Event& event);
    virtual void touchesEnded(const std::vector<Touch*>& touches, const Event& event);
    virtual void touchesCancelled(const std::vector<Touch*>& touches, const Event& event);

protected:
    // The focus moves without asking; for subclasses that manage focus themselves.
    static void setCurrent(Responder* responder);
};

} // namespace ui
