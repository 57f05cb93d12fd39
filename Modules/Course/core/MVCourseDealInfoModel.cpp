/*
 * Maps a course purchase to the service's keys, compares purchases by id and turns their seconds
 * into minutes and progress. The property table decides which fields belong to the server form,
 * and takeServerValuesFrom relies on it to copy just those. updateCourseDealInfoWithLevel uses
 * that copy to take over the service's answer without losing the joined users and course.
 */
#include "Course/MVCourseDealInfoModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/SharedFrom.h"

#include <algorithm>
#include <functional>
#include <limits>

using nlohmann::json;

void MVCourseDealInfoModel::describeProperties(QBPropertyTable<MVCourseDealInfoModel>& table) {
    using M = MVCourseDealInfoModel;
    // Never stored: every field is kept in memory only, and the 13 keyed ones travel in the server form.
    auto keyed = [&](const char* name, int64_t M::*member, const char* key) {
        table.property<int64_t>(name, member, {.server = {key}, .transient = true});
    };
    keyed("dealId", &M::dealId, "sid");
    keyed("ownerId", &M::ownerId, "uid");
    keyed("buyerId", &M::buyerId, "buyer");
    keyed("courseId", &M::courseId, "kid");
    keyed("buyTime", &M::buyTime, "ct");
    keyed("expire", &M::expire, "expire");
    keyed("finishFlag", &M::finishFlag, "finflag");
    keyed("duration", &M::duration, "duration");
    keyed("left", &M::left, "left");
    keyed("price", &M::price, "price");
    keyed("consum", &M::consum, "consum");
    // These have no server key, which is how takeServerValuesFrom tells them apart; giving one a
    // key would let an update overwrite the joined value.
    table.property<std::shared_ptr<MVUserModel>>("ownerUser", &M::ownerUser, {.transient = true})
        .property<std::shared_ptr<MVUserModel>>("buyerUser", &M::buyerUser, {.transient = true})
        .property<std::shared_ptr<MVCourseInfoModel>>("courseInfo", &M::courseInfo, {.transient = true})
        .property<int64_t>("ownerStatus", &M::ownerStatus, {.transient = true});
    keyed("dealType", &M::dealType, "stype");
    keyed("levelId", &M::levelId, "clid");
}

// The class check comes first because the cast below is valid for this class alone. Two purchases
// whose dealId is still 0 compare equal.
bool MVCourseDealInfoModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    if (&other.objectClass() != &objectClass())
        return false;
    return dealId == static_cast<const MVCourseDealInfoModel&>(other).dealId;
}

// Built from the same field as isEqual, so equal purchases hash alike. Changing dealId while the
// object is a key in a hashed container would make it unfindable.
size_t MVCourseDealInfoModel::hash() const {
    return std::hash<int64_t>{}(dealId);
}

// Copies whatever the other purchase holds, zeros included.
void MVCourseDealInfoModel::takeServerValuesFrom(const MVCourseDealInfoModel& other) {
    for (const auto& property : modelClass().properties())
        if (!property.keyPaths.empty())
            property.copy(*this, other);
}

// 3599 seconds read as "59".
std::string MVCourseDealInfoModel::durationByMinuteString() const {
    return std::to_string(duration / 60);
}

std::string MVCourseDealInfoModel::leftByMinuteString() const {
    return std::to_string(left / 60);
}

// Subtracting first keeps the seconds: 3600 bought and 3510 left is 90 used, so "1", while
// dividing first would give 60 - 58 = 2.
std::string MVCourseDealInfoModel::elapseByMinuteString() const {
    int64_t used = 0;
    // Only numbers no service means overflow: they read as the nearest that fits.
    if (__builtin_sub_overflow(duration, left, &used))
        used = duration > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return std::to_string(used / 60);
}

// 3600 bought with 900 left gives 0.75; 4500 left gives -0.25, and -600 left is capped at 1.
// Converting to double before subtracting avoids integer overflow, and the zero test avoids a
// division by zero.
double MVCourseDealInfoModel::completeProgress() const {
    if (duration == 0)
        return 0;
    const double bought = static_cast<double>(duration);
    return std::min((bought - static_cast<double>(left)) / bought, 1.0);
}

// The levelId sent is the argument, which hides the field of the same name; the field changes when
// the answer brings a new value.
std::shared_ptr<QBRequestHandle> MVCourseDealInfoModel::updateCourseDealInfoWithLevel(int64_t levelId,
                                                                                      int64_t teacherId,
                                                                                      UpdateSuccess success,
                                                                                      MVErrorFailure failure) {
    // If the purchase is gone when the answer arrives, neither callback runs, so callers must keep
    // it alive to hear the result.
    std::weak_ptr<MVCourseDealInfoModel> weakSelf = weakFrom(this);
    const json parameters = {{"kid", courseId},   {"sid", dealId},     {"clid", levelId},
                             {"tuid", teacherId}, {"stype", dealType}, {"ctype", MVCourseTypeOfficial}};
    return MVHttpRequest::postWithSuffix(
        "ugc/curriculum/buy/update", parameters,
        [weakSelf, success](const json& data, const std::optional<std::string>&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            auto info = dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "info", std::nullopt);
            // An answer without a readable "ent" / "info" leaves the fields unchanged and still
            // counts as success. The copy precedes the callback, so the callback sees the new
            // values.
            if (auto updated = info ? modelFromResponseJSONDictionary(*info) : nullptr)
                self->takeServerValuesFrom(*updated);
            if (success)
                success();
        },
        [weakSelf, failure](const QBError& error) {
            if (weakSelf.lock() && failure)
                failure(error);
        });
}
