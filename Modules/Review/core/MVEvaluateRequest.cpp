/*
 * Builds and posts the two ratings that follow a call. Each request assembles its own fields
 * first, and parametersWithScores then adds the category scores, so a category key cannot displace
 * a field. The reply to a teacher rating is unpacked into an optional share offer, while a student
 * evaluation reports bare success.
 */
#include "Review/MVEvaluateRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/MainLoopChecker.h"
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

nlohmann::json MVEvaluateRequest::parametersWithScores(nlohmann::json fixed, const std::vector<std::string>& scoreKeys,
                                                       const std::vector<int64_t>& scores) {
    MV_CHECK_MAIN_LOOP();
    const nlohmann::json common = MVHttpRequest::requestHeader();
    nlohmann::json parameters = fixed;
    // Keys and scores pair by position: three keys with two scores consider the first two pairs,
    // and an empty list adds nothing.
    const size_t count = std::min(scoreKeys.size(), scores.size());
    if (scoreKeys.size() != scores.size())
        spdlog::warn("rating: {} category keys for {} scores; only the first {} are sent", scoreKeys.size(),
                     scores.size(), count);
    for (size_t i = 0; i < count; ++i) {
        const auto& key = scoreKeys[i];
        // The key text is tested by name because fixed lacks it when no text was given. parameters
        // starts as a copy of fixed and grows, so its test also catches a repeat and the first
        // score stands: keys a, a, text with scores 5, 3, 4 add only a = 5, provided a is not a
        // common field.
        if (key.empty() || key == "text" || fixed.contains(key) || common.contains(key) || parameters.contains(key)) {
            spdlog::warn("rating: the category key \"{}\" is empty, repeated or taken by the request; its score is "
                         "not sent",
                         key);
            continue;
        }
        parameters[key] = scores[i];
    }
    return parameters;
}

std::shared_ptr<QBRequestHandle>
MVEvaluateRequest::rateTeacherWithOrderId(int64_t orderId, int64_t userId, int64_t courseId,
                                          const std::vector<std::string>& scoreKeys, const std::vector<int64_t>& scores,
                                          const std::optional<std::string>& text, RateSuccess success,
                                          MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    nlohmann::json fixed = {{"order_id", orderId}, {"user_receiver", userId}, {"kid", courseId}};
    if (text)
        fixed["text"] = *text;
    return MVHttpRequest::postWithSuffix(
        kRatePath, parametersWithScores(std::move(fixed), scoreKeys, scores),
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (!success)
                return;
            auto share = dictionaryValueForKey(data, "share", std::nullopt);
            // A reply without an offer is still a successful rating, reported with id 0 and no
            // texts.
            if (!share) {
                success(false, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
                return;
            }
            success(true, int64ValueForKey(*share, "shareid"), stringValueForKey(*share, "sharetype"),
                    stringValueForKey(*share, "title"), stringValueForKey(*share, "detail"),
                    stringValueForKey(*share, "button"));
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::shared_ptr<QBRequestHandle> MVEvaluateRequest::evaluateStudentWithOrderId(
    int64_t orderId, const std::vector<std::string>& scoreKeys, const std::vector<int64_t>& scores,
    const std::optional<std::string>& text, EvaluateSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    nlohmann::json fixed = {{"orderid", orderId}};
    if (text)
        fixed["text"] = *text;
    // The callbacks are wrapped so that an empty one is tested first; calling an empty
    // std::function throws.
    return MVHttpRequest::postWithSuffix(
        kEvaluatePath, parametersWithScores(std::move(fixed), scoreKeys, scores),
        [success = std::move(success)](const nlohmann::json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}
