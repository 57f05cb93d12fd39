#pragma once

#include "ui/Responder.h"

#include <any>

// Mixed into a responder that wants objects routed up the responder chain. The default hands the object on;
// an override that does not call it keeps the object.
class M80RouterResponder {
public:
    virtual ~M80RouterResponder() = default;
    virtual void m80Router(ui::Responder& self, const std::any& object);
};

struct UIResponderM80 {
    // Hands the object to the next responder up the chain that takes routed objects; at the end of the chain
    // the object is dropped.
    static void m80Router(ui::Responder& responder, const std::any& object);
};
