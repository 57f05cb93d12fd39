/*
 * Maps the JSON of a push notice onto message objects through property tables. The notice's table
 * hands its aps part to a transformer, which builds the nested MVApsMessage and turns it back into
 * JSON on the way out.
 */
#include "Push/Xpns/MVPushMessage.h"

#include "platform/RemoteNotifications.h"

// soundName names no server key, so this table gives it only a default.
void MVApsMessage::describeProperties(QBPropertyTable<MVApsMessage>& table) {
    table.property("badge", &MVApsMessage::badge, {.server = {"badge"}})
        .property("body", &MVApsMessage::body, {.server = {"alert.body"}})
        .property("soundName", &MVApsMessage::soundName,
                  {.defaultValue = platform::RemoteNotifications::DefaultSoundName});
}

QBValueTransformer<std::shared_ptr<MVApsMessage>> MVPushMessage::apsJSONTransformer() {
    QBValueTransformer<std::shared_ptr<MVApsMessage>> transformer;
    transformer.forward = [](const nlohmann::json& value) -> std::optional<std::shared_ptr<MVApsMessage>> {
        // An alert part of another shape is left out rather than failing the whole notice.
        if (!value.is_object())
            return std::shared_ptr<MVApsMessage>();
        // An object that yields no model ends like a wrong shape: a filled optional around a null
        // pointer, not an empty optional.
        auto aps = MVApsMessage::modelFromResponseJSONDictionary(value);
        return aps ? std::optional(aps) : std::optional(std::shared_ptr<MVApsMessage>());
    };
    transformer.reverse = [](const std::shared_ptr<MVApsMessage>& aps) -> std::optional<nlohmann::json> {
        if (!aps)
            return std::nullopt;
        return aps->responseJSONDictionary();
    };
    return transformer;
}

void MVPushMessage::describeProperties(QBPropertyTable<MVPushMessage>& table) {
    // Keeps data a JSON object: a string or an array such as [1, 2] becomes {}, the same value as
    // the default, so key lookups need no check of the shape.
    QBValueTransformer<nlohmann::json> dictionary;
    dictionary.forward = [](const nlohmann::json& value) -> std::optional<nlohmann::json> {
        return value.is_object() ? value : nlohmann::json::object();
    };
    table.property("type", &MVPushMessage::type, {.server = {"type"}})
        .property("mid", &MVPushMessage::mid, {.server = {"mid"}})
        .property("showLocalNotification", &MVPushMessage::showLocalNotification, {.server = {"ios_xpns_notify"}})
        .property("data", &MVPushMessage::data,
                  {.server = {"data"}, .defaultValue = nlohmann::json::object(), .transformer = std::move(dictionary)})
        .property("aps", &MVPushMessage::aps, {.server = {"aps"}, .transformer = apsJSONTransformer()});
}
