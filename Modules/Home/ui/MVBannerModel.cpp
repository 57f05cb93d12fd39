/*
 * Maps a banner between the service's JSON and its fields, and derives from it what sharing needs.
 * The property table names the server key of each field and gives the action a converter of its
 * own, since it travels as JSON text inside the JSON. The chat card is built from the share fields
 * plus an action made from the banner's own response dictionary.
 */
#include "Home/MVBannerModel.h"

#include "Chat/MVChatShareContentBuilder.h"

#include "platform/Json.h"

using nlohmann::json;

void MVBannerModel::describeProperties(QBPropertyTable<MVBannerModel>& table) {
    QBValueTransformer<std::shared_ptr<MVActionModel>> actionText{
        // An unreadable action text leaves the banner without an action rather than losing the banner.
        [](const json& value) -> std::optional<std::shared_ptr<MVActionModel>> {
            // Each unreadable case returns a filled optional holding a null pointer, which is a
            // valid "no action". For example, the number 5, the text "abc" and the text "[1]" all
            // end this way.
            if (!value.is_string())
                return std::shared_ptr<MVActionModel>();
            const json dictionary = platform::parseJson(value.get<std::string>());
            if (dictionary.is_discarded() || !dictionary.is_object())
                return std::shared_ptr<MVActionModel>();
            return MVActionModel::initWithJSONDictionary(dictionary);
        },
        [](const std::shared_ptr<MVActionModel>& action) -> std::optional<json> {
            if (!action)
                return std::nullopt;
            // Dumped to text because the reading side above accepts only a string.
            return action->toJSONDictionary().dump();
        },
    };
    table.property("coverUrl", &MVBannerModel::coverUrl, {.server = {"img"}})
        .property("bannerUrl", &MVBannerModel::bannerUrl, {.server = {"url"}})
        .property("title", &MVBannerModel::title, {.server = {"text"}})
        .property("mode", &MVBannerModel::mode, {.server = {"mode"}})
        .property("shareTitle", &MVBannerModel::shareTitle, {.server = {"share_title"}})
        .property("shareDescription", &MVBannerModel::shareDescription, {.server = {"share_desc"}})
        .property("shareThumbUrl", &MVBannerModel::shareThumbUrl, {.server = {"avatar"}})
        .property("subMode", &MVBannerModel::subMode, {.server = {"submode"}})
        .property("action", &MVBannerModel::action, {.server = {"action"}, .transformer = std::move(actionText)});
}

std::optional<std::string> MVBannerModel::shareUrlWithBaseUrl(const std::string& /*baseUrl*/) const {
    return bannerUrl;
}

json MVBannerModel::chatContent() const {
    // A banner without a response form still gives a card, with its action built from an empty
    // object.
    auto banner = responseJSONDictionary().value_or(json::object());
    return MVChatShareContentBuilder::cardChatContentWithTitle(shareTitle, shareTitle, shareDescription,
                                                               shareDescription, shareThumbUrl,
                                                               MVActionModel::initBannerActionWithBanner(banner));
}
