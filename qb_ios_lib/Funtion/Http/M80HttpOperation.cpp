/*
 * Carries one request from the queue to its result. main hands the operation to the transfer
 * thread, where reqeust opens the connection; the connection's events then fill in response,
 * status and data under one mutex. The closing event posts the success or failure block to the
 * main run loop. The finished mark means handed over, so results may still be arriving after it is
 * set.
 */
#include "Funtion/Http/M80HttpOperation.h"

#include "Funtion/Http/M80HttpConnection.h"
#include "Funtion/Http/M80HttpThread.h"

#include "platform/RunLoop.h"

#include <curl/curl.h>
#include <fmt/format.h>

std::string M80HttpError::description() const {
    return fmt::format("Error Domain={} Code={} \"{}\"", domain, code, message);
}

M80HttpOperation::M80HttpOperation(std::optional<M80URLRequest> request, SuccessBlock success, FailureBlock failure)
    : request_(std::move(request)), success_(std::move(success)), failure_(std::move(failure)),
      transferPolicy_(platform::CurlTransferPolicy::fromSettings()) {}

M80HttpOperation::~M80HttpOperation() = default;

// Parses with libcurl's own URL parser and no flags, so a URL without a scheme, such as
// "example.com/a", is refused rather than completed.
bool M80HttpOperation::canHandleRequest(const M80URLRequest& request) {
    CURLU* url = curl_url();
    if (!url)
        return false;
    bool ok = false;
    if (curl_url_set(url, CURLUPART_URL, request.url.c_str(), 0) == CURLUE_OK) {
        // Both start as null so that they can be freed even if a lookup fails. The view s points
        // into scheme, so freeing must wait until after the comparison.
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            std::string_view s(scheme);
            ok = (s == "http" || s == "https") && host[0] != '\0';
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(url);
    return ok;
}

void M80HttpOperation::start() {
    main();
}

void M80HttpOperation::main() {
    std::lock_guard lock(mutex_);
    // An operation cancelled while queued ends here, and neither of its blocks runs.
    if (cancelled_ || finished_)
        return;
    // Finished once handed over, still under the lock, so a cancel either stops it here or does nothing.
    finished_ = true;
    if (request_ && canHandleRequest(*request_)) {
        // shared_from_this requires the operation to be owned by a shared_ptr already.
        M80HttpThread::thread()->performRequest(shared_from_this());
        return;
    }
    deliverFailure({M80HttpDomain, M80HttpErrorCodeInvalidRequest, "unsupported request"});
}

// The mutex must be recursive: cancelConnection locks it again while it is held here.
void M80HttpOperation::cancel() {
    std::lock_guard lock(mutex_);
    if (finished_ || cancelled_)
        return;
    cancelled_ = true;
    cancelConnection();
}

// Unlike cancel, this does not look at the finished mark, so it can reach a transfer that is
// already running. The weak pointer yields nothing if the connection is gone, and then nothing is
// done.
void M80HttpOperation::cancelConnection() {
    std::lock_guard lock(mutex_);
    auto connection = connection_.lock();
    connection_.reset();
    if (connection)
        M80HttpThread::thread()->cancelConnection(connection);
}

std::shared_ptr<M80HttpConnection> M80HttpOperation::reqeust() {
    std::lock_guard lock(mutex_);
    if (!request_)
        return nullptr;
    // The connection holds this operation strongly while only a weak pointer is kept here, so the
    // caller must hold the returned pointer to keep the transfer alive.
    auto connection = M80HttpConnection::open(shared_from_this(), *request_);
    connection_ = connection;
    if (!connection)
        deliverFailure({M80HttpDomain, M80HttpErrorCodeInvalidRequest, "cannot start the transfer"});
    return connection;
}

// May come more than once, for example after a redirect; the last response wins.
void M80HttpOperation::connectionDidReceiveResponse(const M80HttpResponse& response) {
    std::lock_guard lock(mutex_);
    response_ = response;
    statusCode_ = response.statusCode;
}

void M80HttpOperation::connectionDidReceiveData(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    // Created by the first bytes, so a reply without a body leaves no value rather than an empty
    // string.
    if (!data_)
        data_.emplace();
    data_->append(bytes);
}

void M80HttpOperation::connectionDidFinishLoading() {
    std::optional<std::string> received;
    {
        std::lock_guard lock(mutex_);
        connection_.reset();
        // A copy, so data() still answers after the block has received its own.
        received = data_;
    }
    if (!success_)
        return;
    // The captured pointer keeps the operation alive until the block has run. The status code is
    // not checked: a 404 also ends in success.
    platform::RunLoop::main().post(
        [self = shared_from_this(), received = std::move(received)] { self->success_(self, received); });
}

void M80HttpOperation::connectionDidFailWithError(const M80HttpError& error) {
    {
        std::lock_guard lock(mutex_);
        connection_.reset();
        // Stored before the block is posted, so the block can also read it through error(). Bytes
        // received before the failure stay in data().
        error_ = error;
    }
    deliverFailure(error);
}

void M80HttpOperation::connectionDidReceiveNonHttpResponse() {
    {
        std::lock_guard lock(mutex_);
        connection_.reset();
    }
    deliverFailure({M80HttpDomain, M80HttpErrorCodeNotHttpResponse, "the response is not an HTTP response"});
}

// Takes no lock, since failure_ is const and never changes. main and reqeust call it with the
// mutex held, so the block is posted rather than called here.
void M80HttpOperation::deliverFailure(const M80HttpError& error) {
    if (!failure_)
        return;
    platform::RunLoop::main().post([self = shared_from_this(), error] { self->failure_(self, error); });
}

std::string M80HttpOperation::debugDescription() const {
    // One lock covers all the fields, so the line describes a single moment.
    std::lock_guard lock(mutex_);
    return fmt::format("url {} method {} code {} data length {} error {}", request_ ? request_->url : "(null)",
                       request_ ? request_->method : "(null)", statusCode_, data_ ? data_->size() : 0,
                       error_ ? error_->description() : "(null)");
}

std::optional<M80HttpResponse> M80HttpOperation::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

int64_t M80HttpOperation::statusCode() const {
    std::lock_guard lock(mutex_);
    return statusCode_;
}

std::optional<M80HttpError> M80HttpOperation::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::optional<std::string> M80HttpOperation::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

// Null before the connection is opened and after it has ended or been cancelled. A non-null result
// keeps the connection alive while the caller holds it.
std::shared_ptr<M80HttpConnection> M80HttpOperation::connection() const {
    std::lock_guard lock(mutex_);
    return connection_.lock();
}

bool M80HttpOperation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Also true for a request refused in main, but not for a cancelled one.
bool M80HttpOperation::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}
