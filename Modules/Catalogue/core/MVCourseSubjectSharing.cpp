/*
 * Builds what is needed to share a subject, both as link fields and as a chat card, from one
 * subject held for the object's lifetime. The link fields and the card use the same title, brief
 * and cover, so the two forms agree. A separate lookup finds a subject by id in a JSON array.
 */
#include "Catalogue/MVCourseSubjectSharing.h"

#include "Chat/MVChatShareContentBuilder.h"
#include "Routing/MVActionModel.h"
#include "platform/Localized.h"

#include <utility>

// A null subject is replaced by a newly created one, which lets the other methods dereference
// subject_ without a check.
MVCourseSubjectSharing::MVCourseSubjectSharing(std::shared_ptr<const MVCourseSubjectModel> subject)
    : subject_(subject ? std::move(subject) : MVCourseSubjectModel::create()) {}

std::string MVCourseSubjectSharing::shareTitle() const {
    return platform::fillPlaceholders(platform::localized("禾鸥《%@》课程推荐"), {subject_->title.value_or("")});
}

std::optional<std::string> MVCourseSubjectSharing::shareDescription() const {
    return subject_->brief;
}

// The path brings its own leading slash, so baseUrl is expected without a trailing one; id 7 ends
// the link in "coursetype.html?id=7".
std::string MVCourseSubjectSharing::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    return baseUrl + "/vosel/web/share/coursetype.html?id=" + std::to_string(subject_->subjectId);
}

std::optional<std::string> MVCourseSubjectSharing::shareThumbnailUrl() const {
    return subject_->coverImageUrl;
}

MVCatalogueShareFields MVCourseSubjectSharing::shareFieldsWithBaseUrl(const std::string& baseUrl) const {
    return {shareTitle(), shareDescription(), shareUrlWithBaseUrl(baseUrl), shareThumbnailUrl()};
}

nlohmann::json MVCourseSubjectSharing::chatContent() const {
    const std::string title = shareTitle();
    const std::shared_ptr<const MVActionModel> action = MVActionModel::initCourseSubjectActionWithCourseSubject(
        subject_->responseJSONDictionary().value_or(nlohmann::json::object()));
    return MVChatShareContentBuilder::cardChatContentWithTitle(title, title, subject_->brief, subject_->brief,
                                                               subject_->coverImageUrl, action);
}

std::shared_ptr<MVCourseSubjectModel> courseSubjectWithId(int64_t subjectId, const nlohmann::json& subjectJsonArray) {
    if (subjectId == 0 || !subjectJsonArray.is_array())
        return nullptr;
    for (const auto& element : subjectJsonArray) {
        if (!element.is_object())
            continue;
        // Elements are parsed one at a time and parsing stops at the match, so later elements cost
        // nothing.
        auto subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(element);
        if (subject && subject->subjectId == subjectId)
            return subject;
    }
    return nullptr;
}
