/*
 * Sends small reports and one text look-up as POST requests, each to its own service path. The
 * report methods only build their parameters and pass them to postOlder or postCurrent, which drop
 * the reply's content and tell the caller just that it succeeded. The call tip posts directly
 * because it needs the reply's data. Failure callbacks receive the QBError itself, and the device
 * report gathers its values afresh on each call.
 */
#include "Base/QBHttpRequest/MVCommonRequest.h"

#include "Base/Device/QBApplication.h"
#include "Base/Device/QBDevice.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"
#include "Base/Services/QBAppConfigService.h"

#include "platform/Settings.h"

#include <cstdio>
#include <utility>

namespace {

// Absent and empty values are treated alike: the key is not written, so the service does not
// receive an empty string for them.
void setText(nlohmann::json& dictionary, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty())
        dictionary[key] = *value;
}

// The older callback form: the failure receives code, message and data; the caller gets the message.
void postOlder(const std::string& suffix, nlohmann::json parameters, MVCommonRequest::Success success,
               MVCommonRequest::Failure failure) {
    // The success callback is copied into the lambda, since the reply may arrive after this
    // function has returned. The failure callback is handed on as it is.
    MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success](const nlohmann::json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        failure);
}

// Differs from postOlder in wrapping the failure callback, so a caller may pass an empty one and
// an error is then dropped quietly.
void postCurrent(const std::string& suffix, nlohmann::json parameters, MVCommonRequest::Success success,
                 MVCommonRequest::Failure failure) {
    MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success](const nlohmann::json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

} // namespace

nlohmann::json MVCommonRequest::deviceInfoParameters() {
    nlohmann::json device = nlohmann::json::object();
    setText(device, "model", QBDevice::deviceName());
    device["os"] = "iOS";
    // Six decimals are printed, which makes the single precision visible: 17.2 is sent as
    // "17.200001", where a double would give "17.200000".
    char version[64];
    // Read as single precision, as the service has always received it.
    std::snprintf(version, sizeof version, "%f", static_cast<double>(static_cast<float>(QBDevice::systemVersion())));
    device["os_ver"] = version;
    setText(device, "carrier", QBDevice::getCellularProviderName());

    nlohmann::json setup = nlohmann::json::object();
    // The store id is a build setting; without one the key is left out.
    auto storeId = platform::Settings::shared().string("app_store_id");
    setText(setup, "app_key", storeId);
    setText(setup, "app_name", QBApplication::applicationName());
    setText(setup, "app_ver", QBApplication::applicationVersion());
    setText(setup, "package", QBApplication::applicationBundleIdentifier());
    setText(setup, "channel", QBAppConfigService::shared()->channelId());
    // Sent as the number 1 or 0, not as a JSON boolean, and present in every report. It reflects
    // the sign-in state at the moment of the call.
    setup["isreg"] = QBAccountService::shared()->isUserSignIn() ? 1 : 0;

    // A braced list of pairs that each start with a string becomes a JSON object, not an array.
    return {{"device", std::move(device)}, {"app_setup", std::move(setup)}};
}

void MVCommonRequest::statDeviceInfoWithSuccess(Success success, Failure failure) {
    postOlder("stat/report_device_info", deviceInfoParameters(), std::move(success), std::move(failure));
}

void MVCommonRequest::reportShareTeacherWhenEvaluatedWithShareId(int64_t shareId, const nlohmann::json& shareType,
                                                                 Success success, Failure failure) {
    // The share type is already JSON and goes out with whatever type the caller gave it, number or
    // text.
    postOlder("share/success", {{"shareid", shareId}, {"sharetype", shareType}}, std::move(success),
              std::move(failure));
}

void MVCommonRequest::reportFirstFilterTeacherWithFilterLabels(const nlohmann::json& labels, Success success,
                                                               Failure failure) {
    postOlder("recommend/filtlabels/first", {{"labels", labels}}, std::move(success), std::move(failure));
}

void MVCommonRequest::reportPlayLessionRecordWithEvaluate(int64_t roomId, Success success, Failure failure) {
    // "from" is fixed at 2 for every report sent here; only the room id varies.
    postOlder("rtcrecord/audioplay", {{"roomid", roomId}, {"from", 2}}, std::move(success), std::move(failure));
}

void MVCommonRequest::reportPlayPodcastRecordWithEvaluate(int64_t podcastId, Success success, Failure failure) {
    // Podcast, note and program reports all carry their id under "lid", so the path alone tells
    // the service which kind is meant. An id sent to the wrong path would still look well formed.
    postCurrent("ugc/live/play", {{"lid", podcastId}}, std::move(success), std::move(failure));
}

void MVCommonRequest::reportPlayUserAudioBriefWithUser(int64_t userId, Success success, Failure failure) {
    // The id here is that of the user whose audio is played, sent as "owner".
    postCurrent("account/play/record", {{"owner", userId}}, std::move(success), std::move(failure));
}

void MVCommonRequest::reportShowNoteDetailWithNoteId(int64_t noteId, Success success, Failure failure) {
    postCurrent("ugc/note/play", {{"lid", noteId}}, std::move(success), std::move(failure));
}

void MVCommonRequest::reportPlayProgramWithProgramId(int64_t programId, Success success, Failure failure) {
    postCurrent("ugc/prog/play", {{"lid", programId}}, std::move(success), std::move(failure));
}

void MVCommonRequest::getCallTipWithsuccess(TextSuccess success, Failure failure) {
    // postCurrent cannot be used, as its success callback carries no data. The two lambdas repeat
    // its checks for empty callbacks.
    MVHttpRequest::postWithSuffix(
        "share/loctext", {{"key", "VAXO_TIPS_SHOW"}},
        [success](const nlohmann::json& data, const std::optional<std::string>&) {
            // A reply without the text still counts as a success, so the caller must be ready for
            // an empty string.
            if (success)
                success(stringValueForKey(data, "text").value_or(""));
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

void MVCommonRequest::reportEnterSingleChatPageWithUserId(int64_t userId, Success success, Failure failure) {
    // The key "touid" names the other side of the chat; nothing about the current user is added to
    // the parameters here.
    postCurrent("im/opensinglechat", {{"touid", userId}}, std::move(success), std::move(failure));
}
