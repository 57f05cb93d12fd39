/*
 * Turns one course group into two shareable forms: plain fields around a web link, and the JSON of
 * a chat card. Both draw on the same title, brief and small picture. Values are read from the
 * group at each call, so later changes to it show in the next share.
 */
#include "Catalogue/MVCourseGroupSharing.h"

#include "Chat/MVChatShareContentBuilder.h"
#include "Routing/MVActionModel.h"

#include "platform/Hex.h"
#include "platform/Localized.h"

#include <utility>

// A null group becomes an empty model, which lets the methods use group_ unchecked.
MVCourseGroupSharing::MVCourseGroupSharing(std::shared_ptr<const MVCourseGroupModel> group)
    : group_(group ? std::move(group) : MVCourseGroupModel::create()) {}

std::string MVCourseGroupSharing::shareTitle() const {
    return platform::fillPlaceholders(platform::localized("禾鸥专题课程《%@》"), {group_->title.value_or("")});
}

std::optional<std::string> MVCourseGroupSharing::shareDescription() const {
    return group_->brief;
}

// The path brings its own leading slash, so the base should end without one. A group type of "a&b"
// ends the link in "type=a%26b", an unset one in "type=".
std::string MVCourseGroupSharing::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    // The group id is the service's text: escaped, it stays one query value whatever it holds.
    return baseUrl + "/vosel/web/share/courselist.html?type=" + platform::percentEncode(group_->groupType.value_or(""));
}

std::optional<std::string> MVCourseGroupSharing::shareThumbnailUrl() const {
    return group_->thumbImageUrl;
}

MVCatalogueShareFields MVCourseGroupSharing::shareFieldsWithBaseUrl(const std::string& baseUrl) const {
    // The order must match the members of MVCatalogueShareFields; the title and the link are both
    // strings, so a swap would still compile.
    return {shareTitle(), shareDescription(), shareUrlWithBaseUrl(baseUrl), shareThumbnailUrl()};
}

nlohmann::json MVCourseGroupSharing::chatContent() const {
    const std::string title = shareTitle();
    // A group without a server form gives the action an empty object.
    const std::shared_ptr<const MVActionModel> action = MVActionModel::initCourseGroupActionWithCourseGroup(
        group_->responseJSONDictionary().value_or(nlohmann::json::object()));
    return MVChatShareContentBuilder::cardChatContentWithTitle(title, title, group_->brief, group_->brief,
                                                               group_->thumbImageUrl, action);
}
