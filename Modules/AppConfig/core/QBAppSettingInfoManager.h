#pragma once

#include <optional>
#include <string>

// Facts of the build from the application's property list: version, build, source revision and
// distribution channel. Each is read once per process, on first request, and kept.
class QBAppSettingInfoManager {
public:
    // "CFBundleShortVersionString".
    static std::optional<std::string> version();
    // "CFBundleVersion".
    static std::optional<std::string> buildVersion();
    // "GitHash".
    static std::optional<std::string> gitVersion();
    // "ChannelId"; "appstore" for the store build.
    static std::optional<std::string> channelId();

    // Copies the four facts, freshly read, into the user defaults the system settings page lists
    // ("version_preference", "build_preference", "hg_preference", "channelId_preference"); a missing fact
    // removes its key.
    static void setSettingInfo();
};
