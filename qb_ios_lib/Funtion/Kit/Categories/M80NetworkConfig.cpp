/*
 * Answers two questions about the machine's network, one from the system's interface list and one
 * from a stored setting.
 */
#include "Funtion/Kit/Categories/M80NetworkConfig.h"

#include "platform/Settings.h"
#include "platform/SharedInstances.h"

#include <netinet/in.h>

std::shared_ptr<M80NetworkConfig> M80NetworkConfig::currentConfig() {
    return platform::Shared<M80NetworkConfig>::get();
}

std::string M80NetworkConfig::localIPFromInterfaces(const std::vector<platform::InterfaceAddress>& interfaces) {
    std::string address = "127.0.0.1";
    for (const auto& entry : interfaces) {
        // No break, so the last match wins: given eth0, enp2s0 and enp3s0 in that order, the
        // address of enp3s0 is returned.
        if (entry.family == AF_INET && entry.name.rfind("en", 0) == 0)
            address = entry.address;
    }
    return address;
}

std::string M80NetworkConfig::localIP() const {
    auto interfaces = platform::listInterfaceAddresses();
    // A failed listing gives the same loopback address as a list without a match.
    return interfaces ? localIPFromInterfaces(*interfaces) : "127.0.0.1";
}

std::optional<std::string> M80NetworkConfig::currentSSID() const {
    auto ssid = platform::Settings::shared().string("device_wifi_ssid");
    if (ssid.empty())
        return std::nullopt;
    return ssid;
}
