/*
 * Tracks the one first responder in a global pointer and passes it on by consent: the current
 * holder must resign before another takes over. Touch events travel along the nextResponder chain
 * until an override stops them or the chain ends.
 */
#include "ui/Responder.h"

#include "ui/MenuController.h"

namespace ui {

namespace {
Responder* g_firstResponder = nullptr;
}

// The pointer does not own its target, so a dying holder clears it without asking
// canResignFirstResponder.
Responder::~Responder() {
    if (g_firstResponder == this) {
        g_firstResponder = nullptr;
        MenuController::responderResigned(*this);
    }
}

Responder* Responder::current() {
    return g_firstResponder;
}
// Skips the consent checks and does not tell MenuController.
void Responder::setCurrent(Responder* responder) {
    g_firstResponder = responder;
}

bool Responder::becomeFirstResponder() {
    if (g_firstResponder == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (g_firstResponder && !g_firstResponder->resignFirstResponder())
        return false;
    g_firstResponder = this;
    return true;
}

bool Responder::resignFirstResponder() {
    if (g_firstResponder != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    // Cleared before MenuController hears of it, so current() is already null there.
    g_firstResponder = nullptr;
    MenuController::responderResigned(*this);
    return true;
}

void Responder::touchesBegan(const std::vector<Touch*>& touches, const Event& event) {
    if (auto* next = nextResponder())
        next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
    if (auto* next = nextResponder())
        next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
    if (auto* next = nextResponder())
        next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const std::vector<Touch*>& touches, const Event& event) {
    if (auto* next = nextResponder())
        next->touchesCancelled(touches, event);
}

} // namespace ui
