#pragma once

#include "Funtion/Http/M80HttpOperation.h"
#include "Funtion/Http/M80OperationQueue.h"

#include <filesystem>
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

    // Trust anchors for TLS, as HttpClient::setCaFile: a PEM file used instead of the system store;
    // verification stays on either way. Applies to requests made afterwards.
    void setCaFile(std::filesystem::path path) { caFile_ = std::move(path); }
    const std::filesystem::path& caFile() const { return caFile_; }

private:
    std::shared_ptr<M80OperationQueue> queue_;
    std::filesystem::path caFile_;
};
