#pragma once

#include "ui/View.h"

#include <memory>

// View-tree helpers.
struct UIViewQBAdditions {
    // The view itself when it holds the keyboard focus, else the first holder found depth first through the
    // subviews in order; nothing otherwise.
    static std::shared_ptr<ui::View> findFirstResponder(ui::View& view);
    static void removeAllSubviews(ui::View& view);
};
