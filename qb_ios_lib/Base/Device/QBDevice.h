#pragma once

#include "platform/Reachability.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Network kinds sent as "h_nt".
enum QBNetStatus : int64_t {
    QBNetStatusWiFi = 1,
    QBNetStatusCellular2G3G = 2,
    QBNetStatusCellularLTE = 4,
    QBNetStatusNotReachable = 1001,
    QBNetStatusCellularUnknownRadio = 1002,
    QBNetStatusCellularOldSystem = 1003,
};

// The platform's radio-technology texts.
namespace QBRadioAccessTechnology {
inline constexpr const char* GPRS = "CTRadioAccessTechnologyGPRS";
inline constexpr const char* Edge = "CTRadioAccessTechnologyEdge";
inline constexpr const char* WCDMA = "CTRadioAccessTechnologyWCDMA";
inline constexpr const char* HSDPA = "CTRadioAccessTechnologyHSDPA";
inline constexpr const char* HSUPA = "CTRadioAccessTechnologyHSUPA";
inline constexpr const char* CDMA1x = "CTRadioAccessTechnologyCDMA1x";
inline constexpr const char* CDMAEVDORev0 = "CTRadioAccessTechnologyCDMAEVDORev0";
inline constexpr const char* CDMAEVDORevA = "CTRadioAccessTechnologyCDMAEVDORevA";
inline constexpr const char* CDMAEVDORevB = "CTRadioAccessTechnologyCDMAEVDORevB";
inline constexpr const char* eHRPD = "CTRadioAccessTechnologyeHRPD";
inline constexpr const char* LTE = "CTRadioAccessTechnologyLTE";
} // namespace QBRadioAccessTechnology

// Facts about the phone. What only a phone knows (carrier, radio, hardware, system version, screen width,
// vendor and analytics ids) comes from settings "device_*", with Linux-derived defaults.
class QBDevice {
public:
    static int64_t netStatus();
    // Written once to user defaults ("QBDeviceID", "QBDeviceUUID") and kept for the process.
    static std::string deviceID();
    static std::string deviceUUID();

    // The hardware identifier ("iPhone8,1"; "x86_64" on a desktop).
    static std::string deviceModel();
    static std::string deviceName();
    static std::string deviceNameWithDeviceModel(bool withModel);

    // Empty when the phone reports no carrier.
    static std::string getCellularProviderName();
    // "unknown" before system version 7; nothing when no radio is reported.
    static std::optional<std::string> getCurrentRadioAccessTechnology();

    // Numeric addresses of every interface that is up, running and not the loopback.
    static std::vector<std::string> localIPAddresses();

    static std::string IDFV();
    static std::optional<std::string> idfvString();
    // The usage-analytics kit's identifier; nothing while that kit is not linked.
    static std::optional<std::string> umDeviceID();

    // The system version text ("10.3.1") and the same read as a number (10.3).
    static std::string systemVersionString();
    static double systemVersion();

    // The pure rules behind the operations above.
    static std::string deviceNameForModel(const std::string& model, double screenWidth);
    static int64_t netStatusFor(platform::ReachabilityState state, double systemVersion,
                                const std::optional<std::string>& radioTechnology);
    static std::vector<std::string> localIPAddressesFrom(const std::vector<platform::InterfaceAddress>& interfaces);
    // A random UUID text: 36 characters, upper-case hexadecimal with dashes.
    static std::string makeUUIDString();
};
