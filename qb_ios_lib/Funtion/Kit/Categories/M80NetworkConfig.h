#pragma once

#include "platform/Reachability.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The machine's local address and Wi-Fi name.
class M80NetworkConfig {
public:
    static std::shared_ptr<M80NetworkConfig> currentConfig();

    // The IPv4 address of the last interface whose name begins with "en"; "127.0.0.1" when there is none.
    std::string localIP() const;
    // The Wi-Fi network's name; Linux offers no per-interface network information here, so it comes from the
    // "device_wifi_ssid" setting when one is given, else nothing.
    std::optional<std::string> currentSSID() const;

    static std::string localIPFromInterfaces(const std::vector<platform::InterfaceAddress>& interfaces);
};
