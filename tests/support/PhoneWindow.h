#pragma once

#include "ui/Screen.h"
#include "ui/Window.h"

#include <memory>

namespace testing_support {

// The phone every screen test draws on: 375 × 667 points at scale 2, with a white window that fills it.
inline std::shared_ptr<ui::Window> makePhoneWindow() {
    ui::Screen::main().setSize({375, 667});
    ui::Screen::main().setScale(2);
    auto window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
    window->setBackgroundColor(ui::Color::whiteColor());
    return window;
}

} // namespace testing_support
