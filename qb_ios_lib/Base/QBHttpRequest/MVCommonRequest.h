#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Small reports and look-ups that belong to no feature's manager: the device report, plays, views, opens
// and shares, the filter labels and the call tip. Each sends one signed POST (30 s, one re-send after a
// time-out) and keeps no handle; a failure reaches the caller as the error's message only, and a failed
// report is not repeated.
class MVCommonRequest {
public:
    using Success = std::function<void()>;
    using TextSuccess = std::function<void(const std::string& text)>;
    using Failure = MVErrorFailure;

    // "stat/report_device_info": {"device": {...}, "app_setup": {...}}.
    static void statDeviceInfoWithSuccess(Success success, Failure failure);
    // The device and installation dictionaries of the device report; missing values leave their keys out.
    static nlohmann::json deviceInfoParameters();

    static void reportShareTeacherWhenEvaluatedWithShareId(int64_t shareId, const nlohmann::json& shareType,
                                                           Success success, Failure failure);
    static void reportFirstFilterTeacherWithFilterLabels(const nlohmann::json& labels, Success success,
                                                         Failure failure);
    // The evaluation's room id.
    static void reportPlayLessionRecordWithEvaluate(int64_t roomId, Success success, Failure failure);
    // The audio post's id.
    static void reportPlayPodcastRecordWithEvaluate(int64_t podcastId, Success success, Failure failure);
    // The user's id.
    static void reportPlayUserAudioBriefWithUser(int64_t userId, Success success, Failure failure);
    static void reportShowNoteDetailWithNoteId(int64_t noteId, Success success, Failure failure);
    static void reportPlayProgramWithProgramId(int64_t programId, Success success, Failure failure);
    // The text under "text" of the reply's data; "" when it is missing or not text.
    static void getCallTipWithsuccess(TextSuccess success, Failure failure);
    static void reportEnterSingleChatPageWithUserId(int64_t userId, Success success, Failure failure);
};
