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

// The main screen becomes a phone or a pad of that size; the window is white and fills it.
inline std::shared_ptr<ui::Window> makeScreenWindow(double width, double height, bool pad, double scale = 2) {
    ui::Screen::main().setIdiom(pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
    ui::Screen::main().setSize({width, height});
    ui::Screen::main().setScale(scale);
    auto window = ui::View::create<ui::Window>(ui::Rect{0, 0, width, height});
    window->setBackgroundColor(ui::Color::whiteColor());
    return window;
}

} // namespace testing_support
