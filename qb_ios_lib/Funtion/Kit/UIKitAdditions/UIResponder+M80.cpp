/*
 * Walks up the responder chain to the nearest router; the default handler resumes the search from
 * its own responder, so the object keeps moving upwards.
 */
#include "Funtion/Kit/UIKitAdditions/UIResponder+M80.h"

void M80RouterResponder::m80Router(ui::Responder& self, const std::any& object) {
    UIResponderM80::m80Router(self, object);
}

void UIResponderM80::m80Router(ui::Responder& responder, const std::any& object) {
    for (ui::Responder* next = responder.nextResponder(); next; next = next->nextResponder())
        if (auto* router = dynamic_cast<M80RouterResponder*>(next)) {
            router->m80Router(*next, object);
            return;
        }
}
