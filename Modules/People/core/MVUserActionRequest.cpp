/*
 * Turns each action on another person into a single POST with a small JSON body and reports back
 * through the caller's callbacks. The follow, online notice and remark calls differ only in path
 * and body, so they all end in postIgnoringData, which drops the reply. getBadgesWithUserId posts
 * directly because it has to read the reply before it can call success. Each call returns the
 * handle that MVHttpRequest gives for its request.
 */
#include "People/MVUserActionRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"

#include "platform/MainLoopChecker.h"

std::shared_ptr<QBRequestHandle> MVUserActionRequest::postIgnoringData(const std::string& suffix,
                                                                       const nlohmann::json& parameters,
                                                                       Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Both callbacks are moved into the lambdas, so they live as long as the request layer keeps
    // those lambdas and the caller need not hold them.
    return MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const nlohmann::json&, const std::optional<std::string>&) {
            // Calling an empty std::function throws std::bad_function_call, so this test is what
            // lets a caller pass none.
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::shared_ptr<QBRequestHandle> MVUserActionRequest::followTeacherWithTeacherId(int64_t teacherId, Success success,
                                                                                 MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The nested braces build a JSON object, not an array: teacher 7 posts {"followed": 7}.
    return postIgnoringData("ugc/live/follow", {{"followed", teacherId}}, std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVUserActionRequest::unFollowTeacherWithTeacherId(int64_t teacherId, Success success,
                                                                                   MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return postIgnoringData("ugc/live/unfollow", {{"followed", teacherId}}, std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVUserActionRequest::favorTeacherWithTeacherId(int64_t teacherId, Success success,
                                                                                MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return postIgnoringData("favorite/favorite/v2", {{"teacher_id", teacherId}, {"relation", kFavorRelation}},
                            std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVUserActionRequest::unFavorTeacherWithTeacherId(int64_t teacherId, Success success,
                                                                                  MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Same path as favorTeacherWithTeacherId; only the relation tells the two apart. Teacher 7
    // posts relation 2 here and relation 1 there, so mixing up the constants would reverse the
    // action.
    return postIgnoringData("favorite/favorite/v2", {{"teacher_id", teacherId}, {"relation", kUnFavorRelation}},
                            std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVUserActionRequest::aliasWithUserId(int64_t userId,
                                                                      const std::optional<std::string>& alias,
                                                                      Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    nlohmann::json parameters = {{"peer", userId}};
    // Only a missing alias leaves the key out. An alias that holds an empty text is still sent, as
    // "name": "".
    if (alias)
        parameters["name"] = *alias;
    return postIgnoringData("account/set/remark", parameters, std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVUserActionRequest::getBadgesWithUserId(int64_t userId, BadgesSuccess success,
                                                                          MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return MVHttpRequest::postWithSuffix(
        "honour/badges", {{"owner", userId}},
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            const auto badges = arrayValueForKey(dictionaryValueForKey(data, "ent"), "badges");
            // A list the badge model cannot read shows as no badges, as a missing one does.
            auto list = MVUserBadgeModel::modelsFromResponseJSONArray(badges).value_or(
                std::vector<std::shared_ptr<MVUserBadgeModel>>());
            // The callback receives the vector itself by move, and it is never null: a reply
            // without readable badges still calls success, with an empty list.
            if (success)
                success(std::move(list));
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}
