#pragma once

#include "Base/QBModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

// The kinds of group.
enum MVChatGroupKind : int64_t {
    MVChatGroupKindNormal = 2,
    MVChatGroupKindCheckIn = 11,
};

// A chat group's own fields: what a group looks like inside a chat card, a join request, a control message or an
// in-app action. Server form flat ("dialogid", "uid", "ctype", "gid", "name", "sign", "avatar", "origavatar");
// the property form is keyed by the field names, and a missing or wrongly typed key keeps the field. Two group
// models are equal when they are of exactly the same class with the same dialog id.
class MVChatGroupBaseModel : public QBModelOf<MVChatGroupBaseModel, QBModel, "MVChatGroupBaseModel"> {
public:
    int64_t dialogId = 0;
    int64_t createrId = 0;
    int64_t chatType = MVChatGroupKindNormal;
    // Empty for a stored detail that was never loaded.
    std::string groupId;
    std::string name;
    std::string sign;
    std::string avatarThumbUrl;
    std::string avatarOriUrl;

    static void describeProperties(QBPropertyTable<MVChatGroupBaseModel>& table);

    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // A new model of class T read from the group's property form: the fields T does not share keep T's defaults.
    template <class T> static std::shared_ptr<T> chatGrouplWithChatGroup(const MVChatGroupBaseModel& group) {
        static_assert(std::is_base_of_v<MVChatGroupBaseModel, T>);
        return T::modelFromPropertyJSONDictionary(group.propertyJSONDictionary().value_or(nlohmann::json::object()));
    }

    // ---- as a chat card: a normal group is a group invitation (4), any other kind a check-in invitation (7).
    int64_t chatMessageType() const;
    // The flat server form of the base fields alone.
    nlohmann::json chatContent() const;

    // ---- shared outside as a link
    // The group's share page; the signed-in account's name goes in as a percent-encoded query value.
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    std::string shareTitle() const;
    std::string shareDescription() const;
    std::string shareThumbnailUrl() const { return avatarThumbUrl; }

protected:
    // The eight base fields under the given server key prefix ("" flat, "info." nested), for the subclasses that
    // nest them.
    template <class T> static void describeBaseProperties(QBPropertyTable<T>& table, const std::string& prefix) {
        using B = MVChatGroupBaseModel;
        table.property("dialogId", static_cast<int64_t T::*>(&B::dialogId), {.server = {prefix + "dialogid"}})
            .property("createrId", static_cast<int64_t T::*>(&B::createrId), {.server = {prefix + "uid"}})
            .property("chatType", static_cast<int64_t T::*>(&B::chatType),
                      {.server = {prefix + "ctype"}, .defaultValue = MVChatGroupKindNormal})
            .property("groupId", static_cast<std::string T::*>(&B::groupId), {.server = {prefix + "gid"}})
            .property("name", static_cast<std::string T::*>(&B::name), {.server = {prefix + "name"}})
            .property("sign", static_cast<std::string T::*>(&B::sign), {.server = {prefix + "sign"}})
            .property("avatarThumbUrl", static_cast<std::string T::*>(&B::avatarThumbUrl),
                      {.server = {prefix + "avatar"}})
            .property("avatarOriUrl", static_cast<std::string T::*>(&B::avatarOriUrl),
                      {.server = {prefix + "origavatar"}});
    }
};
