#include "DemoRequestGuard.h"
#include "DemoClock.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace demo {

namespace {

// The worker a connection runs on, for the TLS and reply hooks that run on it.
struct CurrentWorker {
    DemoRequestGuard* guard = nullptr;
    size_t slot = 0;
};
thread_local CurrentWorker tlsWorker;

// The longest the watchdog sleeps: a clock moved by hand is looked at this often.
constexpr double kLongestNap = 0.5;

} // namespace

class DemoRequestGuard::Pool final : public httplib::TaskQueue {
public:
    // Workers start as connections need them, up to `workers`: most runs hold a few connections, and each thread
    // costs its start (and, under the sanitizers, much more) whether it serves or not.
    Pool(DemoRequestGuard& guard, size_t workers) : guard_(guard), capacity_(workers) {}

    ~Pool() override { shutdown(); }

    void enqueue(std::function<void()> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // A queued connection no waiting worker will take gets a worker of its own while there are slots.
        if (jobs_.size() > idle_ && threads_.size() < capacity_ && !stopping_) {
            const size_t slot = threads_.size();
            threads_.emplace_back([this, slot] { run(slot); });
        }
        ready_.notify_one();
    }

    // Lets every worker finish what was queued, then joins them.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_)
            if (thread.joinable())
                thread.join();
        threads_.clear();
    }

private:
    void run(size_t slot) {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                --idle_;
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            guard_.began(slot);
            try {
                job();
            } catch (const std::exception& e) {
                spdlog::error("demo service: a connection failed: {}", e.what());
            }
            guard_.ended(slot);
        }
    }

    DemoRequestGuard& guard_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    const size_t capacity_;
    size_t idle_ = 0; // workers waiting for a connection
    bool stopping_ = false;
};

DemoRequestGuard::DemoRequestGuard(size_t workers, double timeLimit, Clock clock)
    : timeLimit_(timeLimit), clock_(std::move(clock)), slots_(std::max<size_t>(1, workers)) {
    if (!clock_)
        clock_ = [] { return demoSteadySeconds({}); };
    thread_ = std::thread([this] { watchdog(); });
}

DemoRequestGuard::~DemoRequestGuard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // The server's workers have ended by now; a descriptor left means a server that outlived its guard.
    for (auto& slot : slots_)
        if (slot.socket >= 0)
            ::close(slot.socket);
}

httplib::TaskQueue* DemoRequestGuard::newTaskQueue() {
    return new Pool(*this, slots_.size());
}

void DemoRequestGuard::watch(SSL_CTX* context) {
    if (context)
        SSL_CTX_set_info_callback(context, &DemoRequestGuard::infoCallback);
}

// Runs on the worker that accepts the connection, before the first byte of the handshake is read.
void DemoRequestGuard::infoCallback(const SSL* ssl, int where, int) {
    if ((where & SSL_CB_HANDSHAKE_START) && tlsWorker.guard)
        tlsWorker.guard->handshakeStarted(tlsWorker.slot, SSL_get_fd(ssl));
}

void DemoRequestGuard::began(size_t slot) {
    tlsWorker = {this, slot};
    std::lock_guard lock(mutex_);
    slots_[slot].busy = true;
}

void DemoRequestGuard::ended(size_t slot) {
    tlsWorker = {};
    std::lock_guard lock(mutex_);
    auto& s = slots_[slot];
    if (s.socket >= 0)
        ::close(s.socket);
    s = Slot{};
}

void DemoRequestGuard::handshakeStarted(size_t slot, int socket) {
    if (socket < 0)
        return;
    {
        std::lock_guard lock(mutex_);
        auto& s = slots_[slot];
        if (s.socket >= 0)
            return; // a renegotiation: the limit already runs
        s.socket = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (s.socket < 0) {
            spdlog::warn("demo service: a connection cannot be watched (no descriptor left); it is served unwatched");
            return;
        }
        s.deadline = clock_() + timeLimit_;
    }
    changed_.notify_all();
}

void DemoRequestGuard::replied() {
    if (tlsWorker.guard != this)
        return;
    std::lock_guard lock(mutex_);
    auto& s = slots_[tlsWorker.slot];
    if (s.socket >= 0 && !s.shut)
        s.deadline = clock_() + timeLimit_;
}

size_t DemoRequestGuard::shutLateConnections() {
    size_t shut = 0;
    {
        std::lock_guard lock(mutex_);
        const double now = clock_();
        for (auto& s : slots_) {
            if (s.socket < 0 || s.shut || s.deadline > now)
                continue;
            // The worker's wait for the rest wakes to a closed connection and lets it go.
            ::shutdown(s.socket, SHUT_RDWR);
            s.shut = true;
            ++shut;
        }
        shutCount_ += shut;
    }
    if (shut > 0)
        spdlog::warn("demo service: {} connection(s) closed: a request did not arrive whole within {} s", shut,
                     timeLimit_);
    return shut;
}

void DemoRequestGuard::endConnections() {
    std::lock_guard lock(mutex_);
    for (auto& s : slots_)
        if (s.socket >= 0 && !s.shut)
            ::shutdown(s.socket, SHUT_RD);
}

size_t DemoRequestGuard::connectionsServed() const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy; }));
}

size_t DemoRequestGuard::connectionsShut() const {
    std::lock_guard lock(mutex_);
    return shutCount_;
}

void DemoRequestGuard::watchdog() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        double nap = kLongestNap;
        const double now = clock_();
        for (const auto& s : slots_)
            if (s.socket >= 0 && !s.shut)
                nap = std::min(nap, std::max(0.0, s.deadline - now));
        changed_.wait_for(lock, std::chrono::duration<double>(nap));
        if (stopping_)
            break;
        lock.unlock();
        shutLateConnections();
        lock.lock();
    }
}

std::optional<int> DemoRequestGuard::bodyRefusal(const httplib::Request& request, size_t maxBytes) {
    if (request.has_header("Transfer-Encoding") || request.has_header("Content-Encoding"))
        return 411;
    if (!request.has_header("Content-Length")) {
        const bool bodied = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
        return bodied ? std::optional<int>(411) : std::nullopt;
    }
    const std::string length = request.get_header_value("Content-Length");
    uint64_t bytes = 0;
    auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
    if (error == std::errc::result_out_of_range)
        return 413;
    if (error != std::errc() || end != length.data() + length.size() ||
        request.get_header_value_count("Content-Length") > 1)
        return 400;
    return bytes > maxBytes ? std::optional<int>(413) : std::nullopt;
}

} // namespace demo
