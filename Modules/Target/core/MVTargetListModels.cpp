/*
 * Feeds four paged lists, three of targets and one of recommended courses, in two steps.
 * postWithParameters sends the page request through postTargetListPage, which passes a reply on
 * only while the account that asked is still the current one. dealEntity then takes the parsed
 * page with the reply's extra data, drops items the list already holds and joins the rest to what
 * they refer to. The target lists leave that to joinTargetsOfPage; the course list has its own
 * version because its items need teachers and prices. Both compare with list_, so it must still
 * hold the earlier items when dealEntity runs.
 */
#include "Target/MVTargetListModels.h"

#include "Course/MVCourseInfoModel.h"
#include "People/MVTeacherModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/Services/QBAccountService.h"

#include <map>
#include <unordered_set>
#include <utility>

// Goes once through the page and keeps its order. Items are compared with listed, not with one
// another, as listedIds does not grow in the loop. With 4 and 7 listed, a page of 7 and 9 gives
// only 9.
std::vector<std::shared_ptr<QBModel>> joinTargetsOfPage(const std::vector<std::shared_ptr<QBModel>>& listed,
                                                        std::vector<std::shared_ptr<QBModel>> page,
                                                        const std::optional<nlohmann::json>& extend, bool withOwner) {
    const nlohmann::json ext = extend.value_or(nlohmann::json::object());
    const nlohmann::json subjects = arrayValueForKey(ext, "categorys");
    const nlohmann::json users = arrayValueForKey(ext, "users");
    // Targets are equal by exact class and id: the ids of the plain targets listed so far answer it.
    std::unordered_set<int64_t> listedIds;
    for (const auto& item : listed)
        if (item && &item->objectClass() == &MVTargetModel::modelClass())
            listedIds.insert(static_cast<const MVTargetModel&>(*item).targetId);
    // The page's item needs the class test as well: an object of a subclass does not equal a plain
    // target with the same id, so it is kept even when its id is listed.
    auto isListed = [&listedIds](const MVTargetModel& target) {
        return &target.objectClass() == &MVTargetModel::modelClass() && listedIds.count(target.targetId) > 0;
    };
    std::vector<std::shared_ptr<QBModel>> fresh;
    fresh.reserve(page.size());
    for (auto& item : page) {
        auto target = std::dynamic_pointer_cast<MVTargetModel>(item);
        // Nulls and items that are not targets are left out here too, so the result may be shorter
        // than the page, or empty.
        if (!target || isListed(*target))
            continue;
        target->subject = MVTargetModel::subjectWithId(target->subjectId, subjects);
        if (withOwner)
            target->owner = MVUserModel::userWithId(target->ownerId, users);
        // Moves the pointer out of page, which this function holds by value; target still points
        // at the same object until the end of the turn.
        fresh.push_back(std::move(item));
    }
    return fresh;
}

// Puts the same account test around both blocks. success is used by one callback and can be moved
// into it; failure is copied because both callbacks may have to call it.
std::shared_ptr<QBRequestHandle> postTargetListPage(const std::string& suffix, const nlohmann::json& parameters,
                                                    QBListModel::ResponseBlock success,
                                                    QBListModel::FailureBlock failure) {
    // Read before the request is sent and captured by value, so each callback can compare the
    // account that asked with the one current when the reply arrives. Asked under 12 and answered
    // under 15, a good page goes to failure as cancelled and success is not called.
    const int64_t askedFor = QBAccountService::shared()->mid();
    return MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success = std::move(success), failure, askedFor](const nlohmann::json& data,
                                                          const std::optional<std::string>&) {
            if (QBAccountService::shared()->mid() != askedFor) {
                QBError dropped;
                dropped.isCancel = true;
                if (failure)
                    failure(dropped);
                return;
            }
            if (success)
                success(data);
        },
        [failure, askedFor](const QBError& error) {
            if (!failure)
                return;
            if (QBAccountService::shared()->mid() == askedFor) {
                failure(error);
                return;
            }
            // A new error takes the place of the one received, so the current account sees only
            // the cancel flag and nothing of the other account's failure.
            QBError dropped;
            dropped.isCancel = true;
            failure(dropped);
        });
}

// ---- the student's own targets

void MVMyTargetListModel::describeProperties(QBPropertyTable<MVMyTargetListModel>& table) {
    table.property("allTargetsCount", &MVMyTargetListModel::allTargetsCount);
}

void MVMyTargetListModel::getMyTargetWithSuccessBlock(std::function<void()> successBlock, MVErrorFailure failureBlock) {
    // The lambda makes failureBlock optional: the base class gets a block it can call even when
    // the caller gave none.
    getListAtFirst(true, std::move(successBlock), [failureBlock = std::move(failureBlock)](const QBError& error) {
        if (failureBlock)
            failureBlock(error);
    });
}

std::shared_ptr<MVTargetModel> MVMyTargetListModel::target() const {
    // Also null when the first item is not a target; later items are not searched.
    return list_.empty() ? nullptr : std::dynamic_pointer_cast<MVTargetModel>(list_.front());
}

std::shared_ptr<QBRequestHandle> MVMyTargetListModel::postWithParameters(nlohmann::json parameters,
                                                                         ResponseBlock successBlock,
                                                                         FailureBlock failureBlock) {
    return postTargetListPage(kListPath, parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVMyTargetListModel::dealEntity(const std::optional<nlohmann::json>&,
                                                                      const std::optional<nlohmann::json>& extend,
                                                                      std::vector<std::shared_ptr<QBModel>> list) {
    // With withOwner false the join leaves each target's owner as it was parsed.
    auto fresh = joinTargetsOfPage(list_, std::move(list), extend, false);
    // Overwritten by each page's reply, not added up, so the latest reply decides the number.
    allTargetsCount = integerValueForKey(extend.value_or(nlohmann::json::object()), "count");
    return fresh;
}

// ---- the finished targets

std::shared_ptr<QBRequestHandle> MVFinishedTargetsListModel::postWithParameters(nlohmann::json parameters,
                                                                                ResponseBlock successBlock,
                                                                                FailureBlock failureBlock) {
    return postTargetListPage(kListPath, parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVFinishedTargetsListModel::dealEntity(const std::optional<nlohmann::json>&,
                                       const std::optional<nlohmann::json>& extend,
                                       std::vector<std::shared_ptr<QBModel>> list) {
    // Joined like the student's own list, with subjects but no owners; the reply's "count" is not
    // read here.
    return joinTargetsOfPage(list_, std::move(list), extend, false);
}

// ---- the students' targets a teacher sees

std::shared_ptr<QBRequestHandle> MVTargetStudentAllTargetListModel::postWithParameters(nlohmann::json parameters,
                                                                                       ResponseBlock successBlock,
                                                                                       FailureBlock failureBlock) {
    return postTargetListPage(kListPath, parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVTargetStudentAllTargetListModel::dealEntity(const std::optional<nlohmann::json>&,
                                              const std::optional<nlohmann::json>& extend,
                                              std::vector<std::shared_ptr<QBModel>> list) {
    // Passing true joins each target to its student by ownerId, which the other two target lists
    // do without.
    return joinTargetsOfPage(list_, std::move(list), extend, true);
}

// ---- the courses recommended for a target

std::shared_ptr<MVCourseTargetCourseListModel> MVCourseTargetCourseListModel::initWithSubjectId(int64_t subjectId,
                                                                                                int64_t subSubjectId) {
    // The ids are kept on the list because each page request sends them again. They must be set
    // before the first request, as postWithParameters reads them at that moment.
    auto list = create();
    list->subjectId = subjectId;
    list->subSubjectId = subSubjectId;
    return list;
}

// dealEntity relies on this class: it keeps only items that are courses or derived from them.
const QBModelClass* MVCourseTargetCourseListModel::itemClass() const {
    return &MVCourseInfoModel::modelClass();
}

std::shared_ptr<QBRequestHandle> MVCourseTargetCourseListModel::postWithParameters(nlohmann::json parameters,
                                                                                   ResponseBlock successBlock,
                                                                                   FailureBlock failureBlock) {
    // parameters is this method's own copy, so the caller's object does not change. The two ids
    // are written last and replace entries of the same name.
    parameters["category"] = subjectId;
    parameters["subcategory"] = subSubjectId;
    return postTargetListPage(kListPath, parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVCourseTargetCourseListModel::dealEntity(const std::optional<nlohmann::json>&,
                                          const std::optional<nlohmann::json>& extend,
                                          std::vector<std::shared_ptr<QBModel>> list) {
    const nlohmann::json ext = extend.value_or(nlohmann::json::object());
    const nlohmann::json users = arrayValueForKey(ext, "users");
    // Prices by the teacher's id as text. An entry with uid 7 and price 150 is stored as "7" with
    // 150, and the teacher whose mid is 7 gets a nominalPrice of 150.0, with no change of unit. A
    // teacher without an entry gets 0, and for a repeated uid the last price counts.
    std::map<std::string, int64_t> prices;
    for (const auto& entry : arrayValueForKey(ext, "durs"))
        if (entry.is_object())
            prices[std::to_string(int64ValueForKey(entry, "uid"))] = integerValueForKey(entry, "price");
    // Only plain courses are collected, so the exact class is known before the static_cast, which
    // does no check of its own.
    std::unordered_set<int64_t> listedCourses;
    for (const auto& item : list_)
        if (item && &item->objectClass() == &MVCourseInfoModel::modelClass())
            listedCourses.insert(static_cast<const MVCourseInfoModel&>(*item).courseId);
    std::vector<std::shared_ptr<QBModel>> fresh;
    fresh.reserve(list.size());
    for (auto& item : list) {
        auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(item);
        if (!course)
            continue;
        // The same rule as for targets: a listed id drops the new item only if that item is itself
        // exactly a course model.
        if (listedCourses.count(course->courseId) && &course->objectClass() == &MVCourseInfoModel::modelClass())
            continue;
        auto user = MVUserModel::userWithId(course->userId, users);
        if (user) {
            // The teacher is built from the user found, and the price is then looked up by the
            // teacher's mid, not by the course's userId.
            course->teacher = MVUserModel::userWithuser<MVTeacherModel>(user);
            auto price = prices.find(std::to_string(course->teacher->mid));
            // Cents per minute as the service sends it: the course rows read this unit here.
            course->teacher->nominalPrice = price == prices.end() ? 0 : static_cast<double>(price->second);
        } else {
            // Without a matching user the course is still listed, but a teacher it already carried
            // is cleared so that no outdated one stays.
            course->teacher.reset();
        }
        fresh.push_back(std::move(item));
    }
    return fresh;
}
