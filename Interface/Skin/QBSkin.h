#pragma once

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"
#include "ui/Color.h"
#include "ui/Image.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

// The shared skin: named colours from the bundle's skin table and images by name. Main run loop only.
//
// The table ("Skin.json" in the resources) maps a colour name to "RRGGBB" (any form the hex colour reader
// takes) or "RRGGBB,AA" with AA a hexadecimal alpha in hundredths. Images are "<name>@2x.png" (or @3x, or
// without a scale) in the resources' "skin" folder.
class QBSkin {
public:
    static constexpr const char* kSkinResource = "Skin.json";
    static constexpr const char* kImageFolder = "skin";

    // Made once, of the class asked first.
    template <class T = QBSkin> static std::shared_ptr<QBSkin> sharedManager() {
        MV_CHECK_MAIN_LOOP();
        return platform::Shared<QBSkin>::get([] { return std::make_shared<T>(); });
    }

    // Reads the skin table; none when it is missing or unreadable.
    QBSkin();
    virtual ~QBSkin() = default;

    // Black, with a warning in the log, for a missing key or a value of three or more parts.
    ui::Color colorForKey(const std::string& key) const;
    // The bundle's image of that name, kept once loaded; none when there is no such image.
    ui::ImageRef imageForKey(const std::string& name) const;
    // The resource file of that name (with its extension) read afresh each time; none when unreadable.
    ui::ImageRef imageForResourceName(const std::string& name) const;

    const std::optional<nlohmann::json>& currentPlist() const { return currentPlist_; }
    void setCurrentPlist(std::optional<nlohmann::json> plist) { currentPlist_ = std::move(plist); }

private:
    std::optional<nlohmann::json> currentPlist_;
    mutable std::unordered_map<std::string, ui::ImageRef> images_;
};

// The shared skin's image of that name; none when there is no such image.
inline ui::ImageRef skinImage(const std::string& name) {
    return QBSkin::sharedManager()->imageForKey(name);
}
