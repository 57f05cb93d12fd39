#pragma once

#include "Catalogue/MVCatalogueShareFields.h"

#include "Course/MVCourseGroupModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// A course group as a shared link and as a chat card, read from the group when asked.
class MVCourseGroupSharing {
public:
    static constexpr int64_t kChatMessageTypeCourseGroupShare = 19;

    explicit MVCourseGroupSharing(std::shared_ptr<const MVCourseGroupModel> group);

    std::string shareTitle() const;
    std::optional<std::string> shareDescription() const;
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    // A group shares its small picture.
    std::optional<std::string> shareThumbnailUrl() const;
    MVCatalogueShareFields shareFieldsWithBaseUrl(const std::string& baseUrl) const;

    int64_t chatMessageType() const { return kChatMessageTypeCourseGroupShare; }
    // Opens the group's page for whoever taps it; the action carries the group in its server form.
    nlohmann::json chatContent() const;

private:
    std::shared_ptr<const MVCourseGroupModel> group_;
};
