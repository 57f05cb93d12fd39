/*
 * Sends the course requests for buying, favourites, unfinished courses, groups and customer
 * service, and turns replies into the models or plain values the callbacks take. Both purchase
 * calls only build their parameters; a shared helper sends them, reads the purchase from the reply
 * and attaches the buyer. The reply's content sits under "ent", which is unpacked here except for
 * favourites, whose data is handed on whole. Changing a favourite and announcing the change are
 * separate calls, so the caller has to make the second one itself. Nothing is stored between
 * calls.
 */
#include "Course/MVCourseRequest.h"

#include "Account/MVAccountManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/NotificationCenter.h"

#include <utility>

using nlohmann::json;

namespace {

// Common end of both purchase calls, which differ only in their parameters. A change to sending or
// to reading the reply made here affects teacher-made and official courses alike.
std::shared_ptr<QBRequestHandle> postBuy(const json& parameters, MVCourseRequest::BuySuccess success,
                                         MVCourseRequest::BuyFailure failure) {
    // Sent once: a time-out may come after the service charged.
    MVHttpRequest request;
    request.setTryTimes(0);
    // The account that asked is the buyer, even when another has signed in by the time the answer comes.
    auto buyer = MVCourseRequest::signedInUser();
    // The answer arrives after this function has returned, so the callbacks are moved into the
    // lambdas and the buyer pointer is captured by value.
    return request.sendPostWithSuffix(
        "ugc/curriculum/buy", parameters,
        [success = std::move(success), buyer](const json& data, const std::optional<std::string>&) {
            // The nullopt default keeps a missing "info" apart from one that is there, so no
            // purchase is built out of nothing. Success is still called then, with null, because
            // the request itself went through; callers must check for it.
            auto info = dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "info", std::nullopt);
            auto purchase = info ? MVCourseDealInfoModel::modelFromResponseJSONDictionary(*info) : nullptr;
            // The person captured at sending replaces any buyer the model may already hold.
            if (purchase)
                purchase->buyerUser = buyer;
            if (success)
                success(purchase);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

} // namespace

std::shared_ptr<QBRequestHandle> MVCourseRequest::buyCourseWithCourseId(int64_t courseId, int64_t referId,
                                                                        int64_t channel, BuySuccess success,
                                                                        BuyFailure failure) {
    // "ctype" tells the service which kind of course is bought. This kind sends no level, teacher
    // or deal type.
    return postBuy({{"kid", courseId}, {"refer", referId}, {"channel", channel}, {"ctype", MVCourseTypeTeacher}},
                   std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVCourseRequest::buyOfficialCourseWithCourseId(int64_t courseId, int64_t referId,
                                                                                int64_t channel, int64_t levelId,
                                                                                int64_t teacherId, int64_t dealType,
                                                                                BuySuccess success,
                                                                                BuyFailure failure) {
    // dealType goes out as given under "stype", so the caller alone decides between a paid
    // purchase and the free trial. Level and teacher travel as "clid" and "tuid".
    return postBuy({{"kid", courseId},
                    {"refer", referId},
                    {"channel", channel},
                    {"clid", levelId},
                    {"tuid", teacherId},
                    {"stype", dealType},
                    {"ctype", MVCourseTypeOfficial}},
                   std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVCourseRequest::favoriteCourseWithCourseId(int64_t courseId, bool isFavorite, int64_t referId, int64_t channel,
                                            std::function<void(const json& data)> success, MVErrorFailure failure) {
    // isFavorite is sent as a JSON true or false under "action", so the same request both marks
    // and unmarks. Success is passed on without a wrapper and gets the data with "ent" still
    // inside.
    return MVHttpRequest::postForData(
        "ugc/curriculum/collect", {{"kid", courseId}, {"action", isFavorite}, {"refer", referId}, {"channel", channel}},
        std::move(success), std::move(failure));
}

void MVCourseRequest::postFavoriteChangedNotification(const std::shared_ptr<MVCourseInfoModel>& course,
                                                      bool isFavorite) {
    // The new state is not written into the course here; observers have to take it from
    // "isFavorite" and not from the course object.
    platform::NotificationCenter::defaultCenter().post(kNotificationFavorite, nullptr,
                                                       {{"course", course}, {"isFavorite", isFavorite}});
}

std::shared_ptr<QBRequestHandle> MVCourseRequest::haveUnfinishCourseWithTeacherId(
    int64_t teacherId, std::function<void(bool hasUnfinished, const std::string& tip)> success,
    MVErrorFailure failure) {
    return MVHttpRequest::postForData(
        "ugc/curriculum/haveunfinish", {{"teacher", teacherId}},
        [success = std::move(success)](const json& data) {
            // A reply without a tip reaches the callback as empty text, so the callback need not
            // handle an absent one.
            const json entity = dictionaryValueForKey(data, "ent");
            if (success)
                success(boolValueForKey(entity, "ok"), stringValueForKey(entity, "tip").value_or(""));
        },
        std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVCourseRequest::getAllGroupsWithSuccessBlock(
    std::function<void(const std::vector<std::shared_ptr<MVCourseGroupModel>>& groups)> success,
    MVErrorFailure failure) {
    return MVHttpRequest::postForData(
        "ugc/curriculum/group/list", json::object(),
        [success = std::move(success)](const json& data) {
            std::vector<std::shared_ptr<MVCourseGroupModel>> groups;
            // An element that is not an object, or that gives no model, is skipped, so one bad
            // entry does not cost the others. Success is called even when no group is left.
            for (const auto& element : arrayValueForKey(dictionaryValueForKey(data, "ent"), "items"))
                if (element.is_object())
                    if (auto group = MVCourseGroupModel::modelFromResponseJSONDictionary(element))
                        groups.push_back(std::move(group));
            if (success)
                success(groups);
        },
        std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVCourseRequest::getServicerSuccessBlock(std::function<void(const std::shared_ptr<MVUserModel>& servicer)> success,
                                         MVErrorFailure failure) {
    return MVHttpRequest::postForData(
        "ugc/curriculum/onlineservice/get", json::object(),
        [success = std::move(success)](const json& data) {
            const json items = arrayValueForKey(dictionaryValueForKey(data, "ent"), "items");
            // Only the first item counts. front() must not be called on an empty array, so that
            // case is turned into null beforehand.
            auto servicer = items.empty() ? nullptr : MVUserModel::modelFromResponseJSONDictionary(items.front());
            if (success)
                success(servicer);
        },
        std::move(failure));
}

// Builds a new person on each call. A purchase that holds one therefore keeps the account's values
// as they were when it was sent, even if another user signs in later.
std::shared_ptr<MVUserModel> MVCourseRequest::signedInUser() {
    auto service = QBAccountService::shared();
    auto me = MVUserModel::create();
    me->mid = service->mid();
    me->name = service->name();
    // The id and name come from the general account service; the other fields exist only on
    // MVAccountManager. With a different service the person keeps its defaults for them.
    if (auto account = std::dynamic_pointer_cast<MVAccountManager>(service)) {
        me->avatarThumbUrl = account->avatarThumbUrl();
        me->avatarOriUrl = account->avatarOriUrl();
        me->gender = static_cast<int>(account->gender());
        me->birthday = account->birthday();
        me->sign = account->sign();
        me->title = account->title();
        me->identityType = static_cast<int>(account->identityType());
        me->audioBriefUrl = account->audioBriefUrl();
        me->audioBriefDuration = static_cast<int>(account->audioBriefDuration());
        me->specialType = account->specialType();
    }
    return me;
}
