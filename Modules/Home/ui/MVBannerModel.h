#pragma once

#include "Routing/MVActionModel.h"

#include "Base/QBModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Tap modes of a banner.
enum MVBannerMode : int64_t {
    MVBannerModeWebPage = 1,
    MVBannerModeInviteFriends = 2,
    MVBannerModeAction = 3,
};

// One activity banner of the service: its picture, what a tap opens, and what it offers when shared or sent
// into a chat as a card.
class MVBannerModel : public QBModelOf<MVBannerModel, QBModel, "MVBannerModel"> {
public:
    // The chat card's message type.
    static constexpr int64_t kChatMessageTypeBannerShare = 15;
    // The web page shows its bottom button.
    static constexpr int64_t kSubModeButton = 1;

    std::optional<std::string> coverUrl;
    std::optional<std::string> bannerUrl;
    std::optional<std::string> title;
    int64_t mode = 0;
    std::optional<std::string> shareTitle;
    std::optional<std::string> shareDescription;
    std::optional<std::string> shareThumbUrl;
    int64_t subMode = 0;
    // On the wire a JSON text holding the action's dictionary; stored as the action's own form.
    std::shared_ptr<MVActionModel> action;

    // A banner's share address is its own page; the share base is not used.
    std::optional<std::string> shareUrlWithBaseUrl(const std::string& baseUrl) const;
    const std::optional<std::string>& shareThumbnailUrl() const { return shareThumbUrl; }
    int64_t chatMessageType() const { return kChatMessageTypeBannerShare; }
    // The card sent into a chat: tapping it opens this banner's page again.
    nlohmann::json chatContent() const;

    static void describeProperties(QBPropertyTable<MVBannerModel>& table);
};
