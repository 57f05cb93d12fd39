#include "Base/QBHttpRequest/QBHttpRequestOperation.h"

#include "platform/Json.h"
#include "platform/WeakCall.h"

#include <utility>

QBTransportError QBTransportError::make(int64_t code, std::string message) {
    QBTransportError error;
    error.code = code;
    error.message = std::move(message);
    return error;
}

QBTransportError QBTransportError::fromHttpError(const platform::HttpError& error) {
    auto result = make(error.numericCode(), error.message);
    result.reason = error.reason.empty() ? error.message : error.reason;
    return result;
}

std::shared_ptr<QBHttpRequestOperation> QBHttpRequestOperation::make(platform::HttpRequest request, ResponseKind kind,
                                                                     std::set<std::string> acceptableContentTypes) {
    return std::shared_ptr<QBHttpRequestOperation>(
        new QBHttpRequestOperation(std::move(request), kind, std::move(acceptableContentTypes)));
}

QBHttpRequestOperation::QBHttpRequestOperation(platform::HttpRequest request, ResponseKind kind,
                                               std::set<std::string> types)
    : request_(std::move(request)), kind_(kind), acceptableContentTypes_(std::move(types)) {}

QBHttpRequestOperation::~QBHttpRequestOperation() {
    if (timeoutTimer_)
        timeoutTimer_->invalidate();
    if (auto task = task_.lock())
        task->cancel();
}

void QBHttpRequestOperation::setCompletionBlocks(Success success, Failure failure) {
    success_ = std::move(success);
    failure_ = std::move(failure);
}

void QBHttpRequestOperation::setDownloadProgressBlock(DownloadProgress progress) {
    progress_ = std::move(progress);
}

void QBHttpRequestOperation::setUploadProgressBlock(UploadProgress progress) {
    uploadProgress_ = std::move(progress);
}

nlohmann::json QBHttpRequestOperation::takeResponseObject() {
    if (!responseObject_)
        return nlohmann::json();
    nlohmann::json value = std::move(*responseObject_);
    responseObject_.reset();
    return value;
}

const std::string& QBHttpRequestOperation::responseData() const {
    static const std::string empty;
    return response_ ? response_->body : empty;
}

void QBHttpRequestOperation::start() {
    if (started_ || cancelled_ || finished_)
        return;
    started_ = true;
    // The transfer holds the operation until it ends, so a caller may let go of it.
    auto self = shared_from_this();
    platform::HttpTask::ProgressHandler progress;
    // A POST may be given its upload progress block after it has started (the uploader sets it on the
    // handle it got back), so its transfer always reports.
    if (progress_ || uploadProgress_ || request_.method == platform::HttpMethod::Post) {
        std::weak_ptr<QBHttpRequestOperation> weak = self;
        progress = platform::weakCall(
            weak, [](QBHttpRequestOperation& op, const platform::HttpProgress& p) { op.handleProgress(p); });
    }
    task_ = platform::HttpClient::shared()->send(
        request_, [self](const platform::HttpResponse& response) { self->handleResponse(response); },
        std::move(progress));
    if (request_.timeoutSeconds > 0) {
        std::weak_ptr<QBHttpRequestOperation> weak = self;
        // Common mode: a scrolling screen must not hold back a request's time-out.
        timeoutTimer_ = platform::RunLoop::main().scheduleTimer(
            request_.timeoutSeconds, false,
            platform::weakCall(weak, [](QBHttpRequestOperation& op, platform::Timer&) { op.handleTimeout(); }),
            platform::RunLoopMode::Common);
    }
}

void QBHttpRequestOperation::handleProgress(const platform::HttpProgress& p) {
    if (finished_ || cancelled_)
        return;
    // The blocks may cancel this operation; keep it alive and take copies.
    auto self = shared_from_this();
    if (uploadProgress_ && p.bytesSent > lastBytesSent_) {
        int64_t now = p.bytesSent - lastBytesSent_;
        lastBytesSent_ = p.bytesSent;
        auto block = uploadProgress_;
        block(now, p.bytesSent, p.totalBytesToSend);
    }
    if (finished_ || cancelled_)
        return;
    if (progress_ && p.bytesReceived > lastBytesReceived_) {
        int64_t now = p.bytesReceived - lastBytesReceived_;
        lastBytesReceived_ = p.bytesReceived;
        auto block = progress_;
        block(now, p.bytesReceived, p.totalBytesToReceive);
    }
}

void QBHttpRequestOperation::cancel() {
    if (finished_ || cancelled_)
        return;
    cancelled_ = true;
    if (auto task = task_.lock())
        task->cancel();
    // Reported on the next turn, as a platform operation reports its cancel, so a caller that cancels from
    // inside a callback is not re-entered.
    platform::RunLoop::main().post([self = shared_from_this()] {
        self->finish(QBTransportError::make(QBTransportError::kCancelled, "cancelled"));
    });
}

void QBHttpRequestOperation::handleTimeout() {
    if (finished_ || cancelled_)
        return;
    if (auto task = task_.lock())
        task->cancel();
    finish(QBTransportError::make(QBTransportError::kTimedOut, "the request timed out"));
}

void QBHttpRequestOperation::handleResponse(const platform::HttpResponse& response) {
    if (finished_ || cancelled_)
        return;
    response_ = response;
    // A byte reply cut short of its Content-Length is a reply like any other: the download's own length
    // check refuses it, without counting as a network failure.
    bool cutShort = response.error && response.error->bodyCutShort && kind_ == ResponseKind::Bytes;
    if (response.error && !cutShort) {
        finish(QBTransportError::fromHttpError(*response.error));
        return;
    }
    finish(validate(response));
}

std::optional<QBTransportError> QBHttpRequestOperation::validate(const platform::HttpResponse& response) {
    bool statusOk = response.status >= 200 && response.status < 300;
    if (kind_ == ResponseKind::Bytes) {
        if (!statusOk)
            return QBTransportError::make(QBTransportError::kBadServerResponse,
                                          "request failed with status " + std::to_string(response.status));
        return std::nullopt;
    }
    std::string type = response.mimeType();
    bool typeOk = acceptableContentTypes_.contains(type) || (type.empty() && response.body.empty());
    if (!typeOk)
        return QBTransportError::make(QBTransportError::kCannotDecodeContentData,
                                      "unacceptable content type \"" + type + "\"");
    // The body of an error status is read too: it may carry the service's data.
    // Bounded: a reply nested too deeply is a reply that is not JSON.
    auto parsed = platform::parseJson(response.body);
    if (!parsed.is_discarded())
        responseObject_ = std::move(parsed);
    if (!statusOk)
        return QBTransportError::make(QBTransportError::kBadServerResponse,
                                      "request failed with status " + std::to_string(response.status));
    if (!responseObject_)
        return QBTransportError::make(QBTransportError::kCannotParseResponse, "the reply is not JSON");
    return std::nullopt;
}

void QBHttpRequestOperation::finish(const std::optional<QBTransportError>& error) {
    if (finished_)
        return;
    finished_ = true;
    if (timeoutTimer_) {
        timeoutTimer_->invalidate();
        timeoutTimer_.reset();
    }
    task_.reset();
    // Taken out first: the blocks may hold what holds this operation.
    Success success = std::move(success_);
    Failure failure = std::move(failure_);
    success_ = nullptr;
    failure_ = nullptr;
    progress_ = nullptr;
    uploadProgress_ = nullptr;
    auto self = shared_from_this();
    if (error) {
        if (failure)
            failure(self, *error);
    } else if (success) {
        success(self);
    }
}
