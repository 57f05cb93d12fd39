#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class M80HttpOperation;
class M80HttpConnection;

// The one long-lived thread that runs every transfer of the small HTTP client.
class M80HttpThread {
public:
    static constexpr const char* ThreadName = "com.m80.http.thread";

    static std::shared_ptr<M80HttpThread> thread();

    M80HttpThread();
    ~M80HttpThread();
    M80HttpThread(const M80HttpThread&) = delete;
    M80HttpThread& operator=(const M80HttpThread&) = delete;

    // Runs reqeust() of the operation on this thread, without waiting.
    void performRequest(std::shared_ptr<M80HttpOperation> operation);
    // Drops a running connection; its operation hears nothing more.
    void cancelConnection(const std::shared_ptr<M80HttpConnection>& connection);

    const std::string& name() const { return name_; }
    size_t activeTransferCount() const;

private:
    void threadStart();

    std::string name_ = ThreadName;
    struct Multi;
    std::unique_ptr<Multi> multi_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<M80HttpOperation>> incoming_;
    std::vector<std::shared_ptr<M80HttpConnection>> cancelled_;
    size_t active_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};
