#pragma once

#include "Funtion/Http/M80HttpOperation.h"
#include "Funtion/Http/M80OperationQueue.h"

#include <memory>

// A minimal HTTP client: every status code is a success; blocks run on the main run loop.
class M80HttpManager {
public:
    static std::shared_ptr<M80HttpManager> sharedManager();

    M80HttpManager();

    std::shared_ptr<M80HttpOperation> request(std::optional<M80URLRequest> request,
                                              M80HttpOperation::SuccessBlock success,
                                              M80HttpOperation::FailureBlock failure);

    const std::shared_ptr<M80OperationQueue>& queue() const { return queue_; }

private:
    std::shared_ptr<M80OperationQueue> queue_;
};
