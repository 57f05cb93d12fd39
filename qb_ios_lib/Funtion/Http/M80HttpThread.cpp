/*
 * Drives transfers through one libcurl multi handle on a thread owned by the object. Callers on
 * other threads only append to incoming_ or cancelled_ under mutex_ and then wake the multi
 * handle; the loop in threadStart() swaps both lists out, adds and removes easy handles, and
 * reports finished transfers to their connections. The map of running connections is local to that
 * loop, so it needs no lock, and active_ publishes its size to other threads. Destruction sets
 * stopping_, wakes and joins the thread, and only then cleans up the multi handle.
 */
#include "Funtion/Http/M80HttpThread.h"

#include "Funtion/Http/M80HttpConnection.h"
#include "Funtion/Http/M80HttpOperation.h"

#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <map>
#include <pthread.h>

struct M80HttpThread::Multi {
    CURLM* handle = nullptr;
};

std::shared_ptr<M80HttpThread> M80HttpThread::thread() {
    return platform::Shared<M80HttpThread>::get();
}

M80HttpThread::M80HttpThread() : multi_(std::make_unique<Multi>()) {
    static std::once_flag globalInit;
    // libcurl's global set-up has to come before its other calls and is done once per process,
    // however many instances are built.
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_ALL); });
    multi_->handle = curl_multi_init();
    // Started last, because the loop reads the multi handle as soon as it runs.
    thread_ = std::thread([this] { threadStart(); });
}

M80HttpThread::~M80HttpThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (multi_->handle)
        curl_multi_wakeup(multi_->handle);
    thread_.join();
    if (multi_->handle)
        curl_multi_cleanup(multi_->handle);
}

void M80HttpThread::performRequest(std::shared_ptr<M80HttpOperation> operation) {
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(operation));
    }
    if (multi_->handle)
        curl_multi_wakeup(multi_->handle);
}

void M80HttpThread::cancelConnection(const std::shared_ptr<M80HttpConnection>& connection) {
    if (!connection)
        return;
    {
        std::lock_guard lock(mutex_);
        cancelled_.push_back(connection);
    }
    if (multi_->handle)
        curl_multi_wakeup(multi_->handle);
}

size_t M80HttpThread::activeTransferCount() const {
    std::lock_guard lock(mutex_);
    // A request counts from the moment it is queued: with 2 running and 1 queued the sum is 2 + 1,
    // and after the loop takes the queue it is 3 + 0.
    return active_ + incoming_.size();
}

void M80HttpThread::threadStart() {
    // The system keeps thread names to 15 characters.
    ::pthread_setname_np(::pthread_self(), name_.substr(0, 15).c_str());
    CURLM* multi = multi_->handle;
    if (!multi) {
        spdlog::error("http: the transfer thread has no multi handle");
        return;
    }
    std::map<CURL*, std::shared_ptr<M80HttpConnection>> running;
    for (;;) {
        std::vector<std::shared_ptr<M80HttpOperation>> incoming;
        std::vector<std::shared_ptr<M80HttpConnection>> cancelled;
        {
            // The lock covers just the swap and the count, so callers are not held up while
            // requests are built or transfers run.
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            incoming.swap(incoming_);
            cancelled.swap(cancelled_);
            active_ = running.size() + incoming.size();
        }
        for (auto& operation : incoming) {
            if (auto connection = operation->reqeust()) {
                curl_multi_add_handle(multi, connection->easy());
                running.emplace(connection->easy(), std::move(connection));
            }
        }
        // From here on a running connection alone keeps its operation.
        incoming.clear();
        // Handled after the new operations, so a connection added in this same round is already in
        // the map. One that has left the map is still detached.
        for (auto& connection : cancelled) {
            if (auto it = running.find(connection->easy()); it != running.end() && it->second == connection) {
                curl_multi_remove_handle(multi, connection->easy());
                running.erase(it);
            }
            connection->detach();
        }

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            auto it = running.find(message->easy_handle);
            if (it == running.end())
                continue;
            // Taken out of the map first; the local pointer keeps the connection alive until
            // complete() returns.
            auto connection = std::move(it->second);
            running.erase(it);
            // Copied now, since removing the easy handle invalidates the message it came with.
            CURLcode result = message->data.result;
            curl_multi_remove_handle(multi, connection->easy());
            connection->complete(result);
        }
        {
            std::lock_guard lock(mutex_);
            active_ = running.size();
        }
        // Sleeps until a socket is ready, a wakeup arrives or a second has passed. A wakeup sent
        // before the call still ends it at once, so work queued meanwhile does not wait.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, connection] : running) {
        curl_multi_remove_handle(multi, easy);
        connection->detach();
    }
}
