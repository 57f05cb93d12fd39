#pragma once

#include "Catalogue/MVCatalogueShareFields.h"

#include "Course/MVCourseSubjectModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// A subject as a shared link and as a chat card. Every text is read from the subject when asked, so a share shows
// the subject as it is at that moment.
class MVCourseSubjectSharing {
public:
    static constexpr int64_t kChatMessageTypeCourseSubjectShare = 20;

    explicit MVCourseSubjectSharing(std::shared_ptr<const MVCourseSubjectModel> subject);

    std::string shareTitle() const;
    std::optional<std::string> shareDescription() const;
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    // A subject shares its wide cover.
    std::optional<std::string> shareThumbnailUrl() const;
    MVCatalogueShareFields shareFieldsWithBaseUrl(const std::string& baseUrl) const;

    int64_t chatMessageType() const { return kChatMessageTypeCourseSubjectShare; }
    // Opens the subject's page for whoever taps it; the action carries the subject in its server form.
    nlohmann::json chatContent() const;

private:
    std::shared_ptr<const MVCourseSubjectModel> subject_;
};

// Parses the server-form subjects and answers the first with the id; nothing for id 0 or no match.
std::shared_ptr<MVCourseSubjectModel> courseSubjectWithId(int64_t subjectId, const nlohmann::json& subjectJsonArray);
