/*
 * Searches a view tree for the keyboard focus, stopping at the first holder, and detaches the
 * direct children of a view.
 */
#include "Base/QBAdditions/QBViewAdditions.h"

std::shared_ptr<ui::View> UIViewQBAdditions::findFirstResponder(ui::View& view) {
    // The lock gives null if no shared_ptr owns the view.
    if (view.isFirstResponder())
        return view.weak_from_this().lock();
    auto subviews = view.subviews();
    for (auto& sub : subviews)
        if (auto found = findFirstResponder(*sub))
            return found;
    return nullptr;
}

void UIViewQBAdditions::removeAllSubviews(ui::View& view) {
    // A copy: each removal changes the list.
    auto subviews = view.subviews();
    for (auto& sub : subviews)
        sub->removeFromSuperview();
}
