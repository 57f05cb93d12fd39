#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace platform::kit_page {

// The other application's own screen in the window (a social or a payment application): its name in a bar of its
// colour over the page at the address. A step to an address of the returning scheme closes the screen and hands
// that address to this application (once), as the phone does when the other application returns; other addresses
// that are not web pages go nowhere. Shown over `over`'s top-most presented screen, else over the window's; the
// same application's screen already up loads the new page.
void show(const std::string& appName, uint32_t barColor, const std::string& sourceApplication, std::string url,
          std::string returnScheme, std::shared_ptr<ui::ViewController> over = nullptr);

} // namespace platform::kit_page
