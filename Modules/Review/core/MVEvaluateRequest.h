#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The two judgements after a paid call: the student's rating of the teacher (or of the call's course) and the
// teacher's evaluation of the student, one score per category under the category's key. Callbacks run on the
// main run loop and may be empty; a failure hands on the error's message. Main run loop only.
class MVEvaluateRequest {
public:
    MVEvaluateRequest() = delete;

    static constexpr const char* kRatePath = "comment/post";
    static constexpr const char* kEvaluatePath = "comment/evalu";

    // Whether the reply offered a share, and its id, type, title, detail and button text (each absent when the
    // offer lacks it).
    using RateSuccess =
        std::function<void(bool hasShare, int64_t shareId, const std::optional<std::string>& shareType,
                           const std::optional<std::string>& title, const std::optional<std::string>& detail,
                           const std::optional<std::string>& button)>;
    using EvaluateSuccess = std::function<void()>;

    // "comment/post": order_id, user_receiver, kid (0 without a course), text (left out when absent) and one
    // score per category key.
    static std::shared_ptr<QBRequestHandle> rateTeacherWithOrderId(int64_t orderId, int64_t userId, int64_t courseId,
                                                                   const std::vector<std::string>& scoreKeys,
                                                                   const std::vector<int64_t>& scores,
                                                                   const std::optional<std::string>& text,
                                                                   RateSuccess success, MVErrorFailure failure);
    // "comment/evalu": orderid (so spelled), text and one score per category key.
    static std::shared_ptr<QBRequestHandle> evaluateStudentWithOrderId(int64_t orderId,
                                                                       const std::vector<std::string>& scoreKeys,
                                                                       const std::vector<int64_t>& scores,
                                                                       const std::optional<std::string>& text,
                                                                       EvaluateSuccess success, MVErrorFailure failure);

    // The request's own keys with one score per category added. A category key that is empty, that names one of
    // the request's own keys or one of the common fields every request carries, or that comes twice, is left
    // out and logged: the categories come from the configuration, and such a key would replace the order, the
    // account's token or another score. Keys without a score (the shorter list) are left out too.
    static nlohmann::json parametersWithScores(nlohmann::json fixed, const std::vector<std::string>& scoreKeys,
                                               const std::vector<int64_t>& scores);
};
