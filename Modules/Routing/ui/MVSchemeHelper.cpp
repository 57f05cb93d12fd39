/*
 * Turns addresses that reach the application from outside into screens. An address of the
 * edition's own scheme is split into its query values and goes to MVJumpHelper, while a universal
 * link becomes an MVActionModel whose onAction opens the page. Ids are read as integers, with 0
 * standing for none. An address that fits neither form is dropped without a message.
 */
#include "RoutingUI/MVSchemeHelper.h"

#include "Routing/MVActionModel.h"
#include "Routing/MVRouteText.h"
#include "Routing/MVRoutingHooks.h"
#include "RoutingUI/MVJumpHelper.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "platform/MainLoopChecker.h"
#include "platform/Settings.h"

namespace {

// A missing or non-numeric value counts as 0.
int64_t queryInteger(const nlohmann::json& query, std::string_view key) {
    return mv_route::leadingInteger(stringValueForKey(query, key).value_or(""));
}

} // namespace

std::string MVSchemeHelper::applicationScheme() {
    MV_CHECK_MAIN_LOOP();
    // The teacher edition is tested before the kids one, so it decides the scheme if both tests
    // hold.
    if (MVAppConfigManager::isTeacher())
        return "moravin-vaxo-teacher";
    if (MVAppConfigManager::isKidsApp())
        return "moravin-vaxo-kids";
    return "moravin-vaxo";
}

std::string MVSchemeHelper::appLinkHost() {
    MV_CHECK_MAIN_LOOP();
    const auto& settings = platform::Settings::shared();
    auto host = settings.string("app_link_host");
    return host.empty() ? settings.string("web_host") : host;
}

bool MVSchemeHelper::handleOpenURL(std::string_view url) {
    MV_CHECK_MAIN_LOOP();
    // The whole scheme must match that of the running edition: the teacher edition answers false
    // to a "moravin-vaxo" address. True says only that the scheme matched, even when handleQuery
    // then finds no screen to open.
    if (mv_route::schemeOfURL(url) != applicationScheme())
        return false;
    handleQuery(url);
    return true;
}

void MVSchemeHelper::handleQuery(std::string_view query) {
    MV_CHECK_MAIN_LOOP();
    auto parsed = parseQueryString(query);
    if (stringValueForKey(parsed, "url").value_or("") != applicationScheme() + std::string(kJumpRoute))
        return;
    int64_t teacherId = queryInteger(parsed, "teacher_id");
    int64_t courseId = queryInteger(parsed, "course_id");
    int64_t dialogId = queryInteger(parsed, "dialog_id");
    // Ids below 1, including the 0 of a missing or non-numeric value, fall through to the next
    // kind. With teacher_id=0, course_id=12 and course_type=3, course 12 opens with type 3, and a
    // dialog_id beside them is ignored.
    if (teacherId >= 1)
        MVJumpHelper::jumpTeacherDetailWithTeacherId(teacherId);
    else if (courseId >= 1)
        MVJumpHelper::jumpCourseDetailWithCourseId(courseId, queryInteger(parsed, "course_type"));
    else if (dialogId >= 1)
        MVJumpHelper::jumpChatGroupBriefWithDialogId(dialogId);
}

void MVSchemeHelper::handleUniversalLinks(std::string_view webpageURL) {
    MV_CHECK_MAIN_LOOP();
    if (!QBAccountService::shared()->isUserSignIn())
        return;
    auto parsed = parseQueryString(webpageURL);
    auto url = stringValueForKey(parsed, "url").value_or("");
    auto page = appLinkHost() + std::string(kAppLinksPath);
    // Both schemes: the page is the service's whichever way the system hands it over.
    if (!url.starts_with("http://" + page) && !url.starts_with("https://" + page))
        return;
    int64_t type = queryInteger(parsed, "type");
    int64_t objectId = queryInteger(parsed, "id");
    int64_t referId = queryInteger(parsed, "refer");
    switch (type) {
    case MVActionTypeUserPage:
        // The person's page is built from a user model rather than from an id, so the action is
        // made in the callback that receives the user. The other cases have all they need in the
        // query and act at once.
        MVRouteServices::shared()->getUserProfileWithUserId(
            objectId,
            [](const std::shared_ptr<MVUserModel>& user) {
                MVActionModel::initUserDetailPageActionWithUser(user)->onAction();
            },
            nullptr);
        break;
    case MVActionTypePodcast:
        MVActionModel::initPodcastDetailPageActionWithPodcastId(objectId, std::nullopt)->onAction();
        break;
    case MVActionTypeCourse:
        MVActionModel::initCourseDetailPageActionWithCourseId(objectId, referId, queryInteger(parsed, "course_type"))
            ->onAction();
        break;
    case MVActionTypeLive:
        MVActionModel::initLiveDetailPageActionWithLiveId(objectId, referId)->onAction();
        break;
    default:
        break;
    }
}
