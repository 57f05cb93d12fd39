/*
 * Sends the requests that create, change, delete and read targets, and turns each reply into
 * models for the caller's blocks. Adding and changing share postForTarget, because both replies
 * carry the resulting target in the same place. The detail reply goes to MVTargetDetailModel, and
 * the template reply is read here. Either block may be empty, so each is tested before it is
 * called. No request announces a change by itself: postTargetUpdate is a separate call.
 */
#include "Target/MVTargetRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/NotificationCenter.h"

#include <utility>

namespace {

// Lets callers leave out the failure block: the request layer gets a function it can call, and an
// empty block is simply skipped.
MVHttpRequest::Blocks::Failure targetFailure(MVErrorFailure failure) {
    return [failure = std::move(failure)](const QBError& error) {
        if (failure)
            failure(error);
    };
}

// The target of an add or change reply (data.ent.info); a reply without one hands on an empty message.
std::shared_ptr<QBRequestHandle> postForTarget(const std::string& suffix, const nlohmann::json& parameters,
                                               MVTargetRequest::TargetSuccess success, MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success = std::move(success), failure](const nlohmann::json& data, const std::optional<std::string>&) {
            // The std::nullopt default keeps a missing "info" apart from an empty one; with an
            // empty dictionary as the default, a blank target could be taken for a real one.
            const auto info = dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "info", std::nullopt);
            auto target = info ? MVTargetModel::modelFromResponseJSONDictionary(*info) : nullptr;
            // A request can therefore succeed and still end in failure: success is called only
            // with a target that was really read.
            if (!target) {
                if (failure)
                    failure(QBError{});
                return;
            }
            if (success)
                success(target);
        },
        targetFailure(failure));
}

} // namespace

std::shared_ptr<QBRequestHandle> MVTargetRequest::createTargetWithSubjectId(int64_t subjectId, int64_t subSubjectId,
                                                                            int64_t duration, const std::string& brief,
                                                                            int64_t targetStatus, TargetSuccess success,
                                                                            MVErrorFailure failure) {
    // No target id is sent: the new target reaches the caller through the reply, as the model
    // given to success.
    return postForTarget("ugc/target/add",
                         {{"category", subjectId},
                          {"subcategory", subSubjectId},
                          {"duration", duration},
                          {"text", brief},
                          {"state", targetStatus}},
                         std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVTargetRequest::editTargetWithTargetId(int64_t targetId, int64_t subjectId,
                                                                         int64_t subSubjectId, int64_t duration,
                                                                         const std::string& brief, int64_t targetStatus,
                                                                         TargetSuccess success,
                                                                         MVErrorFailure failure) {
    // The same fields as for adding, plus "tid". The whole target is sent, so a caller who wants
    // to change one value must pass the current ones for the rest.
    return postForTarget("ugc/target/change",
                         {{"tid", targetId},
                          {"category", subjectId},
                          {"subcategory", subSubjectId},
                          {"duration", duration},
                          {"text", brief},
                          {"state", targetStatus}},
                         std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVTargetRequest::editTargetAccessWithTarget(const MVTargetModel& target,
                                                                             int64_t targetStatus,
                                                                             TargetSuccess success,
                                                                             MVErrorFailure failure) {
    // Changes only the status by sending the target's other values back as they are; a missing
    // brief goes out as empty text. The target passed in is not modified, so the new status must
    // be taken from the model given to success.
    return editTargetWithTargetId(target.targetId, target.subjectId, target.subsubjectId, target.duration,
                                  target.brief.value_or(""), targetStatus, std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVTargetRequest::deleteTargetWithTargetId(int64_t targetId, std::function<void()> success, MVErrorFailure failure) {
    // The reply's content is ignored: success carries no data and only tells that the request went
    // through.
    return MVHttpRequest::postWithSuffix(
        "ugc/target/delete", {{"tid", targetId}},
        [success = std::move(success)](const nlohmann::json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        targetFailure(std::move(failure)));
}

std::shared_ptr<QBRequestHandle> MVTargetRequest::getTargetDetailWithTargetId(int64_t targetId, DetailSuccess success,
                                                                              MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        "ugc/target/detail", {{"tid", targetId}},
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            // The reply is parsed only when there is a block to receive the detail.
            if (success)
                success(MVTargetDetailModel::detailFromResponse(data));
        },
        targetFailure(std::move(failure)));
}

std::shared_ptr<QBRequestHandle> MVTargetRequest::getTargetTemplateSuccess(TemplateSuccess success,
                                                                           MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        "ugc/target/template", nlohmann::json(),
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects;
            // Each subject on its own: one the model cannot read is left out, not the whole list.
            for (const auto& item : arrayValueForKey(dictionaryValueForKey(data, "ent"), "items"))
                if (auto subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(item))
                    subjects.push_back(std::move(subject));
            // The durations are handed on as the raw JSON array, unlike the subjects, so checking
            // and reading the elements is up to the caller. A reply with no readable subject still
            // counts as success and gives an empty list.
            const nlohmann::json durations = arrayValueForKey(dictionaryValueForKey(data, "ext"), "durations");
            if (success)
                success(subjects, durations);
        },
        targetFailure(std::move(failure)));
}

// The notification carries no target, so observers learn only that something changed and must
// fetch the data themselves. Code that adds, changes or deletes a target has to call this on its
// own once the request has succeeded.
void MVTargetRequest::postTargetUpdate() {
    platform::NotificationCenter::defaultCenter().post(kTargetUpdateNotification);
}
