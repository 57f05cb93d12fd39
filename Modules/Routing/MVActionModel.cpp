/*
 * Turns a typed request into the screen or step it names. An action starts from a service
 * dictionary, a link or typed ids; each road ends in the same type, title and data object.
 * onAction then picks the case for the type, reads the ids out of the data, and has the screen
 * made by class name and shown, or calls a service for sharing and joining a group. The data stays
 * loosely typed until that moment, so the keys written by the builders must match those read in
 * onAction and openCourse.
 */
#include "Routing/MVActionModel.h"

#include "Routing/MVActionWebViewController.h"
#include "Routing/MVPageJumpHelper.h"
#include "Routing/MVRouteScreens.h"
#include "Routing/MVRouteServices.h"
#include "Routing/MVRouteText.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Hex.h"
#include "platform/Json.h"
#include "platform/StringTable.h"
#include "platform/Utf8.h"

#include <utility>

using nlohmann::json;

namespace {

// Fields of the nested models (person, group, course group, subject) follow the models' server-form rules: a
// number, or a decimal text for a number.
int64_t modelInteger(const json& model, std::string_view key) {
    // Text is tried first and settles the matter: "42" gives 42, while a text that does not parse
    // gives 0 without a second look at the key as a number.
    if (auto text = stringValueForKey(model, key))
        return qb_detail::parseDecimalInteger(*text).value_or(0);
    return int64ValueForKey(model, key);
}

std::optional<std::string> modelText(const json& model, std::string_view key) {
    if (auto text = stringValueForKey(model, key))
        return text;
    // A boolean is turned away, so a flag never passes for a number and ends up as text; the
    // caller then gets nullopt.
    if (auto number = numberValueForKey(model, key); number && !number->is_boolean())
        return qb_detail::numberText(*number);
    return std::nullopt;
}

// A class that yields no screen needs no check here, since showController ignores null.
void openScreen(const std::string& className, json arguments) {
    MVActionModel::showController(MVRouteScreens::makeScreen(className, arguments));
}

} // namespace

void MVActionModel::describeProperties(QBPropertyTable<MVActionModel>& table) {
    table.property("type", &MVActionModel::type_, {.server = {"type"}, .defaultValue = MVActionTypeNone})
        .property("title", &MVActionModel::title_, {.server = {"title"}})
        .property("dataDic", &MVActionModel::dataDic_, {.server = {"data"}, .defaultValue = json::object()});
}

// channel_ is not in the property table, so the base class cannot reset it and it is cleared by
// hand.
void MVActionModel::setDefaultValues() {
    QBModel::setDefaultValues();
    channel_ = 0;
}

// Data that is not an object, such as an array or null, is replaced by {}, so the key lookups in
// onAction work on an object. The builders' {{"note_id", 5}} is read by nlohmann as the object
// {"note_id": 5}, because each inner pair starts with a string.
std::shared_ptr<MVActionModel> MVActionModel::make(int64_t type, std::optional<std::string> title, json data) {
    auto action = create();
    action->type_ = type;
    action->title_ = std::move(title);
    action->dataDic_ = data.is_object() ? std::move(data) : json::object();
    return action;
}

std::shared_ptr<MVActionModel> MVActionModel::initWithJSONDictionary(const json& dictionary) {
    auto action = create();
    action->mergeValuesFromResponseJSONDictionary(dictionary);
    return action;
}

std::shared_ptr<MVActionModel> MVActionModel::initWithString(std::string_view text) {
    auto decoded = platform::utf8::percentDecode(text);
    // The prefix test also guards the substr below: a text shorter than the prefix would make it
    // throw. The comparison is case-sensitive.
    if (!decoded || !decoded->starts_with(kLinkPrefix))
        return create();
    // Depth-checked: a link comes from any web page.
    return initWithJSONDictionary(platform::parseJson(std::string_view(*decoded).substr(kLinkPrefix.size())));
}

std::shared_ptr<MVActionModel>
MVActionModel::initUserDetailPageActionWithUser(const std::shared_ptr<const MVUserModel>& user) {
    // A person that gives no dictionary is carried as {}, so the data always holds a "user_info"
    // object.
    return make(MVActionTypeUserPage, std::nullopt,
                {{"user_info", MVUserModel::userWithuser(user)->responseJSONDictionary().value_or(json::object())}});
}

std::shared_ptr<MVActionModel>
MVActionModel::initPodcastDetailPageActionWithPodcastId(int64_t podcastId, std::optional<std::string> title) {
    return make(MVActionTypePodcast, std::move(title), {{"podcast_id", podcastId}});
}

std::shared_ptr<MVActionModel> MVActionModel::initCourseDetailPageActionWithCourseId(int64_t courseId, int64_t referId,
                                                                                     int64_t courseType) {
    // openCourse acts on course types 0 and 1 only; an action built with another type opens no
    // page.
    return make(MVActionTypeCourse, std::nullopt,
                {{"course_id", courseId}, {"refer", referId}, {"course_type", courseType}});
}

std::shared_ptr<MVActionModel> MVActionModel::initNoteDetailPageActionWithNoteId(int64_t noteId) {
    return make(MVActionTypeNote, std::nullopt, {{"note_id", noteId}});
}

std::shared_ptr<MVActionModel> MVActionModel::initBannerActionWithBanner(const json& banner) {
    return make(MVActionTypeBanner, std::nullopt, {{"banner", banner.is_object() ? banner : json::object()}});
}

std::shared_ptr<MVActionModel> MVActionModel::initOpenWebPageActionWithURLString(const std::string& urlString) {
    return make(MVActionTypeWebPage, std::nullopt, {{"url", urlString}});
}

std::shared_ptr<MVActionModel> MVActionModel::initLiveDetailPageActionWithLiveId(int64_t liveId, int64_t referId) {
    return make(MVActionTypeLive, std::nullopt, {{"live_id", liveId}, {"refer", referId}});
}

std::shared_ptr<MVActionModel> MVActionModel::initCourseGroupActionWithCourseGroup(const json& courseGroup) {
    // Filed under the shared key constant because onAction looks the group up by the same one; a
    // literal here could drift from it.
    return make(MVActionTypeCourseGroup, std::nullopt,
                {{kCourseGroupDataKey, courseGroup.is_object() ? courseGroup : json::object()}});
}

std::shared_ptr<MVActionModel> MVActionModel::initCourseSubjectActionWithCourseSubject(const json& subject) {
    return make(MVActionTypeCourseSubject, std::nullopt,
                {{"category", subject.is_object() ? subject : json::object()}});
}

std::shared_ptr<MVActionModel> MVActionModel::initProgramAlbumActionWithAlbum(int64_t programAlbumId) {
    return make(MVActionTypeProgramAlbum, std::nullopt, {{"album_id", programAlbumId}});
}

std::shared_ptr<MVActionModel> MVActionModel::initProgramActionWithProgram(int64_t programId) {
    return make(MVActionTypeProgram, std::nullopt, {{"program_id", programId}});
}

json MVActionModel::toJSONDictionary() const {
    return responseJSONDictionary().value_or(json::object());
}

// The compact JSON is escaped as a whole, so quotes, braces and "&" in a title cannot break the
// link, and initWithString undoes it. The channel is not written: an action with channel 5 comes
// back with 0.
std::string MVActionModel::linkString() const {
    // Replaced, not thrown on: a title cut inside a character must not stop the card.
    return std::string(kLinkPrefix) +
           platform::percentEncode(toJSONDictionary().dump(-1, ' ', false, json::error_handler_t::replace));
}

// A range test, so it relies on the enum's numbering: 13 passes, 0, 14 and 15 do not. onAction
// does not ask it, so program albums (14) and programs (15) still open when performed directly.
bool MVActionModel::canAction() const {
    return type_ >= MVActionTypeShareLink && type_ <= MVActionTypeCourseSubject;
}

void MVActionModel::onAction() {
    const json& data = dataDic_;
    // A type without a case, such as 0 or 99, falls to default and does nothing, so an unknown
    // type from the service is harmless to the flow.
    switch (type_) {
    case MVActionTypeShareLink:
        // A missing address becomes "", while title, description and thumb stay nullopt, which
        // lets the service tell absent from empty.
        MVRouteServices::shared()->shareLinkWithUrl(
            stringValueForKey(data, "url").value_or(""), stringValueForKey(data, "title"),
            stringValueForKey(data, "description"), stringValueForKey(data, "thumb"));
        break;
    case MVActionTypeUserPage:
        showController(MVPageJumpHelper::userDetailControllerWithUser(
            MVUserModel::modelFromResponseJSONDictionary(dictionaryValueForKey(data, "user_info"))));
        break;
    case MVActionTypeSingleChat:
        openScreen("MVChatSingleController", {{"user", dictionaryValueForKey(data, "user_info")}});
        break;
    case MVActionTypeGroupBrief:
        // The id sits inside the nested group and may be text: {"group_info": {"dialogid": "42"}}
        // opens group 42. Joining a group instead reads "dialog_id" from the top level of the
        // data.
        openScreen("MVChatGroupBriefController",
                   {{"dialog_id", modelInteger(dictionaryValueForKey(data, "group_info"), "dialogid")}});
        break;
    case MVActionTypePodcast:
        openScreen("MVPodcastDetailController", {{"podcast_id", int64ValueForKey(data, "podcast_id")}});
        break;
    case MVActionTypeCourse:
        openCourse();
        break;
    case MVActionTypeNote:
        openScreen("MVNoteDetailController", {{"note_id", int64ValueForKey(data, "note_id")}});
        break;
    case MVActionTypeBanner:
        openScreen("MVBannerWebViewController", {{"banner", dictionaryValueForKey(data, "banner")}});
        break;
    case MVActionTypeJoinGroup:
        joinGroup();
        break;
    // The braces keep url local to this case; without them the later labels would jump past its
    // initialisation, which C++ rejects.
    case MVActionTypeWebPage: {
        auto url = stringValueForKey(data, "url").value_or("");
        if (!url.empty())
            showController(std::make_shared<MVActionWebViewController>(url, std::nullopt));
        break;
    }
    case MVActionTypeLive:
        openScreen("MVLiveDetailViewController",
                   {{"live_id", int64ValueForKey(data, "live_id")}, {"refer", int64ValueForKey(data, "refer")}});
        break;
    case MVActionTypeCourseGroup: {
        // The group type is handed on as text even if it came as a number. When it is missing,
        // "group_type" is still present, with a JSON null.
        auto groupType = modelText(dictionaryValueForKey(data, kCourseGroupDataKey), "gtype");
        openScreen("MVCourseGroupDetailController", {{"group_type", groupType ? json(*groupType) : json()}});
        break;
    }
    case MVActionTypeCourseSubject:
        openScreen("MVCourseCategoryDetailController",
                   {{"category_id", modelInteger(dictionaryValueForKey(data, "category"), "ccid")}});
        break;
    case MVActionTypeProgramAlbum:
        openScreen("MVProgramAlbumDetailController", {{"album_id", int64ValueForKey(data, "album_id")}});
        break;
    case MVActionTypeProgram:
        openScreen("MVProgramDetailController", {{"program_id", int64ValueForKey(data, "program_id")}});
        break;
    default:
        break;
    }
}

// The course type chooses the page: 1 the official one, which gets no "refer", and 0 the ordinary
// one. With other values nothing opens.
void MVActionModel::openCourse() {
    int64_t courseId = int64ValueForKey(dataDic_, "course_id");
    // An id of 0 counts as missing, and the leading digits of "skid" stand in: "128_7" gives 128.
    // If that has no number either, the page is opened with id 0.
    if (courseId == 0)
        courseId = mv_route::leadingInteger(stringValueForKey(dataDic_, "skid").value_or(""));
    int64_t courseType = integerValueForKey(dataDic_, "course_type");
    // A channel of 0 means none was set, and the page is then given 3.
    int64_t channel = channel_ != 0 ? channel_ : 3;
    if (courseType == 1) {
        openScreen("MVOfficialCourseDetailController", {{"course_id", courseId}, {"channel", channel}});
    } else if (courseType == 0) {
        openScreen("MVCourseDetailController",
                   {{"course_id", courseId}, {"refer", int64ValueForKey(dataDic_, "refer")}, {"channel", channel}});
    }
}

// The hub goes up before the request and each callback takes it down before its toast. The
// callbacks capture nothing, so the action need not outlive the request.
void MVActionModel::joinGroup() {
    QBHub::showHubOnWindow();
    MVRouteServices::shared()->applyToJoinChatGroupWithDialogId(
        int64ValueForKey(dataDic_, "dialog_id"),
        [] {
            QBHub::hideHud();
            QBToast::showText(platform::StringTable::shared().localizedString("已申请，请等待同意"));
        },
        [](int64_t, const std::optional<std::string>& message) {
            QBHub::hideHud();
            QBToast::showText(message);
        });
}

// Pushes onto the current screen's navigation stack if it has one; otherwise the screen is
// presented from the top-most one.
void MVActionModel::showController(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller)
        return;
    auto current = MVRouteScreens::currentViewController();
    if (auto navigation = current ? current->navigationController() : nullptr) {
        // Set before the push, since the flag describes how the screen behaves when pushed.
        controller->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(controller, true);
        return;
    }
    // Also reached when there is no current screen. The result is dropped: with nothing to present
    // from, the request simply ends.
    MVRouteScreens::presentInNavigationController(controller);
}
