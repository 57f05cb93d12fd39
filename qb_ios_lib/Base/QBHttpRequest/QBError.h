#pragma once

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
