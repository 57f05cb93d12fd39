#pragma once

#include "Base/QBModel.h"
#include "People/MVUserModel.h"
#include "Routing/MVRoutingHooks.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The wire values of action types.
enum MVActionType : int64_t {
    MVActionTypeNone = 0,
    MVActionTypeShareLink = 1,
    MVActionTypeUserPage = 2,
    MVActionTypeSingleChat = 3,
    MVActionTypeGroupBrief = 4,
    MVActionTypePodcast = 5,
    MVActionTypeCourse = 6,
    MVActionTypeNote = 7,
    MVActionTypeBanner = 8,
    MVActionTypeJoinGroup = 9,
    MVActionTypeWebPage = 10,
    MVActionTypeLive = 11,
    MVActionTypeCourseGroup = 12,
    MVActionTypeCourseSubject = 13,
    MVActionTypeProgramAlbum = 14,
    MVActionTypeProgram = 15,
};

// A typed request to open a screen or take a step: {type, title, data}. Banners, the splash, chat cards,
// top-up adverts, web-page links and universal links carry it, and every one of them ends in onAction.
//
// Forms: the wire form {"type", "title", "data"}; the saved form {"type", "title", "dataDic"}; the link form
// "moravin-link://?json=" followed by the percent-escaped wire form. Anything unreadable is an action of type
// 0, which does nothing.
class MVActionModel : public QBModelOf<MVActionModel, QBModel, "MVActionModel"> {
public:
    static constexpr std::string_view kLinkPrefix = "moravin-link://?json=";
    // The data key under which the service files a course-group action's group: its four-letter wire name,
    // kept byte for byte as the service sends it.
    static constexpr char kCourseGroupDataKey[] = {'s', 'p', 'e', 'c', '\0'};

    static std::shared_ptr<MVActionModel> initWithJSONDictionary(const nlohmann::json& dictionary);
    // The whole text percent-decoded (UTF-8), then read as the link form.
    static std::shared_ptr<MVActionModel> initWithString(std::string_view text);

    // The person is carried in the service's keys; the banner, course group and subject in the service's form.
    static std::shared_ptr<MVActionModel>
    initUserDetailPageActionWithUser(const std::shared_ptr<const MVUserModel>& user);
    static std::shared_ptr<MVActionModel> initPodcastDetailPageActionWithPodcastId(int64_t podcastId,
                                                                                   std::optional<std::string> title);
    static std::shared_ptr<MVActionModel> initCourseDetailPageActionWithCourseId(int64_t courseId, int64_t referId,
                                                                                 int64_t courseType);
    static std::shared_ptr<MVActionModel> initNoteDetailPageActionWithNoteId(int64_t noteId);
    static std::shared_ptr<MVActionModel> initBannerActionWithBanner(const nlohmann::json& banner);
    static std::shared_ptr<MVActionModel> initOpenWebPageActionWithURLString(const std::string& urlString);
    static std::shared_ptr<MVActionModel> initLiveDetailPageActionWithLiveId(int64_t liveId, int64_t referId);
    static std::shared_ptr<MVActionModel> initCourseGroupActionWithCourseGroup(const nlohmann::json& courseGroup);
    static std::shared_ptr<MVActionModel> initCourseSubjectActionWithCourseSubject(const nlohmann::json& subject);
    static std::shared_ptr<MVActionModel> initProgramAlbumActionWithAlbum(int64_t programAlbumId);
    static std::shared_ptr<MVActionModel> initProgramActionWithProgram(int64_t programId);

    nlohmann::json toJSONDictionary() const;
    std::string linkString() const;

    // Types 1 to 13: the ones that carriers asking first may hand on.
    bool canAction() const;
    // Performs the action through the installed performer, which opens what the type asks for; without one
    // (no screens in this program) nothing happens.
    void onAction();
    // What opens an action's screen or takes its step (MVRoutingHooks.h). An empty one removes it. Main run loop
    // only.
    using Performer = MVActionModelPerformer;
    static void setPerformer(Performer performer);

    int64_t type() const { return type_; }
    const std::optional<std::string>& title() const { return title_; }
    const nlohmann::json& dataDic() const { return dataDic_; }
    // The entry channel handed to a course page; not part of any form.
    int64_t channel() const { return channel_; }
    void setChannel(int64_t channel) { channel_ = channel; }

    // The saved and wire forms: "type", "title", and the data under "dataDic" saved, "data" on the wire.
    static void describeProperties(QBPropertyTable<MVActionModel>& table);
    void setDefaultValues() override;

private:
    static std::shared_ptr<MVActionModel> make(int64_t type, std::optional<std::string> title, nlohmann::json data);

    int64_t type_ = MVActionTypeNone;
    std::optional<std::string> title_;
    nlohmann::json dataDic_ = nlohmann::json::object();
    int64_t channel_ = 0;
};
