#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

enum : int64_t {
    QBErrorTypeNetwork = 1, // transport failure or HTTP error status
    QBErrorTypeServer = 2,  // the envelope's ret other than 1
    QBErrorTypeUpload = 3,  // local upload failure
};

// The one error value of the system. A new error holds 0, 0, no text, no dictionary and false.
class QBError {
public:
    int64_t errorCode = 0;
    int64_t errorType = 0;
    std::optional<std::string> errMessage;
    // The reply's data object, when the failed reply carried one.
    std::optional<nlohmann::json> response;
    // The request was cancelled through its handle.
    bool isCancel = false;
};

// A step inside the code that can fail: its value, or the QBError it failed with, which MV_TRY and MV_TRY_ASSIGN
// hand up to the caller. Success and failure callbacks stay at the public operations, the shapes callers know;
// new code reports errors this way, never through an out-parameter or an optional text.
template <class T> using QBResult = platform::Result<T, QBError>;
