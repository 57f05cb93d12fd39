#pragma once

#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

// The error of a failed transfer: the transport's own failures, HTTP error statuses and replies that could
// not be read. Codes are the phone platform's URL error codes.
struct QBTransportError {
    static constexpr int64_t kCancelled = -999;
    static constexpr int64_t kTimedOut = -1001;
    static constexpr int64_t kBadServerResponse = -1011;       // an HTTP status outside 200..299
    static constexpr int64_t kCannotDecodeContentData = -1016; // a content type that is not accepted
    static constexpr int64_t kCannotParseResponse = -1017;     // a body that is not JSON

    std::string domain = std::string(platform::HttpError::domain);
    int64_t code = 0;
    // Fit for a log line: never holds an address's query.
    std::string message;

    // The transport's reason, for the log only (the TLS verification failure, the libcurl description).
    std::string reason;

    static QBTransportError make(int64_t code, std::string message);
    static QBTransportError fromHttpError(const platform::HttpError& error);
};

// One HTTP request as the request layer runs it: sends through the shared HTTP client, reads the reply
// (JSON or raw bytes), and ends in exactly one success or failure, on the main run loop. The time-out runs
// on the main run loop's clock, so a slow server can be driven by a test's manual clock; the transport's
// own time-out of the same length stays as a backstop.
class QBHttpRequestOperation : public std::enable_shared_from_this<QBHttpRequestOperation> {
public:
    enum class ResponseKind {
        Json,  // parsed as JSON, accepted only with one of the acceptable content types
        Bytes, // taken as raw bytes
    };
    using Success = std::function<void(const std::shared_ptr<QBHttpRequestOperation>&)>;
    using Failure = std::function<void(const std::shared_ptr<QBHttpRequestOperation>&, const QBTransportError&)>;
    // Bytes read since the last report, bytes read in all, bytes expected (0 while unknown).
    using DownloadProgress = std::function<void(int64_t, int64_t, int64_t)>;
    // Bytes written since the last report, bytes written in all (multipart framing included), bytes to write.
    using UploadProgress = std::function<void(int64_t, int64_t, int64_t)>;

    static std::shared_ptr<QBHttpRequestOperation> make(platform::HttpRequest request, ResponseKind kind,
                                                        std::set<std::string> acceptableContentTypes = {});

    QBHttpRequestOperation(const QBHttpRequestOperation&) = delete;
    QBHttpRequestOperation& operator=(const QBHttpRequestOperation&) = delete;
    ~QBHttpRequestOperation();

    void setCompletionBlocks(Success success, Failure failure);
    void setDownloadProgressBlock(DownloadProgress progress);
    // Also after the start of a POST: its transfer reports what it has sent from the beginning.
    void setUploadProgressBlock(UploadProgress progress);

    // Sends the request; does nothing when already started, cancelled or finished.
    void start();
    // Stops the transfer; the failure (code -999) follows on the main run loop's next turn. Does nothing
    // once the operation has finished.
    void cancel();

    bool isStarted() const { return started_; }
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

    const platform::HttpRequest& request() const { return request_; }
    double timeoutInterval() const { return request_.timeoutSeconds; }
    // The reply, once one arrived.
    const std::optional<platform::HttpResponse>& response() const { return response_; }
    // HTTP status of the reply; 0 when there was none.
    long statusCode() const { return response_ ? response_->status : 0; }
    // The parsed JSON body (JSON operations), also for a reply with an HTTP error status.
    const std::optional<nlohmann::json>& responseObject() const { return responseObject_; }
    // Moves the parsed body out (a null value when there is none), for the one step that hands it on.
    nlohmann::json takeResponseObject();
    // The raw body (kept for both kinds).
    const std::string& responseData() const;

private:
    QBHttpRequestOperation(platform::HttpRequest request, ResponseKind kind, std::set<std::string> types);

    void handleResponse(const platform::HttpResponse& response);
    void handleTimeout();
    void handleProgress(const platform::HttpProgress& progress);
    std::optional<QBTransportError> validate(const platform::HttpResponse& response);
    void finish(const std::optional<QBTransportError>& error);

    platform::HttpRequest request_;
    ResponseKind kind_;
    std::set<std::string> acceptableContentTypes_;
    Success success_;
    Failure failure_;
    DownloadProgress progress_;
    int64_t lastBytesReceived_ = 0;
    UploadProgress uploadProgress_;
    int64_t lastBytesSent_ = 0;

    // Weak: the client keeps a transfer alive until it ends, and the transfer keeps this operation alive.
    std::weak_ptr<platform::HttpTask> task_;
    platform::TimerRef timeoutTimer_;
    std::optional<platform::HttpResponse> response_;
    std::optional<nlohmann::json> responseObject_;
    bool started_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
};
