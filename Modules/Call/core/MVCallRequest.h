#pragma once

#include "Call/MVCallReportInfo.h"
#include "Call/MVRtcRoomModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What a call is about, sent as "calltype". There is no type 2.
enum MVCallType : int64_t {
    // Per minute at the teacher's price.
    MVCallTypeFreeTalk = 1,
    // On a purchased course; the purchase travels with the call.
    MVCallTypeCourse = 3,
    // An oral evaluation.
    MVCallTypeEvaluation = 4,
};

// One recently called teacher as "rtc/recent/callee" lists it: the person's server form and the online status
// (1 online, 2 in a call, 3 offline). The people layer makes the teacher of it.
struct MVCallRecentCallee {
    int64_t userId = 0;
    nlohmann::json user;
    int64_t status = 3;
};

// The call protocol with the service. Callbacks run on the main run loop and may be empty. Rooms are
// MVRtcRoomModel; a purchase travels in its server form (MVCourseDealInfoModel's 13 keys).
class MVCallRequest {
public:
    MVCallRequest() = delete;

    // The room the service opened and whether the callee's client can send video.
    using StartSuccess = std::function<void(const std::shared_ptr<MVRtcRoomModel>& room, bool peerVideo)>;

    // The setting holding the call key's salt, which the service shares.
    static constexpr char kCallKeySaltSetting[] = "call_key_salt";
    // At most this many teachers are listed as recently called.
    static constexpr size_t kMaxRecentTeachers = 5;

    // The call key: lower-case hexadecimal MD5 of the password hash, the salt and the account id in decimal.
    static std::string callKeyWithPasswordHash(const std::optional<std::string>& passwordHash, const std::string& salt,
                                               int64_t mid);

    // "rtc/call", over HTTPS and sent once: a second send would open a second room that rings the callee again.
    // The purchase (server form) goes with a course call. A room that does not name the sending account as its
    // caller, or one that comes after another account signed in, is a failure and is never handed on.
    static std::shared_ptr<QBRequestHandle> callerStartWithCallType(int64_t callType, int64_t calleeId,
                                                                    const nlohmann::json& supportSdks,
                                                                    const std::optional<nlohmann::json>& courseDealInfo,
                                                                    bool enableVideo, StartSuccess success,
                                                                    MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> callerStartFreeTalkCallWithCalleeId(int64_t calleeId,
                                                                                const nlohmann::json& supportSdks,
                                                                                bool enableVideo, StartSuccess success,
                                                                                MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> callerStartCourseCallWithCalleeId(int64_t calleeId,
                                                                              const nlohmann::json& supportSdks,
                                                                              const nlohmann::json& courseDealInfo,
                                                                              bool enableVideo, StartSuccess success,
                                                                              MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle>
    callerStartEvaluationCallWithCalleeId(int64_t calleeId, const nlohmann::json& supportSdks, bool enableVideo,
                                          StartSuccess success, MVErrorFailure failure);

    // "rtc/ringack": only the service's refusal fails (with its message); a failure on the way counts as
    // success, so the callee rings on and the room times out by itself.
    static std::shared_ptr<QBRequestHandle> calleeReceiveCallWithRoom(const std::shared_ptr<MVRtcRoomModel>& room,
                                                                      std::function<void()> success,
                                                                      MVErrorFailure failure);
    // "rtc/answer", without callbacks.
    static void calleeAnswerCallWithRoom(const std::shared_ptr<MVRtcRoomModel>& room, bool enableVideo);
    // "rtc/roomtick": success gets whether the service closes the call; failures are ignored.
    static std::shared_ptr<QBRequestHandle> reportTickWithRoom(const std::shared_ptr<MVRtcRoomModel>& room,
                                                               int64_t tick, int64_t elapse,
                                                               std::function<void(bool close)> success);
    // "rtc/roomclose": the close report.
    static std::shared_ptr<QBRequestHandle> callEndWithRoom(const std::shared_ptr<MVRtcRoomModel>& room, int64_t elapse,
                                                            const MVCallReportInfo& reportInfo,
                                                            std::function<void()> success, MVErrorFailure failure);
    // "rtc/peerin", "rtc/openvideo", "rtc/closevideo", without callbacks.
    static void reportJoinRoom(const std::shared_ptr<MVRtcRoomModel>& room);
    static void enableVideoWithRoom(const std::shared_ptr<MVRtcRoomModel>& room);
    static void disableVideoWithRoom(const std::shared_ptr<MVRtcRoomModel>& room);

    // "rtc/whiteboard/set" with the address; success gets the address sent.
    static std::shared_ptr<QBRequestHandle>
    calleeSetWhiteBoardWithRoom(const std::shared_ptr<MVRtcRoomModel>& room, const std::string& imageUrl,
                                std::function<void(const std::string& imageUrl)> successBlock,
                                MVErrorFailure failureBlock);
    // The picture is uploaded first (a picture already on the service is not); its original's address is set.
    static void calleeSetWhiteBoardWithRoom(const std::shared_ptr<MVRtcRoomModel>& room,
                                            const std::shared_ptr<MVImageModel>& image,
                                            std::function<void(const std::string& imageUrl)> successBlock,
                                            MVErrorFailure failureBlock);
    // "rtc/whiteboard/set" without an address: clears the picture.
    static std::shared_ptr<QBRequestHandle> calleeRemoveWhiteBoardImage(const std::shared_ptr<MVRtcRoomModel>& room,
                                                                        std::function<void()> successBlock,
                                                                        MVErrorFailure failureBlock);

    // "rtc/roomstate": the caller's poll; success gets "info" {"state", "openvideo"} (state 3: answered).
    static std::shared_ptr<QBRequestHandle>
    queryRoomStateWithRoom(const std::shared_ptr<MVRtcRoomModel>& room,
                           std::function<void(const nlohmann::json& info)> success, MVErrorFailure failure);

    // "status/getuserstatus": 1 online, 2 in a call, 3 offline.
    static std::shared_ptr<QBRequestHandle>
    getUserStatusWithUserId(int64_t userId, std::function<void(int64_t status)> success, MVErrorFailure failure);
    // "rtc/clientsupport", without callbacks: the engines this client has.
    static void reportSupportSdks(const nlohmann::json& supportSdks);
    // "rtc/recent/callee": the teachers called last, in the service's order, at most kMaxRecentTeachers.
    static std::shared_ptr<QBRequestHandle>
    getCallRecentTeachersSuccess(std::function<void(const std::vector<MVCallRecentCallee>& teachers)> success,
                                 MVErrorFailure failure);
    // The list of that reply's data: each listed id with a person, its status the first entry of that id (3
    // when none has it).
    static std::vector<MVCallRecentCallee> recentCalleesWithData(const nlohmann::json& data);
};
