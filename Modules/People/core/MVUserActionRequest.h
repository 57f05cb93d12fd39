#pragma once

#include "People/MVStudentModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the signed-in user does to another person: follow, the online notice, the remark name, and reading
// the person's badges. Stateless: callers keep the state they show and undo it on failure. Failures hand on
// the service's message; either callback may be empty. Main run loop only.
class MVUserActionRequest {
public:
    using Success = std::function<void()>;
    using BadgesSuccess = std::function<void(std::vector<std::shared_ptr<MVUserBadgeModel>>)>;

    // The online notice's relation values.
    static constexpr int kFavorRelation = 1;
    static constexpr int kUnFavorRelation = 2;

    static std::shared_ptr<QBRequestHandle> followTeacherWithTeacherId(int64_t teacherId, Success success,
                                                                       MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> unFollowTeacherWithTeacherId(int64_t teacherId, Success success,
                                                                         MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> favorTeacherWithTeacherId(int64_t teacherId, Success success,
                                                                      MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> unFavorTeacherWithTeacherId(int64_t teacherId, Success success,
                                                                        MVErrorFailure failure);
    // No alias: "name" is left out, and the service clears the remark.
    static std::shared_ptr<QBRequestHandle> aliasWithUserId(int64_t userId, const std::optional<std::string>& alias,
                                                            Success success, MVErrorFailure failure);
    // The badges of "ent"."badges"; none when either is missing.
    static std::shared_ptr<QBRequestHandle> getBadgesWithUserId(int64_t userId, BadgesSuccess success,
                                                                MVErrorFailure failure);

    // Posts and reads nothing of the reply; shared by the people requests.
    static std::shared_ptr<QBRequestHandle> postIgnoringData(const std::string& suffix,
                                                             const nlohmann::json& parameters, Success success,
                                                             MVErrorFailure failure);
};
