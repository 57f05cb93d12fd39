#pragma once

#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBHttpRequest/QBHttpRequestManagerProvider.h"
#include "Base/QBHttpRequest/QBHttpRequestOperation.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Posted after the failure callback when the service refuses the token (envelope ret -11, or HTTP 401) while
// an account is present. Object: none for ret -11; the QBTransportError for HTTP 401.
inline constexpr char kHttpRequestNeedRefreshTokenNotification[] = "HttpRequestNeedRefreshTokenNotification";
// Posted after every transport failure but a cancel. Object: the QBTransportError.
inline constexpr char kHttpRequestNetworkErrorNotification[] = "HttpRequestNetworkErrorNotification";

// Callback types of the request layer. Either callback may be empty.
struct QBHttpRequestBlocks {
    // The envelope's data dictionary and its msg text.
    using Success = std::function<void(const nlohmann::json& data, const std::optional<std::string>& msg)>;
    using Failure = std::function<void(const QBError& error)>;
    // Receives every operation a request is carried by, the re-send's included.
    using UpdateOperation = std::function<void(const std::shared_ptr<QBHttpRequestOperation>&)>;
    using GetSuccess = std::function<void(const nlohmann::json& responseObject)>;
    using GetFailure = std::function<void(const QBTransportError& error)>;
    // A handle on the operation, bytes read now, bytes read in all, bytes expected.
    using DownloadProgress = std::function<void(const std::shared_ptr<QBRequestHandle>&, int64_t, int64_t, int64_t)>;
    using DownloadSuccess = std::function<void(const std::shared_ptr<QBRequestHandle>&, const std::string& bytes)>;
    using DownloadFailure = std::function<void(const std::shared_ptr<QBRequestHandle>&, const QBTransportError&)>;
};

// The class operations of a request class. Every step runs on the class object of the class that received the
// first call, so a subclass's overrides (accountMid above all) take effect in every step, the re-send's too.
class QBHttpRequestClass {
public:
    using Blocks = QBHttpRequestBlocks;

    virtual ~QBHttpRequestClass() = default;

    // The signed-in account's id; 0 here.
    virtual int64_t accountMid() const { return 0; }

    // POST of the parameters as a JSON body, re-sent after a time-out at most maxCountOfTry times.
    virtual std::shared_ptr<QBRequestHandle> post(const std::string& address, const QBRequestBody& body,
                                                  double timeoutInterval, int64_t maxCountOfTry,
                                                  Blocks::Success success, Blocks::Failure failure) const;
    // The send step: starts one POST and hands its operation to updateOperation.
    virtual std::shared_ptr<QBHttpRequestOperation>
    requestOperationManager(const std::shared_ptr<QBHttpRequestManager>& manager, const std::string& address,
                            const QBRequestBody& body, int64_t countOfTry, int64_t maxCountOfTry,
                            Blocks::UpdateOperation updateOperation, Blocks::Success success,
                            Blocks::Failure failure) const;
    // Multipart uploads: a "json" part with the parameters, then the file part when bytes or a file are
    // given. 120 s, never re-sent.
    virtual std::shared_ptr<QBRequestHandle> uploadData(const std::string& address,
                                                        const std::optional<std::string>& data, const std::string& name,
                                                        const std::string& fileName, const std::string& mimeType,
                                                        const QBRequestBody& parameters, Blocks::Success success,
                                                        Blocks::Failure failure) const;
    // A file that cannot be read fails at once with an upload error, and nothing is sent.
    virtual std::shared_ptr<QBRequestHandle> uploadFileUrl(const std::string& address,
                                                           const std::optional<std::filesystem::path>& fileUrl,
                                                           const std::string& name, const std::string& fileName,
                                                           const std::string& mimeType, const QBRequestBody& parameters,
                                                           Blocks::Success success, Blocks::Failure failure) const;

    // The envelope step: {"ret", "msg", "data"} to success or a server error. Takes the parsed reply, so its
    // "data" reaches the callbacks without a copy.
    virtual void processSuccessOperation(const std::shared_ptr<QBHttpRequestOperation>& operation,
                                         nlohmann::json responded, const Blocks::Success& success,
                                         const Blocks::Failure& failure) const;
    // The transport-failure step.
    virtual void processFailureOperation(const std::shared_ptr<QBHttpRequestOperation>& operation,
                                         const QBTransportError& error, const Blocks::Failure& complete) const;
    // The text shown for a transport failure (status 0 for none), in the interface's language.
    virtual std::string errorMessageWithStatusCode(long statusCode, const QBTransportError& error) const;

private:
    std::shared_ptr<QBRequestHandle> startUpload(const std::string& address, std::vector<platform::MultipartPart> parts,
                                                 Blocks::Success success, Blocks::Failure failure) const;
};

// The lowest request layer: JSON POSTs with a re-send after a time-out, multipart uploads, plain GETs and
// downloads, the reply envelope and QBError. Knows nothing of the service's address or signature: features
// call the service through MVHttpRequest.
class QBHttpRequest {
public:
    using Blocks = QBHttpRequestBlocks;

    QBHttpRequest() = default;
    virtual ~QBHttpRequest() = default;

    static const QBHttpRequestClass& requestClass();

    // ---- class operations; each callback may be empty, and each request ends in exactly one of them.

    static int64_t accountMid() { return requestClass().accountMid(); }
    // 30 s, at most one re-send after a time-out.
    static std::shared_ptr<QBRequestHandle> post(const std::string& address, const nlohmann::json& parameters,
                                                 Blocks::Success success, Blocks::Failure failure);
    static std::shared_ptr<QBRequestHandle> post(const std::string& address, const nlohmann::json& parameters,
                                                 double timeoutInterval, int64_t maxCountOfTry, Blocks::Success success,
                                                 Blocks::Failure failure);
    static std::shared_ptr<QBRequestHandle> uploadData(const std::string& address,
                                                       const std::optional<std::string>& data, const std::string& name,
                                                       const std::string& fileName, const std::string& mimeType,
                                                       const nlohmann::json& parameters, Blocks::Success success,
                                                       Blocks::Failure failure);
    static std::shared_ptr<QBRequestHandle> uploadFileUrl(const std::string& address,
                                                          const std::optional<std::filesystem::path>& fileUrl,
                                                          const std::string& name, const std::string& fileName,
                                                          const std::string& mimeType, const nlohmann::json& parameters,
                                                          Blocks::Success success, Blocks::Failure failure);
    // A plain GET with a request manager of its own: the parsed JSON reply unchanged, no envelope. Both
    // callbacks must be given.
    static std::shared_ptr<QBRequestHandle> getWithUrl(const std::string& address, Blocks::GetSuccess success,
                                                       Blocks::GetFailure failure);
    // A prepared download of raw bytes (60 s) that has not started: start the handle's operation. With
    // needQBHeadVerify the reply must carry "qbserververify: 1".
    static std::shared_ptr<QBRequestHandle> downloadFileWithURL(const std::string& url, bool needQBHeadVerify,
                                                                Blocks::DownloadProgress progressBlock,
                                                                Blocks::DownloadSuccess successBlock,
                                                                Blocks::DownloadFailure failureBlock);
    static std::string errorMessageWithStatusCode(long statusCode, const QBTransportError& error) {
        return requestClass().errorMessageWithStatusCode(statusCode, error);
    }

    // ---- instance form, for callers that need another time-out or re-send limit.

    int64_t tryTimes() const { return tryTimes_; }
    void setTryTimes(int64_t tryTimes) { tryTimes_ = tryTimes; }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

    // The class POST with this object's time-out and re-send limit.
    virtual std::shared_ptr<QBRequestHandle> sendPost(const std::string& address, const nlohmann::json& parameters,
                                                      Blocks::Success success, Blocks::Failure failure);

    // The class object of this object's class.
    virtual const QBHttpRequestClass& objectClass() const { return requestClass(); }

private:
    int64_t tryTimes_ = 1;
    double timeoutInterval_ = 30.0;
};
