/*
 * Describes the device: identifiers, model name, system version, network kind and local addresses.
 * For the hardware model and the vendor identifier a setting is asked first and the host machine
 * is the fallback. The two stored identifiers share one path: the process cache, then user
 * defaults, then a maker whose result is written back. Network status gathers reachability, system
 * version and radio text, then leaves the decision to a rule that depends only on its arguments.
 * The model name and the address list are split in the same way, so their rules can be run with
 * plain values.
 */
#include "Base/Device/QBDevice.h"

#include "platform/Hex.h"
#include "platform/Md5.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/UserDefaults.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/utsname.h>

namespace {

// These texts are the storage keys themselves. Changing one makes the next launch find nothing
// under it, and a new identifier is made in place of the old one.
constexpr const char* kDeviceIDKey = "QBDeviceID";
constexpr const char* kDeviceUUIDKey = "QBDeviceUUID";

// Read from user defaults at most once per process (and once per test, which resets shared instances).
struct QBDeviceCache {
    // Without a value until the identifier is first asked for in this process; afterwards it is
    // answered from here and user defaults are not read again.
    std::optional<std::string> deviceID;
    std::optional<std::string> deviceUUID;
};

// The holder is asked on each call instead of keeping a static reference here, so a reset of the
// shared instances also drops the cached identifiers.
QBDeviceCache& cache() {
    return *platform::Shared<QBDeviceCache>::get();
}

// A setting given as a text; an empty text counts as given.
std::optional<std::string> textSetting(const std::string& key) {
    auto value = platform::Settings::shared().value(key);
    // A setting of another type, such as a number, is treated like a missing one; converting it to
    // a string below would throw.
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::string uuidFromBytes(const std::array<unsigned char, 16>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A dash goes in before bytes 4, 6, 8 and 10, which groups the 32 digits as 8-4-4-4-12 and
        // gives 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        // High half first, so the byte 0xAF is written as "AF".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// The desktop's stand-in for the vendor identifier: stable per machine, without exposing the machine id itself.
std::optional<std::string> machineVendorIdentifier() {
    std::ifstream in("/etc/machine-id");
    std::string machineId;
    // An unreadable or blank file gives no identifier, and deviceID then moves on to its last
    // resort.
    if (!(in >> machineId) || machineId.empty())
        return std::nullopt;
    // The prefix is part of the hashed text, so changing it would change the identifier of each
    // machine that has not stored one yet.
    auto hex = platform::md5Hex("moravin-vendor:" + machineId);
    std::array<unsigned char, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(platform::hexDigitValue(hex[i * 2]) << 4 |
                                              platform::hexDigitValue(hex[i * 2 + 1]));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x30); // name-based
    // Sets the top two bits to 10, the standard UUID variant: 0x5C becomes 0x1C and then 0x9C.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return uuidFromBytes(bytes);
}

// Stored once and never changed; an empty stored value counts as missing.
std::string storedIdentifier(const char* key, std::optional<std::string>& cached,
                             const std::function<std::string()>& make) {
    // The cache reference points at the caller's field, so each identifier fills its own slot.
    if (cached)
        return *cached;
    auto& defaults = platform::UserDefaults::standard();
    std::string value = defaults.stringForKey(key).value_or("");
    if (value.empty()) {
        // The maker runs only when nothing usable is stored. Its result is written and
        // synchronized before it is returned, so the next launch reads the same text.
        value = make();
        defaults.setString(key, value);
        defaults.synchronize();
    }
    cached = value;
    return value;
}

// Built on the first call and shared afterwards by reference. The keys must match the hardware
// identifier exactly; a model that is not listed is shown by its raw identifier.
const std::map<std::string, std::string>& modelNames() {
    static const std::map<std::string, std::string> names = {
        {"iPhone1,1", "iPhone 1G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4 (GSM)"},
        {"iPhone3,2", "iPhone 4 (GSM Rev A)"},
        {"iPhone3,3", "iPhone 4 (CDMA)"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5 (GSM)"},
        {"iPhone5,2", "iPhone 5 (Global)"},
        {"iPhone5,3", "iPhone 5c (GSM)"},
        {"iPhone5,4", "iPhone 5c (Global)"},
        {"iPhone6,1", "iPhone 5s (GSM)"},
        {"iPhone6,2", "iPhone 5s (Global)"},
        {"iPhone7,1", "iPhone 6 Plus"},
        {"iPhone7,2", "iPhone 6"},
        {"iPhone8,1", "iPhone 6s"},
        {"iPhone8,2", "iPhone 6s Plus"},
        {"iPad1,1", "iPad 1G"},
        {"iPad2,1", "iPad 2 (Wi-Fi)"},
        {"iPad2,2", "iPad 2 (GSM)"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,4", "iPad 2 (Rev A)"},
        {"iPad3,1", "iPad 3 (Wi-Fi)"},
        {"iPad3,2", "iPad 3 (GSM)"},
        {"iPad3,3", "iPad 3 (Global)"},
        {"iPad3,4", "iPad 4 (Wi-Fi)"},
        {"iPad3,5", "iPad 4 (GSM)"},
        {"iPad3,6", "iPad 4 (Global)"},
        {"iPad4,1", "iPad Air (Wi-Fi)"},
        {"iPad4,2", "iPad Air (Cellular)"},
        {"iPad5,3", "iPad Air 2 (Wi-Fi)"},
        {"iPad5,4", "iPad Air 2 (Cellular)"},
        {"iPad2,5", "iPad mini 1G (Wi-Fi)"},
        {"iPad2,6", "iPad mini 1G (GSM)"},
        {"iPad2,7", "iPad mini 1G (Global)"},
        {"iPad4,4", "iPad mini 2G (Wi-Fi)"},
        {"iPad4,5", "iPad mini 2G (Cellular)"},
        {"iPad4,6", "iPad mini 2G (Cellular)"},
        {"iPad4,7", "iPad mini 3G (Wi-Fi)"},
        {"iPad4,8", "iPad mini 3G (Cellular)"},
        {"iPad4,9", "iPad mini 3G (Cellular)"},
        {"iPod1,1", "iPod touch 1G"},
        {"iPod2,1", "iPod touch 2G"},
        {"iPod3,1", "iPod touch 3G"},
        {"iPod4,1", "iPod touch 4G"},
        {"iPod5,1", "iPod touch 5G"},
        {"iPod7,1", "iPod touch 6G"},
        {"AppleTV1,1", "Apple TV 1G"},
        {"AppleTV2,1", "Apple TV 2G"},
        {"AppleTV3,1", "Apple TV 3G"},
        {"AppleTV3,2", "Apple TV 3G"},
        {"AppleTV5,3", "Apple TV 4G"},
    };
    return names;
}

} // namespace

std::string QBDevice::makeUUIDString() {
    std::random_device random;
    std::array<unsigned char, 16> bytes{};
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random() & 0xFF);
    // Marks the UUID as version 4, the random kind: 0x7B becomes 0x4B. With the variant bits
    // below, 6 of the 128 bits are fixed and 122 stay random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return uuidFromBytes(bytes);
}

std::string QBDevice::deviceID() {
    // The order of sources counts only while nothing is stored. An analytics or vendor identifier
    // that turns up later does not replace the stored one.
    return storedIdentifier(kDeviceIDKey, cache().deviceID, [] {
        if (auto analytics = umDeviceID(); analytics && !analytics->empty())
            return *analytics;
        if (auto vendor = idfvString(); vendor && !vendor->empty())
            return *vendor;
        // Ends the chain with a text that cannot be empty, which matters because an empty stored
        // value would be made anew at the next launch.
        return fmt::format("unknown-{:.6f}", platform::now());
    });
}

std::string QBDevice::deviceUUID() {
    return storedIdentifier(kDeviceUUIDKey, cache().deviceUUID, &makeUUIDString);
}

std::optional<std::string> QBDevice::umDeviceID() {
    auto value = textSetting("device_analytics_id");
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> QBDevice::idfvString() {
    // A given setting wins; an empty one means the platform offers no vendor identifier.
    if (auto configured = textSetting("device_vendor_identifier")) {
        // Stops here instead of falling through to the machine's identifier, so an empty setting
        // can switch the vendor identifier off.
        if (configured->empty())
            return std::nullopt;
        return configured;
    }
    return machineVendorIdentifier();
}

std::string QBDevice::IDFV() {
    // Callers of this form cannot tell a missing identifier from an empty one; idfvString keeps
    // the difference.
    return idfvString().value_or("");
}

std::string QBDevice::deviceModel() {
    // Unlike the vendor identifier, an empty model setting is ignored and the host's own machine
    // name is used.
    if (auto configured = textSetting("device_hardware_model"); configured && !configured->empty())
        return *configured;
    utsname name{};
    if (::uname(&name) != 0)
        return "";
    return name.machine;
}

std::string QBDevice::deviceNameForModel(const std::string& model, double screenWidth) {
    // "x86_64" is named separately because it ends in "64"; the suffix test catches names such as
    // "i386" and "i686". The size check must come first, since size() - 2 would wrap around for a
    // shorter text and compare would throw.
    bool simulator = model == "x86_64" || (model.size() >= 2 && model.compare(model.size() - 2, 2, "86") == 0);
    // The width matters only for simulators: 767 still gives the iPhone name, 768 gives the iPad
    // one.
    if (simulator)
        return screenWidth < 768 ? "iPhone Simulator" : "iPad Simulator";
    const auto& names = modelNames();
    auto it = names.find(model);
    return it == names.end() ? model : it->second;
}

std::string QBDevice::deviceName() {
    return deviceNameForModel(deviceModel(), platform::Settings::shared().number("device_screen_width", 375));
}

std::string QBDevice::deviceNameWithDeviceModel(bool withModel) {
    if (!withModel)
        return deviceName();
    // For "iPhone8,1" this gives "iPhone 6s (iPhone8,1)"; an unlisted model shows its identifier
    // twice.
    return deviceName() + " (" + deviceModel() + ")";
}

std::string QBDevice::getCellularProviderName() {
    return platform::Settings::shared().string("device_carrier_name");
}

std::string QBDevice::systemVersionString() {
    return platform::Settings::shared().string("device_system_version", "10.0");
}

double QBDevice::systemVersion() {
    // Reads the leading number ("10.3.1" -> 10.3) whatever the process locale.
    auto text = systemVersionString();
    double version = 0;
    // Parsing stops at the first character that does not fit the number. The error result is not
    // looked at: a text without a leading number leaves 0, which the version checks below treat as
    // older than 7.
    std::from_chars(text.data(), text.data() + text.size(), version);
    return version;
}

std::optional<std::string> QBDevice::getCurrentRadioAccessTechnology() {
    // Checked before the setting is read, so an old system answers "unknown" even when a radio is
    // configured.
    if (systemVersion() < 7)
        return std::string("unknown");
    auto radio = textSetting("device_radio_technology");
    if (!radio || radio->empty())
        return std::nullopt;
    return radio;
}

int64_t QBDevice::netStatusFor(platform::ReachabilityState state, double version,
                               const std::optional<std::string>& radioTechnology) {
    using platform::ReachabilityState;
    if (state == ReachabilityState::WiFi)
        return QBNetStatusWiFi;
    if (state != ReachabilityState::Cellular)
        return QBNetStatusNotReachable;
    // Must come before the radio checks: an old system reports the radio as "unknown", which would
    // otherwise end as 1002 instead of 1003.
    if (version < 7)
        return QBNetStatusCellularOldSystem;
    if (!radioTechnology)
        return QBNetStatusCellularUnknownRadio;
    if (*radioTechnology == QBRadioAccessTechnology::LTE)
        return QBNetStatusCellularLTE;
    namespace radio = QBRadioAccessTechnology;
    static const std::set<std::string> older = {
        radio::GPRS,   radio::Edge,         radio::WCDMA,        radio::HSDPA,        radio::HSUPA,
        radio::CDMA1x, radio::CDMAEVDORev0, radio::CDMAEVDORevA, radio::CDMAEVDORevB, radio::eHRPD};
    // A radio text that is neither LTE nor in this set still counts as cellular, but of unknown
    // kind.
    return older.count(*radioTechnology) ? QBNetStatusCellular2G3G : QBNetStatusCellularUnknownRadio;
}

int64_t QBDevice::netStatus() {
    auto state = platform::Reachability::shared().state();
    auto version = systemVersion();
    std::optional<std::string> radio;
    // The rule looks at the radio only for a cellular connection, so the setting is left unread
    // otherwise.
    if (state == platform::ReachabilityState::Cellular)
        radio = getCurrentRadioAccessTechnology();
    return netStatusFor(state, version, radio);
}

std::vector<std::string> QBDevice::localIPAddressesFrom(const std::vector<platform::InterfaceAddress>& interfaces) {
    std::vector<std::string> addresses;
    for (const auto& entry : interfaces) {
        // The order of the interfaces is kept and repeated addresses are not merged. No single
        // address family is picked out, so IPv4 and IPv6 texts can appear side by side.
        if (entry.up && entry.running && !entry.loopback && entry.family != 0 && !entry.address.empty())
            addresses.push_back(entry.address);
    }
    return addresses;
}

std::vector<std::string> QBDevice::localIPAddresses() {
    auto interfaces = platform::listInterfaceAddresses();
    // A failed listing gives an empty list, the same answer as having no active interface.
    return interfaces ? localIPAddressesFrom(*interfaces) : std::vector<std::string>{};
}
