#include "Base/QBHttpRequest/QBHttpRequestOperation.h"

#include <utility>

QBTransportError QBTransportError::make(int64_t code, std::string message) {
    QBTransportError error;
    error.code = code;
    error.message = std::move(message);
    return error;
}

QBTransportError QBTransportError::fromHttpError(const platform::HttpError& error) {
    return make(error.numericCode(), error.message);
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
    if (progress_) {
        std::weak_ptr<QBHttpRequestOperation> weak = self;
        progress = [weak](const platform::HttpProgress& p) {
            auto op = weak.lock();
            if (!op || op->finished_ || !op->progress_)
                return;
            int64_t now = p.bytesReceived - op->lastBytesReceived_;
            if (now <= 0)
                return;
            op->lastBytesReceived_ = p.bytesReceived;
            auto block = op->progress_;
            block(now, p.bytesReceived, p.totalBytesToReceive);
        };
    }
    task_ = platform::HttpClient::shared()->send(
        request_, [self](const platform::HttpResponse& response) { self->handleResponse(response); },
        std::move(progress));
    if (request_.timeoutSeconds > 0) {
        std::weak_ptr<QBHttpRequestOperation> weak = self;
        // Common mode: a scrolling screen must not hold back a request's time-out.
        timeoutTimer_ = platform::RunLoop::main().scheduleTimer(
            request_.timeoutSeconds, false,
            [weak](platform::Timer&) {
                if (auto op = weak.lock())
                    op->handleTimeout();
            },
            platform::RunLoopMode::Common);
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
    if (response.error) {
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
    auto parsed = nlohmann::json::parse(response.body, nullptr, false);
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
    auto self = shared_from_this();
    if (error) {
        if (failure)
            failure(self, *error);
    } else if (success) {
        success(self);
    }
}
