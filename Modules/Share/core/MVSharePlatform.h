#pragma once

#include <array>
#include <cstdint>
#include <string>

// The share platforms by the numbers that the share sheets, the social kits and every finish callback exchange.
enum MVSharePlatformType : int64_t {
    MVSharePlatformTypeWechatTimeline = 1,
    MVSharePlatformTypeWechatSession = 2,
    MVSharePlatformTypeSinaWeibo = 3,
    MVSharePlatformTypeQzone = 4,
    MVSharePlatformTypeQQ = 5,
    MVSharePlatformTypeMoravinFriend = 6,
    MVSharePlatformTypeCopyLink = 7,
};

// When a sheet offers a platform's item.
enum class MVSharePlatformOffer {
    WechatInstalled,
    QQInstalled,
    Always,
    // Only where the sheet's entry asks for sharing inside the application.
    InAppSharing,
};

// A platform's item in the share sheets: skin image names and the title's string-table key.
struct MVSharePlatformItem {
    MVSharePlatformType type;
    const char* imageName;
    const char* highlightedImageName;
    const char* title;
    MVSharePlatformOffer offeredWhen;

    std::string localizedTitle() const;
};

class MVSharePlatform {
public:
    MVSharePlatform() = delete;

    // The seven platforms in their numbers' order.
    static const std::array<MVSharePlatformItem, 7>& items();
    // Nothing for a number that names no platform.
    static const MVSharePlatformItem* itemWithType(int64_t type);
    static bool isPlatformType(int64_t type) { return itemWithType(type) != nullptr; }
};
