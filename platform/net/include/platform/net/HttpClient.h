#pragma once

#include "platform/net/CurlTransferPolicy.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct HttpEngine;
struct HttpTransfer;

// HTTP client on libcurl's multi interface. Transfers run on one I/O thread owned by the client; progress
// reports and completions are posted to the main run loop, so callers never see another thread.
//
//     auto task = HttpClient::shared()->send(HttpRequest::post(url, body, "application/json"),
//                                            [](const HttpResponse& r) { ... });
//     task->cancel(); // no completion follows
//
// Transfers follow CurlTransferPolicy: TLS always verifies the peer certificate and the host name, only http
// and https addresses are accepted, also for redirects, and a redirect never leaves HTTPS for plain HTTP
// unless the setting "allow_plain_http" is on. Reply bodies kept in memory stop at the setting
// "http_max_reply_bytes" (32 MiB), bodies written to a download file at "http_max_download_bytes" (1 GiB).

// Case-insensitive header list, in the order received.
class HttpHeaders {
public:
    void add(std::string name, std::string value);
    // Replaces every header of that name.
    void set(std::string name, std::string value);
    // The last value of the name; headers repeated after a redirect replace the earlier ones.
    std::optional<std::string> get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& all() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// Transport error codes. The values are the phone platform's URL error codes, which the request layer
// compares (-1001 timed out, -999 cancelled) and shows in its error texts.
enum class HttpErrorCode : int {
    Unknown = -1,
    Cancelled = -999, // never delivered here (a cancelled task has no completion); for the layers above
    BadUrl = -1000,
    TimedOut = -1001,
    UnsupportedUrl = -1002,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    TooManyRedirects = -1007,
    BadServerResponse = -1011,
    FileDoesNotExist = -1100,         // a multipart file part that cannot be read
    DataLengthExceedsMaximum = -1103, // a reply larger than its cap
    SecureConnectionFailed = -1200,
    ServerCertificateUntrusted = -1202, // unknown CA, wrong host name, expired
    CannotWriteToFile = -3003,          // a download whose file cannot be written
};

struct HttpError {
    // The error domain of these codes, as the error texts shown to users name it.
    static constexpr std::string_view domain = "NSURLErrorDomain";

    HttpErrorCode code = HttpErrorCode::Unknown;
    int curlCode = 0;    // CURLcode, 0 when the error did not come from libcurl
    int systemError = 0; // errno of a file error
    std::string message; // libcurl's description (or the file error's); the address is not put in it
    // Why, for the log: the certificate check's verdict ("certificate has expired", "unable to get local
    // issuer certificate", the host name mismatch) or libcurl's details. Empty when message says it all.
    std::string reason;
    // The connection ended before the body reached its Content-Length; what arrived is in the response.
    bool bodyCutShort = false;

    int numericCode() const { return static_cast<int>(code); }
};

// Byte counts of one transfer. A total is 0 while unknown.
struct HttpProgress {
    int64_t bytesSent = 0;
    int64_t totalBytesToSend = 0;
    int64_t bytesReceived = 0;
    int64_t totalBytesToReceive = 0;

    bool operator==(const HttpProgress&) const = default;
};

// One part of a multipart/form-data body: a plain field, or a file part whose contents come from bytes or
// from a file read while sending.
struct MultipartPart {
    std::string name;
    std::string fileName; // empty for a plain field
    std::string mimeType;
    std::string data;
    std::filesystem::path filePath; // set for a part read from a file

    static MultipartPart field(std::string name, std::string value);
    static MultipartPart bytes(std::string name, std::string fileName, std::string mimeType, std::string data);
    static MultipartPart file(std::string name, std::string fileName, std::string mimeType, std::filesystem::path path);
};

enum class HttpMethod { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    HttpHeaders headers;
    // POST body and its content type; ignored when multipart is not empty.
    std::string body;
    std::string contentType;
    // A non-empty list makes a multipart/form-data POST, parts in this order.
    std::vector<MultipartPart> multipart;
    // Whole transfer, connection included. 0 waits without limit.
    double timeoutSeconds = 60.0;
    // When set, a 2xx reply body is written to path + ".tmp" and renamed to the path once the transfer
    // completes, so a failed download never leaves a cut file; other replies stay in HttpResponse::body.
    std::filesystem::path downloadPath;

    static HttpRequest get(std::string url);
    static HttpRequest post(std::string url, std::string body, std::string contentType);
    static HttpRequest upload(std::string url, std::vector<MultipartPart> parts);
    static HttpRequest download(std::string url, std::filesystem::path path);
};

struct HttpResponse {
    // 0 when no reply arrived.
    long status = 0;
    // The address the reply came from, after any redirects; empty when the transfer never started.
    std::string url;
    HttpHeaders headers;
    // The reply body, unless it went to the request's downloadPath.
    std::string body;
    // Body bytes received, also when they went to a file.
    int64_t bodyLength = 0;
    // Set when the transfer failed; a reply of any HTTP status is not an error here.
    std::optional<HttpError> error;

    bool succeeded() const { return !error.has_value(); }
    // The Content-Type header without parameters, lower-cased ("text/plain"); empty when absent.
    std::string mimeType() const;
    // The Content-Length header as a number; nothing when absent or not a number.
    std::optional<int64_t> contentLength() const;
};

class HttpClient;

// A request in flight. The client keeps it alive until it ends; holding the handle is only needed to
// cancel it. Use from the main run loop.
class HttpTask : public std::enable_shared_from_this<HttpTask> {
public:
    using Completion = std::function<void(const HttpResponse&)>;
    using ProgressHandler = std::function<void(const HttpProgress&)>;

    // Hands the request to the I/O thread. Does nothing when already started or cancelled.
    void start();
    // Stops the transfer. Neither progress nor completion is delivered after this call, even when the
    // transfer had already ended on the I/O thread. Does nothing once the completion has run.
    void cancel();

    bool isStarted() const { return started_; }
    bool isCancelled() const { return state_ == State::Cancelled; }
    bool isFinished() const { return state_ == State::Finished; }
    const HttpRequest& request() const { return request_; }

    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;
    ~HttpTask();

private:
    friend class HttpClient;
    friend struct HttpEngine;
    friend struct HttpTransfer;
    enum class State { Pending, Cancelled, Finished };

    HttpTask(std::weak_ptr<HttpEngine> engine, HttpRequest request, Completion completion, ProgressHandler progress);
    void deliverProgress();
    void deliverCompletion(HttpResponse response);

    std::weak_ptr<HttpEngine> engine_;
    HttpRequest request_;
    Completion completion_;
    ProgressHandler progress_;
    bool started_ = false;
    std::atomic<State> state_{State::Pending};
    const bool wantsProgress_;
    // Read from the settings when the task starts (main run loop), used on the I/O thread.
    int64_t maxReplyBytes_ = kHttpDefaultMaxReplyBytes;
    int64_t maxDownloadBytes_ = kHttpDefaultMaxDownloadBytes;
    bool allowPlainRedirect_ = false;

    // Progress travels from the I/O thread through this slot; one delivery is queued at a time.
    std::mutex progressMutex_;
    std::optional<HttpProgress> pendingProgress_;
    bool progressQueued_ = false;
};

class HttpClient {
public:
    HttpClient();
    // Stops the I/O thread; requests still running are dropped without a completion.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process-wide client, reset between tests.
    static std::shared_ptr<HttpClient> shared();

    // Trust anchors for TLS: a PEM file of CA certificates used instead of the system store (tests point
    // it at their own CA). Verification stays on either way. Applies to requests started afterwards.
    void setCaFile(std::filesystem::path path);
    std::filesystem::path caFile() const;

    // A task that has not started; start() sends it.
    std::shared_ptr<HttpTask> prepare(HttpRequest request, HttpTask::Completion completion,
                                      HttpTask::ProgressHandler progress = {});
    // prepare() and start().
    std::shared_ptr<HttpTask> send(HttpRequest request, HttpTask::Completion completion,
                                   HttpTask::ProgressHandler progress = {});

private:
    std::shared_ptr<HttpEngine> engine_;
};

} // namespace platform
