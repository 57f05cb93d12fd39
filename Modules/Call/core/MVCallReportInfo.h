#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Whose number a close code is.
enum MVCallCloseCategory : int64_t {
    // A reason of the application (MVCallCloseCode).
    MVCallCloseCategoryApp = 1,
    // A code of the real-time engine, as the engine gave it.
    MVCallCloseCategoryEngine = 2,
};

// Why a call closed, in the application's category.
enum MVCallCloseCode : int64_t {
    MVCallCloseCodeNoEngine = 1,
    MVCallCloseCodeBusy = 2,
    MVCallCloseCodeBadRoom = 3,
    MVCallCloseCodeBadUsers = 4,
    MVCallCloseCodeReplaced = 5,
    MVCallCloseCodeTeacherOffline = 6,
    MVCallCloseCodeRefused = 100,
    MVCallCloseCodePeerEnded = 101,
    MVCallCloseCodeCallFailed = 102,
    MVCallCloseCodeHangUp = 104,
    MVCallCloseCodeRingAckRefused = 105,
    MVCallCloseCodeServerClosed = 106,
    MVCallCloseCodeNoAnswer = 202,
    MVCallCloseCodeConnectTimeout = 203,
};

// The close report of one call: why it ended and how often it broke off, as "rtc/roomclose" tells the service.
class MVCallReportInfo {
public:
    explicit MVCallReportInfo(int64_t cate = MVCallCloseCategoryApp) : cate(cate) {}

    int64_t code = 0;
    int64_t cate = MVCallCloseCategoryApp;
    // Times the call fell from talking to reconnecting.
    int64_t brokenTimes = 0;
    // The service's explanation, when there is one.
    std::optional<std::string> msg;

    // Sets both fields at once: a close of the application's own replaces an engine code.
    void setAppCode(int64_t appCode, std::optional<std::string> message = std::nullopt);

    // "closeinfo" of the close report: {"code", "msg" only when there is one, "cate"}.
    nlohmann::json closeInfo() const;
};
