#pragma once

#include "platform/Localized.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace ui {
class ViewController;
}

namespace home_screen {

// The interface text of a key (the Chinese text) in the current interface language.
using platform::localized;

// Pushes a screen animated on the opener's navigation stack with the bottom bar hidden; nothing without a stack.
void pushScreen(ui::ViewController& opener, const std::shared_ptr<ui::ViewController>& screen);
// The same for a screen others own, asked from the screen registry by class name.
void pushScreenNamed(ui::ViewController& opener, const std::string& className,
                     const nlohmann::json& arguments = nlohmann::json::object());
// Dismisses the stack when the screen is its first screen (it was presented), else pops it.
void closeScreen(ui::ViewController& screen);

} // namespace home_screen
