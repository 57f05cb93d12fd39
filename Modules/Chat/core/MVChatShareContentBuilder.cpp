/*
 * Assembles the JSON content of two kinds of share card from optional parts. Both start from an
 * empty object and add only what is present, so a reader of a card must expect any key to be
 * missing.
 */
#include "Chat/MVChatShareContentBuilder.h"

#include "Routing/MVActionModel.h"

namespace {

// An absent value leaves the key out instead of writing null; a present but empty string is still
// written.
void setIfPresent(nlohmann::json& content, const char* key, const std::optional<std::string>& value) {
    if (value)
        content[key] = *value;
}

void setAction(nlohmann::json& content, const std::shared_ptr<const MVActionModel>& action) {
    if (action)
        content["action"] = action->toJSONDictionary();
}

} // namespace

nlohmann::json MVChatShareContentBuilder::cardChatContentWithTitle(const std::optional<std::string>& title,
                                                                   const std::optional<std::string>& titleEn,
                                                                   const std::optional<std::string>& description,
                                                                   const std::optional<std::string>& descriptionEn,
                                                                   const std::optional<std::string>& avatarUrl,
                                                                   const std::shared_ptr<const MVActionModel>& action) {
    // Made an object explicitly: a default json value is null, and a card with no parts would then
    // be null instead of {}.
    auto content = nlohmann::json::object();
    setIfPresent(content, "title", title);
    setIfPresent(content, "title_en", titleEn);
    setIfPresent(content, "description", description);
    setIfPresent(content, "description_en", descriptionEn);
    setIfPresent(content, "avatar", avatarUrl);
    setAction(content, action);
    return content;
}

nlohmann::json MVChatShareContentBuilder::largeCardMessageContentWithTitle(
    const std::optional<std::string>& title, const std::optional<std::string>& titleEn,
    const std::optional<std::string>& imageUrl, const std::shared_ptr<const MVActionModel>& action) {
    auto content = nlohmann::json::object();
    setIfPresent(content, "title", title);
    setIfPresent(content, "title_en", titleEn);
    // The large card has its picture under "image_url", where the other card uses "avatar", and it
    // takes no description.
    setIfPresent(content, "image_url", imageUrl);
    setAction(content, action);
    return content;
}
