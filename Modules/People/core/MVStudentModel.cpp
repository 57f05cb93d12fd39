/*
 * Maps service replies onto a student, the check-in record and the badges, and refreshes a student
 * in place. A refresh parses the reply into a fresh student, turns that into a property dictionary
 * and merges it into the existing object, so holders of the pointer see the new values. The merge
 * also resets the check-in and badges when they are absent.
 */
#include "People/MVStudentModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/SharedFrom.h"

#include <utility>

void MVClockInModel::describeProperties(QBPropertyTable<MVClockInModel>& table) {
    // The server names apply to replies; the first argument is the property name, which the merged
    // dictionaries use.
    table.property("userId", &MVClockInModel::userId, {.server = {"uid"}})
        .property("totalCount", &MVClockInModel::totalCount, {.server = {"acccn"}})
        .property("count", &MVClockInModel::count, {.server = {"cn"}})
        .property("reward", &MVClockInModel::reward, {.server = {"reward"}})
        .property("rewardString", &MVClockInModel::rewardString, {.server = {"reward_show"}, .defaultValue = "0"});
}

void MVUserBadgeModel::describeProperties(QBPropertyTable<MVUserBadgeModel>& table) {
    table.property("imageUrl", &MVUserBadgeModel::imageUrl, {.server = {"avatar"}})
        .property("grayImageUrl", &MVUserBadgeModel::grayImageUrl, {.server = {"grayavatar"}})
        .property("name", &MVUserBadgeModel::name, {.server = {"title"}})
        .property("content", &MVUserBadgeModel::content, {.server = {"desc"}})
        .property("count", &MVUserBadgeModel::count, {.server = {"cn"}});
}

void MVStudentModel::describeProperties(QBPropertyTable<MVStudentModel>& table) {
    // The prefix makes the person's fields come from the nested "user_info" object, while the
    // figures added below are read from the top level of the reply.
    describePersonProperties(table, "user_info.", false);
    table.property("duration", &MVStudentModel::duration, {.server = {"duration"}})
        .property("courseCount", &MVStudentModel::courseCount, {.server = {"curriculumbuy"}})
        .property("publishNoteCount", &MVStudentModel::publishNoteCount, {.server = {"notecn"}})
        .property("photoCount", &MVStudentModel::photoCount, {.server = {"photocn"}})
        .property("followingCount", &MVStudentModel::followingCount, {.server = {"following"}})
        .property("audioBriefPlayCount", &MVStudentModel::audioBriefPlayCount, {.server = {"playcn"}})
        .property("clockIn", &MVStudentModel::clockIn, {.server = {"sign_rtc_info"}})
        .property("isBlock", &MVStudentModel::isBlock, {.server = {"isblack"}})
        .property("badges", &MVStudentModel::badges, {.server = {"badges"}});
}

void MVStudentModel::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    // The base merge runs first, so the resets below have the last word on the two fields.
    MVUserModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    if (!dictionary.is_object())
        return;
    // The lookup uses the property name, not "sign_rtc_info", because this dictionary is in
    // property form. A value that is not an object, such as null, also gives a default record, so
    // clockIn is not left null by it.
    auto clockInIt = dictionary.find("clockIn");
    if (clockInIt == dictionary.end() || !clockInIt->is_object())
        clockIn = MVClockInModel::create();
    auto badgesIt = dictionary.find("badges");
    if (badgesIt == dictionary.end() || !badgesIt->is_array())
        badges.clear();
}

// Adds up counts rather than badges: counts of 2, 0 and 3 give 5. Null entries are skipped.
int MVStudentModel::badgeCount() const {
    int total = 0;
    for (const auto& badge : badges)
        if (badge)
            total += badge->count;
    return total;
}

std::shared_ptr<QBRequestHandle> MVStudentModel::getProfileSuccess(std::function<void()> success,
                                                                   MVErrorFailure failure) {
    // A weak pointer lets the student go away while the request runs; the reply is then not
    // merged.
    auto weak = std::weak_ptr<MVStudentModel>(sharedFrom(this));
    return MVHttpRequest::postWithSuffix(
        "profile/stu/other", {{"user_id", mid}},
        [weak, success = std::move(success), failure](const nlohmann::json& data, const std::optional<std::string>&) {
            // Parsing into a separate object leaves this student untouched if the reply cannot be
            // read; that case is reported as a failure with a default error.
            auto fresh = modelFromResponseJSONDictionary(data);
            if (!fresh) {
                if (failure)
                    failure(QBError{});
                return;
            }
            if (auto self = weak.lock()) {
                // Without an id the reply would turn this student into nobody (id 0).
                const auto info = data.find("user_info");
                // A missing or null "id", or a "user_info" that is not an object, makes the fresh
                // student take over the current id before the merge.
                if (info == data.end() || !info->is_object() || !info->contains("id") || info->at("id").is_null())
                    fresh->mid = self->mid;
                // If the fresh student yields no dictionary, an empty object is merged, which
                // still resets the check-in and badges.
                self->mergeValuesFromPropertyJSONDictionary(
                    fresh->propertyJSONDictionary().value_or(nlohmann::json::object()));
            }
            // Success is reported even when the student is gone, so the caller is not left
            // waiting.
            if (success)
                success();
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}
