#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A person (student, parent or teacher) as the service describes one: the element of the "users" arrays that
// replies carry beside their items, the peer of chat messages, the entry of the user cache and the base of the
// teacher and student models. Sent into a chat it is a person card.
class MVUserModel : public QBModelOf<MVUserModel, QBModel, "MVUserModel"> {
public:
    int64_t mid = 0;
    std::optional<std::string> name;
    // The remark name the signed-in user gave this person.
    std::optional<std::string> alias;
    std::optional<std::string> avatarThumbUrl;
    std::optional<std::string> avatarOriUrl;
    // 2 female; anything else is shown as male.
    int gender = 1;
    // Seconds since 1970.
    int64_t birthday = 0;
    std::optional<std::string> sign;
    std::optional<std::string> title;
    // 1 student, 2 teacher; anything but 1 opens the teacher page.
    int identityType = 0;
    std::optional<std::string> audioBriefUrl;
    int audioBriefDuration = 0;
    std::optional<std::string> country;
    // Three one-byte codes: auth (byte 0), hat (byte 1), signed (byte 2); higher bits mean nothing.
    int64_t specialType = 0;

    static void describeProperties(QBPropertyTable<MVUserModel>& table);

    // The fourteen person fields of a subclass's table: server keys under `prefix` ("user_info." where a reply
    // nests the person), `title` from the server only when `withTitle` (it stays a stored field either way).
    template <class T>
    static void describePersonProperties(QBPropertyTable<T>& table, const std::string& prefix, bool withTitle);

    // The remark when it is not empty, else the own name.
    std::string nickname() const;
    std::string realname() const { return name.value_or(""); }
    void setRealname(std::optional<std::string> value) { name = std::move(value); }

    int authType() const { return static_cast<int>(specialType & 0xff); }
    int hatType() const { return static_cast<int>((specialType >> 8) & 0xff); }
    int signedType() const { return static_cast<int>((specialType >> 16) & 0xff); }
    std::string authTypeImageUrl() const;
    std::string hatTypeImageUrl() const;
    // "官方客服" for 1, "小团长" for 2, else empty; in the interface language.
    std::string authTypeText() const;
    // "禾鸥签约教师" for 1, else empty; in the interface language.
    std::string signedTypeText() const;
    // The flag of the person's country; nothing when the country is not in the table.
    std::optional<std::string> jackUrl() const;

    // The same object, or exactly the same class with the same id: a teacher and the plain person with one id
    // are different entries of a list.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // The person card: message type 6 and the person's server form, flat, as a plain person.
    static constexpr int chatMessageType() { return 6; }
    nlohmann::json chatContent() const;

    // A new model of class T made from the person's stored form: fields T does not know are dropped, fields
    // the person does not carry keep T's defaults. No person: T's defaults.
    template <class T = MVUserModel>
    static std::shared_ptr<T> userWithuser(const std::shared_ptr<const MVUserModel>& user);

    // Reads the array as plain persons and answers the first with the id; nothing for id 0 or no match.
    static std::shared_ptr<MVUserModel> userWithId(int64_t userId, const nlohmann::json& userJsonArray);
    // The person of each id, in the order of the ids; ids not found are skipped.
    static std::vector<std::shared_ptr<MVUserModel>> usersWithIds(const std::vector<int64_t>& userIds,
                                                                  const nlohmann::json& userJsonArray);

    // The basic profile ("general/otherbasicprofile"), read into a T. A failure hands its error on.
    template <class T = MVUserModel>
    static std::shared_ptr<QBRequestHandle>
    getUserWithUserId(int64_t userId, std::function<void(std::shared_ptr<T>)> success, MVErrorFailure failure);
};

template <class T>
void MVUserModel::describePersonProperties(QBPropertyTable<T>& table, const std::string& prefix, bool withTitle) {
    using P = QBPropertyOptions<T, std::optional<std::string>>;
    auto text = [&](const char* property, std::optional<std::string> MVUserModel::*member, const char* key) {
        table.template property<std::optional<std::string>>(property, member, P{.server = {prefix + key}});
    };
    table.template property<int64_t>("mid", &MVUserModel::mid, {.server = {prefix + "id"}});
    text("name", &MVUserModel::name, "name");
    text("alias", &MVUserModel::alias, "rmk");
    text("avatarThumbUrl", &MVUserModel::avatarThumbUrl, "avatar");
    text("avatarOriUrl", &MVUserModel::avatarOriUrl, "origavatar");
    table.template property<int>("gender", &MVUserModel::gender, {.server = {prefix + "gender"}, .defaultValue = 1});
    table.template property<int64_t>("birthday", &MVUserModel::birthday, {.server = {prefix + "birthday"}});
    text("sign", &MVUserModel::sign, "sign");
    if (withTitle)
        text("title", &MVUserModel::title, "title");
    else
        table.template property<std::optional<std::string>>("title", &MVUserModel::title, P{});
    table.template property<int>("identityType", &MVUserModel::identityType, {.server = {prefix + "cate"}});
    text("audioBriefUrl", &MVUserModel::audioBriefUrl, "audiobrief");
    table.template property<int>("audioBriefDuration", &MVUserModel::audioBriefDuration,
                                 {.server = {prefix + "audiolength"}});
    text("country", &MVUserModel::country, "country");
    table.template property<int64_t>("specialType", &MVUserModel::specialType, {.server = {prefix + "gov"}});
}

template <class T> std::shared_ptr<T> MVUserModel::userWithuser(const std::shared_ptr<const MVUserModel>& user) {
    if (!user)
        return T::create();
    return T::modelFromPropertyJSONDictionary(user->propertyJSONDictionary().value_or(nlohmann::json::object()));
}

template <class T>
std::shared_ptr<QBRequestHandle> MVUserModel::getUserWithUserId(int64_t userId,
                                                                std::function<void(std::shared_ptr<T>)> success,
                                                                MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        "general/otherbasicprofile", {{"user_id", userId}},
        [success = std::move(success), failure](const nlohmann::json& data, const std::optional<std::string>&) {
            auto user = T::modelFromResponseJSONDictionary(data);
            if (!user) {
                // A reply that is not a person is no success.
                if (failure)
                    failure(QBError{});
                return;
            }
            if (success)
                success(std::move(user));
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}
