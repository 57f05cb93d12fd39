/*
 * An action's type is turned into a screen, a web page or a request. perform() reads the fields
 * that type needs from the action's dictionary, and most cases build a screen by class name with
 * JSON arguments. Those screens meet in showController(), which alone decides between pushing and
 * presenting. Sharing and joining a group go to MVRouteServices instead. install() has to run
 * before actions are expected to do anything through this class.
 */
#include "RoutingUI/MVActionPerformer.h"

#include "Routing/MVRouteText.h"
#include "Routing/MVRoutingHooks.h"
#include "RoutingUI/MVActionWebViewController.h"
#include "RoutingUI/MVPageJumpHelper.h"
#include "RoutingUI/MVRouteScreens.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Toast/QBToast.h"
#include "platform/MainLoopChecker.h"
#include "platform/StringTable.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

using nlohmann::json;

namespace {

// Fields of the nested models (person, group, course group, subject) follow the models' server-form rules: a
// number, or a decimal text for a number.
int64_t actionModelInteger(const json& model, std::string_view key) {
    // Text is tried first and settles the result: "42" and 42 both give 42, but a text that is no
    // decimal number gives 0 without a second try as a number.
    if (auto text = stringValueForKey(model, key))
        return qb_detail::parseDecimalInteger(*text).value_or(0);
    return int64ValueForKey(model, key);
}

std::optional<std::string> actionModelText(const json& model, std::string_view key) {
    if (auto text = stringValueForKey(model, key))
        return text;
    // Booleans are kept out so that true or false never turns into an identifier's text.
    if (auto number = numberValueForKey(model, key); number && !number->is_boolean())
        return qb_detail::numberText(*number);
    return std::nullopt;
}

void openActionScreen(const std::string& className, json arguments) {
    // If makeScreen gives null, showController returns without doing anything, so callers need no
    // check of their own.
    MVActionPerformer::showController(MVRouteScreens::makeScreen(className, arguments));
}

void openCourse(const MVActionModel& action) {
    const json& data = action.dataDic();
    int64_t courseId = int64ValueForKey(data, "course_id");
    // "skid" is consulted only when "course_id" comes out as 0, and only its leading number
    // counts: "12abc" gives 12.
    if (courseId == 0)
        courseId = mv_route::leadingInteger(stringValueForKey(data, "skid").value_or(""));
    int64_t courseType = integerValueForKey(data, "course_type");
    // 0 means that the action carries no channel, and the course page is then given 3.
    int64_t channel = action.channel() != 0 ? action.channel() : 3;
    // Only types 1 and 0 open a page here; any other type does nothing. MVJumpHelper differs,
    // taking every type other than 0 for an official course.
    if (courseType == 1) {
        openActionScreen("MVOfficialCourseDetailController", {{"course_id", courseId}, {"channel", channel}});
    } else if (courseType == 0) {
        openActionScreen("MVCourseDetailController",
                         {{"course_id", courseId}, {"refer", int64ValueForKey(data, "refer")}, {"channel", channel}});
    }
}

void joinGroup(const MVActionModel& action) {
    // The request closure holds the action by reference, so it must be called before this function
    // returns. The done and failed handlers are passed on by value and may outlive it.
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            MVRouteServices::shared()->applyToJoinChatGroupWithDialogId(int64ValueForKey(action.dataDic(), "dialog_id"),
                                                                        done, failed);
        },
        [] { QBToast::showText(platform::StringTable::shared().localizedString("已申请，请等待同意")); });
}

} // namespace

void MVActionPerformer::install() {
    MV_CHECK_MAIN_LOOP();
    // perform is static, so the stored performer needs no MVActionPerformer object to stay alive.
    MVActionModel::setPerformer(&MVActionPerformer::perform);
}

void MVActionPerformer::perform(const MVActionModel& action) {
    MV_CHECK_MAIN_LOOP();
    // This is a reference into the action, which therefore has to outlive the whole switch.
    const json& data = action.dataDic();
    switch (action.type()) {
    case MVActionTypeShareLink:
        MVRouteServices::shared()->shareLinkWithUrl(
            stringValueForKey(data, "url").value_or(""), stringValueForKey(data, "title"),
            stringValueForKey(data, "description"), stringValueForKey(data, "thumb"));
        break;
    case MVActionTypeUserPage:
        // The nested dictionary becomes a person model first, because the page helper picks the
        // student or teacher page from the person's identity.
        showController(MVPageJumpHelper::userDetailControllerWithUser(
            MVUserModel::modelFromResponseJSONDictionary(dictionaryValueForKey(data, "user_info"))));
        break;
    case MVActionTypeSingleChat:
        // Here the person travels on as the raw dictionary; no model is built.
        openActionScreen("MVChatSingleController", {{"user", dictionaryValueForKey(data, "user_info")}});
        break;
    case MVActionTypeGroupBrief:
        // The id is "dialogid" inside the group's dictionary but "dialog_id" among the screen's
        // arguments. It is read by the nested-model rule, so a text id works too.
        openActionScreen("MVChatGroupBriefController",
                         {{"dialog_id", actionModelInteger(dictionaryValueForKey(data, "group_info"), "dialogid")}});
        break;
    case MVActionTypePodcast:
        openActionScreen("MVPodcastDetailController", {{"podcast_id", int64ValueForKey(data, "podcast_id")}});
        break;
    case MVActionTypeCourse:
        openCourse(action);
        break;
    case MVActionTypeNote:
        openActionScreen("MVNoteDetailController", {{"note_id", int64ValueForKey(data, "note_id")}});
        break;
    case MVActionTypeBanner:
        openActionScreen("MVBannerWebViewController", {{"banner", dictionaryValueForKey(data, "banner")}});
        break;
    case MVActionTypeJoinGroup:
        joinGroup(action);
        break;
    case MVActionTypeWebPage: {
        // A missing address counts as empty, and neither opens a page. The controller's default
        // for addMoravin is kept, so addresses of the service get the marker.
        auto url = stringValueForKey(data, "url").value_or("");
        if (!url.empty())
            showController(std::make_shared<MVActionWebViewController>(url, std::nullopt));
        break;
    }
    case MVActionTypeLive:
        openActionScreen("MVLiveDetailViewController",
                         {{"live_id", int64ValueForKey(data, "live_id")}, {"refer", int64ValueForKey(data, "refer")}});
        break;
    case MVActionTypeCourseGroup: {
        // "gtype" may arrive as text or number and is passed on as text. When it is absent, the
        // "group_type" key is still sent, with a JSON null.
        auto groupType = actionModelText(dictionaryValueForKey(data, MVActionModel::kCourseGroupDataKey), "gtype");
        openActionScreen("MVCourseGroupDetailController", {{"group_type", groupType ? json(*groupType) : json()}});
        break;
    }
    case MVActionTypeCourseSubject:
        openActionScreen("MVCourseCategoryDetailController",
                         {{"category_id", actionModelInteger(dictionaryValueForKey(data, "category"), "ccid")}});
        break;
    case MVActionTypeProgramAlbum:
        openActionScreen("MVProgramAlbumDetailController", {{"album_id", int64ValueForKey(data, "album_id")}});
        break;
    case MVActionTypeProgram:
        openActionScreen("MVProgramDetailController", {{"program_id", int64ValueForKey(data, "program_id")}});
        break;
    default:
        break;
    }
}

void MVActionPerformer::showController(const std::shared_ptr<ui::ViewController>& controller) {
    MV_CHECK_MAIN_LOOP();
    if (!controller)
        return;
    // The visible screen is looked up at the moment of showing. Without a visible screen, or with
    // one outside a navigation controller, the new screen is presented instead.
    auto current = MVRouteScreens::currentViewController();
    if (auto navigation = current ? current->navigationController() : nullptr) {
        // Only the push path hides the bottom bar; a presented screen keeps its own setting.
        controller->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(controller, true);
        return;
    }
    MVRouteScreens::presentInNavigationController(controller);
}
