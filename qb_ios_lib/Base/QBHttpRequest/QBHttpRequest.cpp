/*
 * Sends requests through the request managers and turns what comes back into one callback for the
 * caller. A POST sets the shared manager's time-out, starts an operation and returns a handle; a
 * time-out may start a new operation, which then takes the old one's place in that handle. Replies
 * that arrive are judged by their envelope, and transport failures become a QBError with a text
 * for the user. The caller's block runs first, then notifications go out for network errors and
 * refused tokens. GETs and downloads skip the envelope and report the transport error itself.
 */
#include "Base/QBHttpRequest/QBHttpRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/QBHTTPRequestOperationHandle.h"
#include "Base/QBHttpRequest/QBHttpRequestManagerProvider.h"
#include "Base/Services/QBAppConfigService.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr double kDefaultTimeout = 30.0;
constexpr int64_t kDefaultMaxCountOfTry = 1;
// Longer than for a plain POST, since the file has to go up within it.
constexpr double kUploadTimeout = 120.0;
constexpr double kDownloadTimeout = 60.0;
// A manager of its own for GETs keeps the client's default time-out.
constexpr double kGetTimeout = 60.0;

// A cancel is the caller's own doing, so it isn't announced as a network problem; the failure
// block still gets it.
void postNetworkError(const QBTransportError& error) {
    if (error.code == QBTransportError::kCancelled)
        return;
    platform::NotificationCenter::defaultCenter().post(kHttpRequestNetworkErrorNotification,
                                                       std::make_shared<QBTransportError>(error));
}

// errno of a file that cannot be opened for reading; 0 when it can.
int unreadableFileError(const std::filesystem::path& path) {
    // Opening the file tests the real access rights, which a look at the mode bits could misjudge.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // 0 is this function's word for readable, so a failed open must not return it; EIO stands in
    // if errno is unset.
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    ::close(fd);
    // A directory opens for reading without error on POSIX systems, so it needs a test of its own.
    // The error_code form keeps the test from throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return EISDIR;
    return 0;
}

} // namespace

// ---- class object

std::shared_ptr<QBRequestHandle> QBHttpRequestClass::post(const std::string& address, const QBRequestBody& body,
                                                          double timeoutInterval, int64_t maxCountOfTry,
                                                          Blocks::Success success, Blocks::Failure failure) const {
    auto handle = std::make_shared<QBHTTPRequestOperationHandle>();
    auto manager = QBHttpRequestManagerProvider::sharedRequestManager();
    // The manager is shared, and other requests change this value too. It is set right before the
    // operation is made.
    manager->setTimeoutInterval(timeoutInterval);
    // Weak: the handle owns the operation, whose callbacks hold this block.
    std::weak_ptr<QBHTTPRequestOperationHandle> weakHandle = handle;
    // Runs once per send. It lets a re-send put its operation into the handle the caller already
    // holds, so that cancel stops the running send and not the one that timed out.
    auto update = platform::weakCall(
        weakHandle, [](QBHTTPRequestOperationHandle& h, const std::shared_ptr<QBHttpRequestOperation>& operation) {
            h.setOperation(operation);
        });
    auto operation = requestOperationManager(manager, address, body, 0, maxCountOfTry, update, std::move(success),
                                             std::move(failure));
    handle->setOperation(operation);
    return handle;
}

std::shared_ptr<QBHttpRequestOperation>
QBHttpRequestClass::requestOperationManager(const std::shared_ptr<QBHttpRequestManager>& manager,
                                            const std::string& address, const QBRequestBody& body, int64_t countOfTry,
                                            int64_t maxCountOfTry, Blocks::UpdateOperation updateOperation,
                                            Blocks::Success success, Blocks::Failure failure) const {
    // Captured as a plain pointer by the callbacks, so the class object must outlive its requests,
    // as the function statics behind requestClass do.
    const QBHttpRequestClass* cls = this;
    // The callbacks hold their own copies of address and body, so a re-send repeats the same
    // address, signature and text; nothing is signed anew.
    auto operation = manager->POST(
        address, body,
        [cls, success, failure](const std::shared_ptr<QBHttpRequestOperation>& op) {
            cls->processSuccessOperation(op, op->takeResponseObject(), success, failure);
        },
        [cls, manager, address, body, countOfTry, maxCountOfTry, updateOperation, success,
         failure](const std::shared_ptr<QBHttpRequestOperation>& op, const QBTransportError& error) {
            // Only a time-out leads to a re-send; a refused connection or an HTTP error fails at
            // once. With a limit of 1, the first time-out finds 0 < 1 and sends again, the second
            // finds 1 < 1 false and fails.
            if (error.code == QBTransportError::kTimedOut && countOfTry < maxCountOfTry) {
                // The re-send carries this request's own time-out, whatever the manager was set to since.
                manager->setTimeoutInterval(op->timeoutInterval());
                // The returned operation can be ignored, because the update block delivers it
                // inside the call.
                cls->requestOperationManager(manager, address, body, countOfTry + 1, maxCountOfTry, updateOperation,
                                             success, failure);
                // The caller isn't told about this time-out and no notification goes out. Going on
                // to the failure step would answer the caller twice.
                return;
            }
            cls->processFailureOperation(op, error, failure);
        });
    // Reached for the first send and for re-sends alike, as both come through this function.
    if (updateOperation)
        updateOperation(operation);
    return operation;
}

// Shared end of both upload forms. An upload that times out fails without a re-send, so the
// operation stays the same and the handle needs no update block.
std::shared_ptr<QBRequestHandle> QBHttpRequestClass::startUpload(const std::string& address,
                                                                 std::vector<platform::MultipartPart> parts,
                                                                 Blocks::Success success,
                                                                 Blocks::Failure failure) const {
    auto manager = QBHttpRequestManagerProvider::sharedRequestManager();
    manager->setTimeoutInterval(kUploadTimeout);
    const QBHttpRequestClass* cls = this;
    auto operation = manager->POSTMultipart(
        address, std::move(parts),
        [cls, success, failure](const std::shared_ptr<QBHttpRequestOperation>& op) {
            cls->processSuccessOperation(op, op->takeResponseObject(), success, failure);
        },
        [cls, failure](const std::shared_ptr<QBHttpRequestOperation>& op, const QBTransportError& error) {
            cls->processFailureOperation(op, error, failure);
        });
    return std::make_shared<QBHTTPRequestOperationHandle>(operation);
}

std::shared_ptr<QBRequestHandle>
QBHttpRequestClass::uploadData(const std::string& address, const std::optional<std::string>& data,
                               const std::string& name, const std::string& fileName, const std::string& mimeType,
                               const QBRequestBody& parameters, Blocks::Success success,
                               Blocks::Failure failure) const {
    std::vector<platform::MultipartPart> parts;
    // The body travels as text in a form field, exactly as given, so a signature made over that
    // text still fits.
    parts.push_back(platform::MultipartPart::field("json", parameters.text()));
    // Missing data isn't an error: the request goes out with the "json" field alone.
    if (data)
        parts.push_back(platform::MultipartPart::bytes(name, fileName, mimeType, *data));
    return startUpload(address, std::move(parts), std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle>
QBHttpRequestClass::uploadFileUrl(const std::string& address, const std::optional<std::filesystem::path>& fileUrl,
                                  const std::string& name, const std::string& fileName, const std::string& mimeType,
                                  const QBRequestBody& parameters, Blocks::Success success,
                                  Blocks::Failure failure) const {
    std::vector<platform::MultipartPart> parts;
    parts.push_back(platform::MultipartPart::field("json", parameters.text()));
    if (fileUrl) {
        // Sending without the file would answer the caller a second time; fail once and send nothing.
        if (int err = unreadableFileError(*fileUrl)) {
            // Logs the file's name without its directories.
            spdlog::warn("upload file cannot be read: {}: {}", fileUrl->filename().string(), std::strerror(err));
            QBError error;
            // Marked as a local failure, with the system's errno as code: a missing file gives
            // ENOENT. No network error notification is posted, since nothing was sent.
            error.errorType = QBErrorTypeUpload;
            error.errorCode = err;
            error.errMessage =
                "The file \"" + fileUrl->filename().string() + "\" couldn't be read: " + std::strerror(err);
            if (failure)
                failure(error);
            // A handle without an operation: the caller gets no null pointer, and cancel does
            // nothing.
            return std::make_shared<QBHTTPRequestOperationHandle>();
        }
        parts.push_back(platform::MultipartPart::file(name, fileName, mimeType, *fileUrl));
    }
    return startUpload(address, std::move(parts), std::move(success), std::move(failure));
}

// Judges a reply by its envelope: ret 1 means success, and another value makes an error with that
// code, the message and the data. Exactly one of the two blocks is called.
void QBHttpRequestClass::processSuccessOperation(const std::shared_ptr<QBHttpRequestOperation>& /*operation*/,
                                                 nlohmann::json responded, const Blocks::Success& success,
                                                 const Blocks::Failure& failure) const {
    auto msg = stringValueForKey(responded, "msg");
    // A reply without ret counts as 0 and so ends as a server error with code 0.
    int32_t ret = intValueForKey(responded, "ret", 0);
    // Must stay the last read: the reply is moved from here, so that large data need not be
    // copied.
    auto data = dictionaryValueForKey(std::move(responded), "data");
    if (ret == 1) {
        if (success)
            success(data, msg);
        return;
    }
    QBError error;
    error.errorCode = ret;
    error.errorType = QBErrorTypeServer;
    error.errMessage = msg;
    error.response = std::move(data);
    if (failure)
        failure(error);
    // Posted after the failure block, so the caller has its answer before a listener starts to
    // renew the token. Without an account there is nothing to renew.
    if (ret == -11 && accountMid() != 0)
        platform::NotificationCenter::defaultCenter().post(kHttpRequestNeedRefreshTokenNotification);
}

// Turns a transport failure or an HTTP error status into a QBError, calls the caller's block and
// then posts the notifications. The operation may be null; the status is then 0 and the address
// empty.
void QBHttpRequestClass::processFailureOperation(const std::shared_ptr<QBHttpRequestOperation>& operation,
                                                 const QBTransportError& error, const Blocks::Failure& complete) const {
    long status = operation ? operation->statusCode() : 0;
    std::string message = errorMessageWithStatusCode(status, error);
    std::string url = operation ? operation->request().url : std::string();
    // The user's text is a sentence (or names only the code); the log also gets the code and the transport's
    // reason (which certificate check failed, what libcurl saw).
    if (error.reason.empty())
        spdlog::warn("processFailureOperation url: {}, errMsg: {}, code: {}({})", platform::log::redact(url), message,
                     error.domain, error.code);
    else
        spdlog::warn("processFailureOperation url: {}, errMsg: {}, code: {}({}), reason: {}",
                     platform::log::redact(url), message, error.domain, error.code,
                     platform::log::redact(error.reason));

    QBError failure;
    // A 2xx reply that could not be read carries the client's code: a success status is no error code.
    bool errorStatus = status != 0 && (status < 200 || status >= 300);
    // A 503 gives 503. With no reply at all the status is 0, and the transport's own code is used.
    failure.errorCode = errorStatus ? status : error.code;
    failure.errorType = QBErrorTypeNetwork;
    failure.errMessage = message;
    // A reply with an error status may still carry a readable envelope; its data is passed on.
    if (operation && operation->responseObject())
        failure.response = dictionaryValueForKey(*operation->responseObject(), "data");
    // A cancel comes through the failure block as well. This flag lets the caller tell it apart
    // and show no message.
    failure.isCancel = operation && operation->isCancelled();
    if (complete)
        complete(failure);

    // The HTTP counterpart of ret -11. The network error notification below follows as well, so a
    // 401 with an account posts both.
    if (status == 401 && accountMid() != 0)
        platform::NotificationCenter::defaultCenter().post(kHttpRequestNeedRefreshTokenNotification,
                                                           std::make_shared<QBTransportError>(error));
    postNetworkError(error);
}

// The order of the tests decides which text wins: the network state first, then the HTTP status,
// then the transport's code.
std::string QBHttpRequestClass::errorMessageWithStatusCode(long statusCode, const QBTransportError& error) const {
    bool chinese = QBAppConfigService::shared()->isChineseLanguage();
    // The state is that of now, not of when the request was sent. A device found offline gets the
    // network text even if the server did answer with a status.
    auto state = platform::Reachability::shared().state();
    if (state == platform::ReachabilityState::NotReachable || state == platform::ReachabilityState::Unknown)
        return chinese ? "网络不给力哦~" : "Something wrong with your network";
    // A 502 gives "server error: 502". Failures without a reply have status 0 and go on to the
    // codes below.
    if (statusCode >= 300)
        return (chinese ? "服务器处理失败: " : "server error: ") + std::to_string(statusCode);
    // A service that cannot be reached or took too long is said as a person would, with what to do; the codes
    // only a developer can act on keep the code.
    auto is = [&error](platform::HttpErrorCode code) { return error.code == static_cast<int64_t>(code); };
    using platform::HttpErrorCode;
    if (is(HttpErrorCode::CannotFindHost) || is(HttpErrorCode::CannotConnectToHost))
        return chinese ? "无法连接到服务器，请检查网络后重试"
                       : "Cannot reach the server. Check your network and try again.";
    if (is(HttpErrorCode::TimedOut))
        return chinese ? "服务器响应超时，请稍后重试" : "The server took too long to answer. Please try again later.";
    if (is(HttpErrorCode::SecureConnectionFailed) || is(HttpErrorCode::ServerCertificateUntrusted))
        return chinese ? "无法建立安全连接，请稍后重试" : "Cannot make a secure connection. Please try again later.";
    // Domain and code stay in the text for reports: domain D with code -1005 reads "network error:
    // D(-1005)".
    return (chinese ? "网络错误: " : "network error: ") + error.domain + "(" + std::to_string(error.code) + ")";
}

// ---- class operations

const QBHttpRequestClass& QBHttpRequest::requestClass() {
    // Static functions aren't virtual, so calls made through QBHttpRequest use this object even
    // where a subclass has a requestClass of its own.
    static const QBHttpRequestClass cls;
    return cls;
}

std::shared_ptr<QBRequestHandle> QBHttpRequest::post(const std::string& address, const nlohmann::json& parameters,
                                                     Blocks::Success success, Blocks::Failure failure) {
    // The JSON parameters become a request body as they are, without common fields or a signature.
    return requestClass().post(address, parameters, kDefaultTimeout, kDefaultMaxCountOfTry, std::move(success),
                               std::move(failure));
}

std::shared_ptr<QBRequestHandle> QBHttpRequest::post(const std::string& address, const nlohmann::json& parameters,
                                                     double timeoutInterval, int64_t maxCountOfTry,
                                                     Blocks::Success success, Blocks::Failure failure) {
    return requestClass().post(address, parameters, timeoutInterval, maxCountOfTry, std::move(success),
                               std::move(failure));
}

std::shared_ptr<QBRequestHandle>
QBHttpRequest::uploadData(const std::string& address, const std::optional<std::string>& data, const std::string& name,
                          const std::string& fileName, const std::string& mimeType, const nlohmann::json& parameters,
                          Blocks::Success success, Blocks::Failure failure) {
    return requestClass().uploadData(address, data, name, fileName, mimeType, parameters, std::move(success),
                                     std::move(failure));
}

std::shared_ptr<QBRequestHandle>
QBHttpRequest::uploadFileUrl(const std::string& address, const std::optional<std::filesystem::path>& fileUrl,
                             const std::string& name, const std::string& fileName, const std::string& mimeType,
                             const nlohmann::json& parameters, Blocks::Success success, Blocks::Failure failure) {
    return requestClass().uploadFileUrl(address, fileUrl, name, fileName, mimeType, parameters, std::move(success),
                                        std::move(failure));
}

// Hands the reply to the success block as it came: no ret is looked at and a time-out isn't sent
// again.
std::shared_ptr<QBRequestHandle> QBHttpRequest::getWithUrl(const std::string& address, Blocks::GetSuccess success,
                                                           Blocks::GetFailure failure) {
    // Setting the time-out on a local manager leaves the shared one alone. The manager ends with
    // this function; the returned handle holds on to the operation.
    QBHttpRequestManager manager;
    manager.setTimeoutInterval(kGetTimeout);
    auto operation = manager.GET(
        address,
        [success](const std::shared_ptr<QBHttpRequestOperation>& op) {
            if (success)
                success(op->takeResponseObject());
        },
        [failure](const std::shared_ptr<QBHttpRequestOperation>&, const QBTransportError& error) {
            if (failure)
                failure(error);
            postNetworkError(error);
        });
    return std::make_shared<QBHTTPRequestOperationHandle>(operation);
}

// Prepares the operation and its blocks but doesn't start it; that is left to the caller, through
// the handle. The file arrives as bytes in memory, not on disk.
std::shared_ptr<QBRequestHandle> QBHttpRequest::downloadFileWithURL(const std::string& url, bool needQBHeadVerify,
                                                                    Blocks::DownloadProgress progressBlock,
                                                                    Blocks::DownloadSuccess successBlock,
                                                                    Blocks::DownloadFailure failureBlock) {
    auto request = platform::HttpRequest::get(url);
    request.timeoutSeconds = kDownloadTimeout;
    auto operation = QBHttpRequestOperation::make(std::move(request), QBHttpRequestOperation::ResponseKind::Bytes);
    if (progressBlock) {
        // Weak: the progress block must not keep the operation alive.
        std::weak_ptr<QBHttpRequestOperation> weak = operation;
        operation->setDownloadProgressBlock(
            platform::weakCall(weak, [progressBlock](const std::shared_ptr<QBHttpRequestOperation>& op, int64_t now,
                                                     int64_t total, int64_t expected) {
                progressBlock(std::make_shared<QBHTTPRequestOperationHandle>(op), now, total, expected);
            }));
    }
    operation->setCompletionBlocks(
        [needQBHeadVerify, successBlock, failureBlock](const std::shared_ptr<QBHttpRequestOperation>& op) {
            const auto& bytes = op->responseData();
            const auto& response = op->response();
            // An empty file can't be told from a failed one here, so it counts as incomplete.
            bool complete = !bytes.empty();
            if (complete && response) {
                // Compares as text: 1024 bytes need the header "1024". A reply without
                // Content-Length skips this test.
                if (auto length = response->headers.get("Content-Length"))
                    complete = *length == std::to_string(bytes.size());
                // The header must be present with exactly the value "1"; a missing one fails the
                // check even when the length was right.
                if (needQBHeadVerify)
                    complete = complete && response->headers.get("qbserververify") == std::optional<std::string>("1");
            }
            // A new handle for the same operation, not the object returned to the caller, so
            // compare operations rather than handles.
            auto handle = std::make_shared<QBHTTPRequestOperationHandle>(op);
            if (complete) {
                if (successBlock)
                    successBlock(handle, bytes);
                return;
            }
            // A short download is no transport failure, so the error is made here, with the
            // application's bundle identifier as domain. It goes to the failure block alone,
            // without the network error notification.
            QBTransportError error;
            error.domain = platform::Bundle::main().bundleIdentifier();
            error.code = -1;
            error.message = "incomplete download";
            if (failureBlock)
                failureBlock(handle, error);
        },
        [failureBlock](const std::shared_ptr<QBHttpRequestOperation>& op, const QBTransportError& error) {
            if (failureBlock)
                failureBlock(std::make_shared<QBHTTPRequestOperationHandle>(op), error);
            postNetworkError(error);
        });
    return std::make_shared<QBHTTPRequestOperationHandle>(operation);
}

std::shared_ptr<QBRequestHandle> QBHttpRequest::sendPost(const std::string& address, const nlohmann::json& parameters,
                                                         Blocks::Success success, Blocks::Failure failure) {
    // Uses the virtual objectClass, so a subclass's own steps handle the reply, with this object's
    // time-out and re-send limit.
    return objectClass().post(address, parameters, timeoutInterval_, tryTimes_, std::move(success), std::move(failure));
}
