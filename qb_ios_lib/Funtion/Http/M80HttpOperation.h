#pragma once

#include "Funtion/Http/M80URLRequest.h"

#include "platform/net/CurlTransferPolicy.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class M80HttpConnection;

// One request of the small HTTP client. The operation counts as finished once it has handed its request to
// the transfer thread; the transfer then runs to its end and its blocks run on the main run loop.
class M80HttpOperation : public std::enable_shared_from_this<M80HttpOperation> {
public:
    using SuccessBlock =
        std::function<void(const std::shared_ptr<M80HttpOperation>&, const std::optional<std::string>& data)>;
    using FailureBlock = std::function<void(const std::shared_ptr<M80HttpOperation>&, const M80HttpError& error)>;

    M80HttpOperation(std::optional<M80URLRequest> request, SuccessBlock success, FailureBlock failure);
    ~M80HttpOperation();
    M80HttpOperation(const M80HttpOperation&) = delete;
    M80HttpOperation& operator=(const M80HttpOperation&) = delete;

    // Run by the queue: main() and then the finished mark.
    void start();
    void main();
    // Only while still queued; from then on the transfer runs to its end.
    void cancel();
    void cancelConnection();
    // On the transfer thread: opens the connection.
    std::shared_ptr<M80HttpConnection> reqeust();

    // Connection events, on the transfer thread.
    void connectionDidReceiveResponse(const M80HttpResponse& response);
    void connectionDidReceiveData(std::string_view bytes);
    void connectionDidFinishLoading();
    void connectionDidFailWithError(const M80HttpError& error);
    void connectionDidReceiveNonHttpResponse();

    std::string debugDescription() const;

    const std::optional<M80URLRequest>& request() const { return request_; }
    const SuccessBlock& success() const { return success_; }
    const FailureBlock& failure() const { return failure_; }
    std::optional<M80HttpResponse> response() const;
    int64_t statusCode() const;
    std::optional<M80HttpError> error() const;
    std::optional<std::string> data() const;
    std::shared_ptr<M80HttpConnection> connection() const;
    bool isCancelled() const;
    bool isFinished() const;

    // Redirect, TLS and size rules of the transfer; from the settings unless the manager set its own.
    const platform::CurlTransferPolicy& transferPolicy() const { return transferPolicy_; }
    void setTransferPolicy(platform::CurlTransferPolicy policy) { transferPolicy_ = std::move(policy); }

    // True when the client can send the request (http or https with a host).
    static bool canHandleRequest(const M80URLRequest& request);

private:
    void deliverFailure(const M80HttpError& error);

    const std::optional<M80URLRequest> request_;
    const SuccessBlock success_;
    const FailureBlock failure_;

    mutable std::recursive_mutex mutex_;
    std::optional<M80HttpResponse> response_;
    int64_t statusCode_ = 0;
    std::optional<M80HttpError> error_;
    std::optional<std::string> data_;
    platform::CurlTransferPolicy transferPolicy_;
    // The transfer thread owns the running connection, and the connection its operation.
    std::weak_ptr<M80HttpConnection> connection_;
    bool cancelled_ = false;
    bool finished_ = false;
};
