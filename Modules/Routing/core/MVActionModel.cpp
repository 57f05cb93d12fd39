/*
 * Builds actions from dictionaries, links or typed ids, writes them back as links, and leaves
 * performing them to a function installed from outside. This keeps the model free of screens:
 * onAction only passes the action on. One performer is shared by all actions, so it has to be set
 * before the first action that should have an effect.
 */
#include "Routing/MVActionModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "platform/Hex.h"
#include "platform/Json.h"
#include "platform/MainLoopChecker.h"
#include "platform/Utf8.h"

#include <utility>

using nlohmann::json;

namespace {

// Created on first use, so installing does not depend on the order in which static objects are
// built. It starts empty, and the returned reference is what setPerformer assigns through.
MVActionModel::Performer& installedPerformer() {
    static MVActionModel::Performer performer;
    return performer;
}

} // namespace

void MVActionModel::describeProperties(QBPropertyTable<MVActionModel>& table) {
    table.property("type", &MVActionModel::type_, {.server = {"type"}, .defaultValue = MVActionTypeNone})
        .property("title", &MVActionModel::title_, {.server = {"title"}})
        .property("dataDic", &MVActionModel::dataDic_, {.server = {"data"}, .defaultValue = json::object()});
}

// Runs the base defaults first, then resets the channel, which the property table does not cover.
void MVActionModel::setDefaultValues() {
    QBModel::setDefaultValues();
    channel_ = 0;
}

std::shared_ptr<MVActionModel> MVActionModel::make(int64_t type, std::optional<std::string> title, json data) {
    auto action = create();
    action->type_ = type;
    action->title_ = std::move(title);
    // The condition is evaluated before the move, so data is still whole when it is tested.
    action->dataDic_ = data.is_object() ? std::move(data) : json::object();
    return action;
}

std::shared_ptr<MVActionModel> MVActionModel::initWithJSONDictionary(const json& dictionary) {
    auto action = create();
    action->mergeValuesFromResponseJSONDictionary(dictionary);
    return action;
}

// A text that cannot be decoded or lacks the prefix gives a default action of type 0 rather than
// null, so callers may perform the result unchecked.
std::shared_ptr<MVActionModel> MVActionModel::initWithString(std::string_view text) {
    auto decoded = platform::utf8::percentDecode(text);
    if (!decoded || !decoded->starts_with(kLinkPrefix))
        return create();
    // Depth-checked: a link comes from any web page.
    return initWithJSONDictionary(platform::parseJson(std::string_view(*decoded).substr(kLinkPrefix.size())));
}

std::shared_ptr<MVActionModel>
MVActionModel::initUserDetailPageActionWithUser(const std::shared_ptr<const MVUserModel>& user) {
    return make(MVActionTypeUserPage, std::nullopt,
                {{"user_info", MVUserModel::userWithuser(user)->responseJSONDictionary().value_or(json::object())}});
}

std::shared_ptr<MVActionModel>
MVActionModel::initPodcastDetailPageActionWithPodcastId(int64_t podcastId, std::optional<std::string> title) {
    return make(MVActionTypePodcast, std::move(title), {{"podcast_id", podcastId}});
}

std::shared_ptr<MVActionModel> MVActionModel::initCourseDetailPageActionWithCourseId(int64_t courseId, int64_t referId,
                                                                                     int64_t courseType) {
    // "refer" and "course_type" travel beside the id because the performer sees only the action,
    // not these parameters.
    return make(MVActionTypeCourse, std::nullopt,
                {{"course_id", courseId}, {"refer", referId}, {"course_type", courseType}});
}

std::shared_ptr<MVActionModel> MVActionModel::initNoteDetailPageActionWithNoteId(int64_t noteId) {
    return make(MVActionTypeNote, std::nullopt, {{"note_id", noteId}});
}

std::shared_ptr<MVActionModel> MVActionModel::initBannerActionWithBanner(const json& banner) {
    // A banner that is not an object is stored as {}, so the "banner" key is there either way.
    return make(MVActionTypeBanner, std::nullopt, {{"banner", banner.is_object() ? banner : json::object()}});
}

std::shared_ptr<MVActionModel> MVActionModel::initOpenWebPageActionWithURLString(const std::string& urlString) {
    return make(MVActionTypeWebPage, std::nullopt, {{"url", urlString}});
}

std::shared_ptr<MVActionModel> MVActionModel::initLiveDetailPageActionWithLiveId(int64_t liveId, int64_t referId) {
    return make(MVActionTypeLive, std::nullopt, {{"live_id", liveId}, {"refer", referId}});
}

std::shared_ptr<MVActionModel> MVActionModel::initCourseGroupActionWithCourseGroup(const json& courseGroup) {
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

// Only type, title and data go into the link. The JSON keeps its characters as UTF-8, and
// percent-encoding then makes the text fit for an address.
std::string MVActionModel::linkString() const {
    // Replaced, not thrown on: a title cut inside a character must not stop the card.
    return std::string(kLinkPrefix) +
           platform::percentEncode(toJSONDictionary().dump(-1, ' ', false, json::error_handler_t::replace));
}

// Depends on the order of the enum: a new type numbered 16 would be refused until the upper bound
// is moved.
bool MVActionModel::canAction() const {
    return type_ >= MVActionTypeShareLink && type_ <= MVActionTypeCourseSubject;
}

void MVActionModel::onAction() {
    MV_CHECK_MAIN_LOOP();
    // A copy: the performer may install another while it runs.
    if (auto performer = installedPerformer())
        performer(*this);
}

// Replaces the earlier performer for every action, those already made included, since none of them
// holds its own. The static has no lock, hence the main-loop check.
void MVActionModel::setPerformer(Performer performer) {
    MV_CHECK_MAIN_LOOP();
    installedPerformer() = std::move(performer);
}
