#pragma once

#include "People/MVUserModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include "ui/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Posted after a live was deleted: object the live class (&MVLiveModel::modelClass(), not owned), userInfo
// {kNotificationLiveIdKey: the live id as int64_t}.
inline constexpr char kNotificationLiveDelete[] = "NotificationLiveDelete";
inline constexpr char kNotificationLiveIdKey[] = "NotificationLiveId";
// Posted after a room refetched its live: no object, userInfo {"live": std::shared_ptr<MVLiveModel>}.
inline constexpr char kNotificationLiveAssistantsUpdate[] = "NotificationLiveAssistantsUpdate";

// Broadcast status ("state").
enum MVLiveStatus : int64_t {
    MVLiveStatusLiving = 1,
    MVLiveStatusNotLiving = 2,
    MVLiveStatusOver = 100,
};

// Display status ("stshow"): read before the broadcast status.
enum MVLiveExhibitionStatus : int64_t {
    MVLiveExhibitionStatusEnded = 1,
};

// A live broadcast a teacher (its owner) schedules with a title, cover, start, planned length and price; students
// enrol, watch it in the room and may buy its playback afterwards. The room sessions, room screens, detail page
// and lists share one object by reference, so a change one makes is seen by all. Main run loop only.
//
// Stored form: the seventeen service fields under their property names and the owner's own stored form; the
// detail-only fields (reminder, buyers, users in the room, assistants, whiteboard, course count) are not kept.
class MVLiveModel : public QBModelOf<MVLiveModel, QBModel, "MVLiveModel"> {
public:
    // Message type of the card a live is sent into a chat as.
    static constexpr int64_t kChatMessageTypeLiveShare = 18;
    // The refusal code of an enrolment, playback purchase or reward for a balance too low.
    static constexpr int64_t kBalanceTooLowCode = 4;

    int64_t liveId = 0;
    int64_t ownerId = 0;
    // Seconds since 1970.
    int64_t startTime = 0;
    // Seconds.
    int64_t duration = 0;
    // Cents; 0 or less is free.
    int64_t price = 0;
    // MVLiveStatus.
    int64_t status = 0;
    // MVLiveExhibitionStatus.
    int64_t exhibitionStatus = 0;
    int64_t buyCount = 0;
    int64_t buyReplayCount = 0;
    int64_t thirdBuyReplayCount = 0;
    int64_t inLiveCount = 0;
    std::optional<std::string> title;
    std::optional<std::string> coverURLString;
    std::optional<std::string> brief;
    bool isEnroll = false;
    bool canPlayback = false;
    int64_t reviewCount = 0;

    std::shared_ptr<MVUserModel> owner;

    // ---- filled by the detail load only
    bool isNotice = false;
    std::vector<std::shared_ptr<MVUserModel>> buyers;
    std::vector<std::shared_ptr<MVUserModel>> inLiveUsers;
    std::vector<int64_t> assistants;
    // Empty when the anchor shows none.
    std::string whiteboardUrl;
    int64_t hostCourseCount = 0;

    static void describeProperties(QBPropertyTable<MVLiveModel>& table);
    // A stored form without "isEnroll" or "canPlayback" clears them; other missing keys keep their field.
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    // Exactly this class and the same live id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    bool isLiving() const { return status == MVLiveStatusLiving; }
    // The signed-in account owns the live.
    bool isOwner() const;
    // The signed-in account is one of its assistants.
    bool isAssistant() const;

    // The assistants of a live's server form ("assistant"): its whole numbers, in order.
    static std::vector<int64_t> assistantsInInfo(const nlohmann::json& info);

    // ---- the card sent into a chat (its action names the sender as the referrer)

    int64_t chatMessageType() const { return kChatMessageTypeLiveShare; }
    nlohmann::json chatContent() const;

    // ---- share content (a link)

    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    std::string shareTitle() const;
    std::optional<std::string> shareDescription() const { return title; }
    std::optional<std::string> shareThumbnailUrl() const { return coverURLString; }

    // ---- the live on the service; callbacks run on the main run loop and may be empty

    using LiveSuccess = std::function<void(const std::shared_ptr<MVLiveModel>& live)>;
    using Done = std::function<void()>;
    using BuySuccess =
        std::function<void(bool share, const std::string& sharePictureUrl, const std::string& shareRulesUrl)>;
    using ReplySuccess = std::function<void(const nlohmann::json& data, const std::optional<std::string>& message)>;
    // A refusal for a balance too low is told by isBalanceTooLow.
    using ErrorFailure = MVErrorFailure;

    // "ugc/livecast/create" after the cover is uploaded; success gets the new live with its owner.
    static void createLiveModelWithTitle(const std::string& title, int64_t startTime, int64_t duration, int64_t price,
                                         const std::string& brief, const ui::ImageRef& coverImage, LiveSuccess success,
                                         MVErrorFailure failure);
    // "ugc/livecast/updatedetails": uploads a new cover first when one is given, else keeps coverURLString.
    static void updateLiveModelWithLiveId(int64_t liveId, const std::string& title, const std::string& brief,
                                          const ui::ImageRef& coverImage, const std::string& coverURLString,
                                          LiveSuccess success, MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> updateLiveModelWithLiveId(int64_t liveId, const std::string& title,
                                                                      const std::string& brief,
                                                                      const std::string& coverURLString,
                                                                      LiveSuccess success, MVErrorFailure failure);
    // "ugc/livecast/del": success first, then kNotificationLiveDelete.
    static std::shared_ptr<QBRequestHandle> deleteLiveWithLiveId(int64_t liveId, ReplySuccess successBlock,
                                                                 ErrorFailure failureBlock);
    // "ugc/livecast/get/info": the live with its owner, reminder, buyers, users in the room, assistants, whiteboard
    // and the owner's course count. A reply without the live is a failure.
    static std::shared_ptr<QBRequestHandle> getLiveModelWithLiveId(int64_t liveId, LiveSuccess success,
                                                                   MVErrorFailure failure);
    // "ugc/livecast/enroll": a free enrolment or a purchase from the balance; sent once, as it may charge.
    static std::shared_ptr<QBRequestHandle> buyLiveWithLiveId(int64_t liveId, int64_t referId, BuySuccess success,
                                                              ErrorFailure failure);
    // "ugc/livecast/pay/playback"; sent once.
    static std::shared_ptr<QBRequestHandle> buyPlaybackWithLiveId(int64_t liveId, int64_t referId, Done success,
                                                                  ErrorFailure failure);
    // The start reminder on ("ugc/livecast/setnotify") and off ("ugc/livecast/cancelnotify").
    static std::shared_ptr<QBRequestHandle> noticeLiveWithLiveId(int64_t liveId, Done success, MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> unNoticeLiveWithLiveId(int64_t liveId, Done success,
                                                                   MVErrorFailure failure);

    // The service's own refusal with code 4 (an enrolment, a playback purchase or a reward); never a transport code.
    static bool isBalanceTooLow(const QBError& error) {
        return error.errorType == QBErrorTypeServer && error.errorCode == kBalanceTooLowCode;
    }
    // A live from a reply's ent.info, with its owner from ext.users; nothing when the reply holds no live.
    static std::shared_ptr<MVLiveModel> liveWithReply(const nlohmann::json& data);
};
