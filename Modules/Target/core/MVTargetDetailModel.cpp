/*
 * Turns one detail reply into a model by joining separate lists that refer to one another by id.
 * The target and its subject come first, then the purchases, completed from the reply's status,
 * price, user and course lists, and then the bookings, which need only the users. Statuses and
 * prices are put into maps beforehand, so each purchase looks them up; users and courses stay JSON
 * arrays and go to the models' own lookups.
 */
#include "Target/MVTargetDetailModel.h"

#include "People/MVTeacherModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include <map>
#include <string>

void MVTargetDetailModel::describeProperties(QBPropertyTable<MVTargetDetailModel>& table) {
    using M = MVTargetDetailModel;
    // None of the four has a server name here: detailFromResponse fills them by hand, as their
    // values lie in different parts of the reply.
    table.property("target", &M::target, {.transient = true})
        .property("purchasedCourses", &M::purchasedCourses, {.transient = true})
        .property("reserves", &M::reserves, {.transient = true})
        .property("unfinishedCoursesCount", &M::unfinishedCoursesCount, {.transient = true});
}

std::shared_ptr<MVTargetDetailModel> MVTargetDetailModel::detailFromResponse(const nlohmann::json& data) {
    const nlohmann::json ent = dictionaryValueForKey(data, "ent");
    const nlohmann::json ext = dictionaryValueForKey(data, "ext");
    auto detail = create();

    detail->target = MVTargetModel::modelFromResponseJSONDictionary(dictionaryValueForKey(ent, "info"));
    // The subject is joined only when a target was read; without one the purchases and bookings
    // below are still filled in.
    if (detail->target)
        detail->target->subject =
            MVTargetModel::subjectWithId(detail->target->subjectId, arrayValueForKey(ext, "categorys"));

    detail->purchasedCourses = MVCourseDealInfoModel::modelsFromResponseJSONArray(arrayValueForKey(ext, "buylist"))
                                   .value_or(std::vector<std::shared_ptr<MVCourseDealInfoModel>>{});

    // An element without its id or its status number cannot be keyed and is skipped.
    std::map<int64_t, int64_t> statuses;
    for (const auto& entry : arrayValueForKey(ext, "status")) {
        auto uid = numberValueForKey(entry, "uid");
        auto status = numberValueForKey(entry, "status");
        // If an id comes twice, the later status replaces the earlier one.
        if (uid && status)
            statuses[int64ValueForKey(entry, "uid")] = int64ValueForKey(entry, "status");
    }
    // Keyed by the id's decimal text, as the service keys its price table.
    std::map<std::string, int64_t> prices;
    for (const auto& entry : arrayValueForKey(ext, "durs"))
        if (entry.is_object())
            prices[std::to_string(int64ValueForKey(entry, "uid"))] = integerValueForKey(entry, "price");

    const nlohmann::json users = arrayValueForKey(ext, "users");
    const nlohmann::json courses = arrayValueForKey(ext, "curriculums");
    for (const auto& deal : detail->purchasedCourses) {
        if (!deal)
            continue;
        // Set before the course below, whose teacher is built from this owner.
        deal->ownerUser = MVUserModel::userWithId(deal->ownerId, users);
        deal->buyerUser = MVUserModel::userWithId(deal->buyerId, users);
        deal->courseInfo = MVCourseInfoModel::courseInfoWithId(deal->courseId, courses);
        auto status = statuses.find(deal->ownerId);
        // An owner without an entry gets 0, which then looks the same as a status of 0 sent by the
        // service.
        deal->ownerStatus = status == statuses.end() ? 0 : status->second;
        // Owner, buyer and status stay set on a purchase whose course is not found.
        if (!deal->courseInfo)
            continue;
        deal->courseInfo->teacher = MVUserModel::userWithuser<MVTeacherModel>(deal->ownerUser);
        auto price = prices.find(std::to_string(deal->courseInfo->teacher->mid));
        // Cents per minute as the service sends it: the course views read this unit here.
        deal->courseInfo->teacher->nominalPrice = price == prices.end() ? 0 : static_cast<double>(price->second);
    }

    detail->reserves = MVReserveModel::modelsFromResponseJSONArray(arrayValueForKey(ext, "reservelist"))
                           .value_or(std::vector<std::shared_ptr<MVReserveModel>>{});
    for (const auto& reserve : detail->reserves) {
        if (!reserve)
            continue;
        reserve->owner = MVUserModel::userWithId(reserve->ownerId, users);
        reserve->occupy = MVUserModel::userWithId(reserve->occupyId, users);
    }
    // The service's own figure, not a count of purchasedCourses.
    detail->unfinishedCoursesCount = integerValueForKey(ext, "unfincurricn");
    return detail;
}
