#pragma once

#include <memory>
#include <string>

// Starts the hot-patch service with the application key (the "hotfix_app_key" setting, 16 hexadecimal digits)
// and asks it to synchronise. The service runs no downloaded code (see platform::HotPatch).
class HotfixManager {
public:
    static constexpr const char* kAppKeySetting = "hotfix_app_key";

    static std::shared_ptr<HotfixManager> sharedManager();

    // The application calls it once at launch, right after CrashReport::start(). A missing or malformed key
    // is logged and the service stays off.
    void start();

    // 16 hexadecimal digits. Any thread.
    static bool isValidAppKey(const std::string& key);
};
