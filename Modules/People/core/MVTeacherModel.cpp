/*
 * Turns teacher replies from the service into model objects and keeps them current. The property
 * tables name the reply keys behind the values; a profile request parses its reply into a separate
 * model, turns that into a property dictionary and merges it into the existing teacher. Changes of
 * status or following travel as notifications, whose loosely typed values are read back with the
 * integer helper at the top. The remaining methods build share texts and a link, worded by whether
 * the teacher is the signed-in user.
 */
#include "People/MVTeacherModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"

#include <any>
#include <cmath>
#include <utility>

namespace {

// "favorite" is on only when it reads as the integer 1: the number 1, true, or a text holding 1.
std::optional<bool> favorFromServer(const nlohmann::json& value) {
    std::optional<double> number;
    if (value.is_boolean())
        number = value.get<bool>() ? 1 : 0;
    else if (value.is_number())
        number = value.get<double>();
    else if (value.is_string())
        number = qb_detail::parseDecimal(value.get_ref<const std::string&>());
    // The fraction is dropped before comparing: 1.9 counts as 1 and is on, 0.5 becomes 0 and 2
    // stays 2, both off. An unreadable value gives false, not an empty result.
    return number && std::trunc(*number) == 1;
}

// A notification's number, whichever integer type its poster used; nothing when missing or not a number.
std::optional<int64_t> integerValue(const platform::UserInfo& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end())
        return std::nullopt;
    const std::any& value = it->second;
    // The pointer form of any_cast gives null on a mismatch instead of throwing, and it matches
    // the exact type without converting, so a bool or an int is not found as int64_t and needs its
    // own test.
    if (auto v = std::any_cast<int64_t>(&value))
        return *v;
    if (auto v = std::any_cast<int>(&value))
        return *v;
    if (auto v = std::any_cast<bool>(&value))
        return *v ? 1 : 0;
    if (auto v = std::any_cast<long long>(&value))
        return static_cast<int64_t>(*v);
    if (auto v = std::any_cast<double>(&value))
        return static_cast<int64_t>(*v);
    return std::nullopt;
}

} // namespace

// The first name is the key in the property dictionary, the server name the key in a reply: the
// tags are "labels" in one and "ulabels" in the other. The merge below looks up "labels" and
// "rateDetail", so renaming either here means renaming it there.
void MVTeacherModel::describeProperties(QBPropertyTable<MVTeacherModel>& table) {
    describePersonProperties(table, "user_info.", true);
    table.property("status", &MVTeacherModel::status, {.server = {"status"}})
        .property("duration", &MVTeacherModel::duration, {.server = {"duration"}})
        .property("evaluateCount", &MVTeacherModel::evaluateCount, {.server = {"count"}})
        .property("score", &MVTeacherModel::score, {.server = {"score"}})
        .property("courseNum", &MVTeacherModel::courseNum, {.server = {"curriculumcn"}})
        .property("liveNum", &MVTeacherModel::liveNum, {.server = {"livecastcn"}})
        .property("label", &MVTeacherModel::label, {.server = {"label"}})
        .property("labels", &MVTeacherModel::labels, {.server = {"ulabels"}})
        .property("photoCount", &MVTeacherModel::photoCount, {.server = {"photocn"}})
        .property("podcastCount", &MVTeacherModel::podcastCount, {.server = {"livecn"}})
        .property("followerCount", &MVTeacherModel::followerCount, {.server = {"followers"}})
        .property("audioBriefPlayCount", &MVTeacherModel::audioBriefPlayCount, {.server = {"playcn"}})
        .property("verifyStatus", &MVTeacherModel::verifyStatus, {.server = {"privilege2"}})
        .property("nominalPrice", &MVTeacherModel::nominalPrice, {.server = {"assign_price"}})
        .property("dealPrice", &MVTeacherModel::dealPrice, {.server = {"price"}})
        .property("priceType", &MVTeacherModel::priceType, {.server = {"price_type"}})
        .property("isFavor", &MVTeacherModel::isFavor,
                  {.server = {"favorite"},
                   .transformer = {.forward = favorFromServer,
                                   .reverse = [](const bool& favor) -> std::optional<nlohmann::json> {
                                       return favor ? 1 : 0;
                                   }}})
        .property("isFollowed", &MVTeacherModel::isFollowed, {.server = {"isfollowed"}})
        .property("isBlock", &MVTeacherModel::isBlock, {.server = {"isblack"}})
        .property("colorBarText", &MVTeacherModel::colorBarText, {.server = {"colorbar"}})
        .property(
            "rateDetail", &MVTeacherModel::rateDetail,
            {.server = {"sepscores"},
             .transformer = {
                 .forward = [](const nlohmann::json& rates) -> std::optional<std::shared_ptr<MVRateDetailModel>> {
                     return MVRateDetailModel::initWithRates(rates);
                 },
                 .reverse = [](const std::shared_ptr<MVRateDetailModel>& detail) -> std::optional<nlohmann::json> {
                     if (!detail)
                         return std::nullopt;
                     // The raw rates go out, the same form that initWithRates takes in the other
                     // direction.
                     return detail->rates;
                 }}});
}

void MVTeacherModel::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    MVUserModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    // Something other than an object says nothing about the teacher, so tags and ratings stay as
    // they are.
    if (!dictionary.is_object())
        return;
    // The type is checked as well as the key: "labels" set to null clears the tags just like a
    // missing key.
    auto labelsIt = dictionary.find("labels");
    if (labelsIt == dictionary.end() || !labelsIt->is_array())
        labels.clear();
    auto detailIt = dictionary.find("rateDetail");
    if (detailIt == dictionary.end() || !detailIt->is_object())
        rateDetail = MVRateDetailModel::create();
}

std::shared_ptr<QBRequestHandle> MVTeacherModel::getProfileSuccess(std::function<void()> success,
                                                                   MVErrorFailure failure) {
    // A weak pointer, so a pending request does not keep the teacher alive; if it is gone by then,
    // the merge is skipped but success still runs.
    auto weak = std::weak_ptr<MVTeacherModel>(sharedFrom(this));
    return MVHttpRequest::postWithSuffix(
        "profile/teacher/other", {{"user_id", mid}},
        [weak, success = std::move(success), failure](const nlohmann::json& data, const std::optional<std::string>&) {
            auto fresh = modelFromResponseJSONDictionary(data);
            if (!fresh) {
                if (failure)
                    failure(QBError{});
                return;
            }
            if (auto self = weak.lock()) {
                // A reply without a usable id would turn this teacher into nobody (id 0).
                if (fresh->mid == 0)
                    fresh->mid = self->mid;
                // If the fresh model gives no dictionary, an empty object is merged, which still
                // clears the tags and resets the rating detail.
                self->mergeValuesFromPropertyJSONDictionary(
                    fresh->propertyJSONDictionary().value_or(nlohmann::json::object()));
            }
            if (success)
                success();
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// The values are stored as int64_t and int, two of the types integerValue recognises.
void MVTeacherModel::postTeacherStatusChangedNotificationWithMid(int64_t mid, int status) {
    platform::NotificationCenter::defaultCenter().post(kTeacherStatusChangedNotification, nullptr,
                                                       {{"mid", mid}, {"status", status}});
}

void MVTeacherModel::postTeacherFollowedChangedNotificationWithMid(int64_t mid, bool isFollowed) {
    platform::NotificationCenter::defaultCenter().post(kTeacherFollowedChangedNotification, nullptr,
                                                       {{"mid", mid}, {"isFollowed", isFollowed}});
}

// This class adds no observer itself; the notification is handed in. A missing id reads as 0 and
// so does not match a teacher with a nonzero id.
void MVTeacherModel::updateTeacherIfNeeded(const platform::Notification& notification) {
    if (integerValue(notification.userInfo, "mid").value_or(0) != mid)
        return;
    if (notification.name == kTeacherStatusChangedNotification) {
        status = static_cast<int>(integerValue(notification.userInfo, "status").value_or(0));
    } else if (notification.name == kTeacherFollowedChangedNotification) {
        const bool followed = integerValue(notification.userInfo, "isFollowed").value_or(0) != 0;
        // A repeated notification must not count the same follower twice: at 10 followers a first
        // follow gives 11, and a second one stops here with 11.
        if (followed == isFollowed)
            return;
        isFollowed = followed;
        followerCount += followed ? 1 : -1;
    }
}

bool MVTeacherModel::isMySelf() const {
    return mid == QBAccountService::shared()->mid();
}

std::string MVTeacherModel::shareTitle() const {
    return platform::localized(isMySelf() ? "我在禾鸥教英语" : "推荐老师");
}

std::string MVTeacherModel::shareDescription() const {
    return platform::fillPlaceholders(platform::localized(isMySelf()
                                                              ? "我是%@老师， 我在禾鸥等你，一起成为能用英语交流的人"
                                                              : "我觉得禾鸥上的%@老师太棒了，你也来试试吧！"),
                                      {realname()});
}

// The id is the teacher being shared, uid the signed-in user who shares: teacher 12 shared by user
// 34 ends in "?id=12&uid=34". The path starts with a slash, so the base URL should come without
// one at its end.
std::string MVTeacherModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    return baseUrl + "/vosel/web/share/teacher_share.html?id=" + std::to_string(mid) +
           "&uid=" + std::to_string(QBAccountService::shared()->mid());
}

// Reads a person nested under "user_info." like the teacher does, with the reply's "price" beside
// it; transient marks the price as not stored.
void MVStudentPriceModel::describeProperties(QBPropertyTable<MVStudentPriceModel>& table) {
    describePersonProperties(table, "user_info.", false);
    table.property("price", &MVStudentPriceModel::price, {.server = {"price"}, .transient = true});
}
