/*
 * Each jump checks its id, edition and sign-in conditions, then presents a screen built by class
 * name or, for a teacher, made from a fetched profile. A failed condition ends the jump silently,
 * with no message and no result for the caller. MVJumpHelperService holds no logic: it forwards to
 * the static methods, so jumps from remote notifications pass the same checks.
 */
#include "RoutingUI/MVJumpHelper.h"

#include "Routing/MVRoutingHooks.h"
#include "RoutingUI/MVPageJumpHelper.h"
#include "RoutingUI/MVRouteScreens.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/Services/QBAccountService.h"

namespace {

bool isUserSignIn() {
    return QBAccountService::shared()->isUserSignIn();
}

} // namespace

void MVJumpHelper::jumpTeacherDetailWithTeacherId(int64_t teacherId) {
    // Checked before the request, so a jump that is not allowed costs no network call.
    if (teacherId <= 0 || !MVAppConfigManager::isStudent() || !isUserSignIn())
        return;
    // The screen appears only once the reply arrives. The null failure handler means that this
    // code does nothing of its own when the fetch fails.
    MVRouteServices::shared()->getUserProfileWithUserId(
        teacherId,
        [](const std::shared_ptr<MVUserModel>& user) {
            MVRouteScreens::presentInNavigationController(MVPageJumpHelper::userDetailControllerWithUser(user));
        },
        nullptr);
}

void MVJumpHelper::jumpCourseDetailWithCourseId(int64_t courseId, int64_t courseType) {
    if (courseId <= 0 || !MVAppConfigManager::isStudent() || !isUserSignIn())
        return;
    // Every type other than 0 leads to the official page, so 2 opens it as 1 does. The type itself
    // is not passed on.
    MVRouteScreens::presentInNavigationController(MVRouteScreens::makeScreen(
        courseType != 0 ? "MVOfficialCourseDetailController" : "MVCourseDetailController", {{"course_id", courseId}}));
}

void MVJumpHelper::jumpMyFollowersForTeacher() {
    if (!MVAppConfigManager::isTeacher() || !isUserSignIn())
        return;
    MVRouteScreens::presentInNavigationController(MVRouteScreens::makeScreen("MVTeacherMyFollowersController"));
}

void MVJumpHelper::jumpChatGroupBriefWithDialogId(int64_t dialogId) {
    if (dialogId < 1 || !isUserSignIn())
        return;
    MVRouteScreens::presentInNavigationController(
        MVRouteScreens::makeScreen("MVChatGroupBriefController", {{"dialog_id", dialogId}}));
}

void MVJumpHelper::jumpPodcastDetailWithPodcastId(int64_t podcastId) {
    if (podcastId < 1 || !isUserSignIn())
        return;
    // The podcast page is told to show a dismiss button, an argument the other jumps here do not
    // send.
    MVRouteScreens::presentInNavigationController(MVRouteScreens::makeScreen(
        "MVPodcastDetailController", {{"podcast_id", podcastId}, {"showDismissButton", true}}));
}

void MVJumpHelper::installForRemoteNotifications() {
    // The installed object has no state; it only fits the static jumps to the MVJumpService
    // interface.
    MVJumpService::install(std::make_shared<MVJumpHelperService>());
}

void MVJumpHelperService::jumpTeacherDetailWithTeacherId(int64_t teacherId) {
    MVJumpHelper::jumpTeacherDetailWithTeacherId(teacherId);
}

void MVJumpHelperService::jumpMyFollowersForTeacher() {
    MVJumpHelper::jumpMyFollowersForTeacher();
}

void MVJumpHelperService::jumpPodcastDetailWithPodcastId(int64_t podcastId) {
    MVJumpHelper::jumpPodcastDetailWithPodcastId(podcastId);
}
