/*
 * Reaches the shared screen instance and turns its version text into a number.
 */
#include "ui/Screen.h"

#include "platform/SharedInstances.h"

#include <cstdlib>

namespace ui {

Screen& Screen::main() {
    return *platform::Shared<Screen>::get();
}

double Screen::systemVersionNumber() const {
    // "10.3.1" reads as 10.3: only the first two components count.
    auto firstDot = systemVersion_.find('.');
    std::string majorMinor = systemVersion_;
    if (firstDot != std::string::npos) {
        auto secondDot = systemVersion_.find('.', firstDot + 1);
        if (secondDot != std::string::npos)
            majorMinor = systemVersion_.substr(0, secondDot);
    }
    // Text that does not start with a number, the empty string included, gives 0 rather than an
    // error.
    return std::strtod(majorMinor.c_str(), nullptr);
}

} // namespace ui
