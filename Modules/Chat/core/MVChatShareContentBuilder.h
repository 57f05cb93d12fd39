/*
 * Two stateless static builders each turn optional texts, a picture address and an action into the
 * JSON value for one style of card, with std::nullopt standing for whatever the caller lacks.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

// A forward declaration is enough here, because the signatures name the action through a
// shared_ptr and look at none of its members.
class MVActionModel;

// Card contents of the objects that can be sent into a chat. Keys whose value is absent are left out.
class MVChatShareContentBuilder {
public:
    // Both builders are static and keep nothing between calls, so an instance would have no use.
    MVChatShareContentBuilder() = delete;

    static nlohmann::json cardChatContentWithTitle(const std::optional<std::string>& title,
                                                   const std::optional<std::string>& titleEn,
                                                   const std::optional<std::string>& description,
                                                   const std::optional<std::string>& descriptionEn,
                                                   const std::optional<std::string>& avatarUrl,
                                                   const std::shared_ptr<const MVActionModel>& action);
    static nlohmann::json largeCardMessageContentWithTitle(const std::optional<std::string>& title,
                                                           const std::optional<std::string>& titleEn,
                                                           const std::optional<std::string>& imageUrl,
                                                           const std::shared_ptr<const MVActionModel>& action);
};
