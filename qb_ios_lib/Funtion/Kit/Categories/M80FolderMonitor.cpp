/*
 * Turns inotify events on a folder into calls of a block on the main run loop. start() opens an
 * inotify descriptor, wraps it in an event source and hands it to the shared event queue, whose
 * thread polls the registered descriptors. When entries change, the source's handler posts a task
 * to the main run loop, and that task checks again that the source is still live before it calls
 * the block. stop() only marks the source cancelled and wakes the queue; the descriptor itself is
 * closed later on the event thread.
 */
#include "Funtion/Kit/Categories/M80FolderMonitor.h"

#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Shared by the monitor, which cancels it, and the event queue, which polls it. The flag is atomic
// because it is set and read on different threads without a common lock.
struct M80FolderEventSource {
    int fd = -1;
    std::function<void()> handler; // runs on the event thread
    std::atomic<bool> cancelled{false};
};

// The one event thread shared by all monitors. It owns the descriptors of registered sources and closes
// each when its source is cancelled, so a descriptor is never closed under a poll.
class M80FolderEventQueue {
public:
    static std::shared_ptr<M80FolderEventQueue> shared() { return platform::Shared<M80FolderEventQueue>::get(); }

    M80FolderEventQueue() {
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }

    ~M80FolderEventQueue() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        // After the join no poll is under way, so the remaining descriptors can be closed here,
        // including those the thread had not yet picked up.
        thread_.join();
        for (auto& source : sources_)
            ::close(source->fd);
        for (auto& source : added_)
            ::close(source->fd);
        if (wakeFd_ >= 0)
            ::close(wakeFd_);
    }

    void add(std::shared_ptr<M80FolderEventSource> source) {
        {
            std::lock_guard lock(mutex_);
            added_.push_back(std::move(source));
        }
        wake();
    }

    void cancel(const std::shared_ptr<M80FolderEventSource>& source) {
        source->cancelled = true;
        wake();
    }

private:
    // Adds 1 to the eventfd counter, which makes the poll return. The counter stays readable until
    // read, so a wake that comes just before the poll is not lost.
    void wake() {
        uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    }

    void run() {
        std::vector<pollfd> fds;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
                // New sources join the list before the cancelled ones are swept, so a source
                // cancelled before its first poll gets its descriptor closed too.
                for (auto& source : added_)
                    sources_.push_back(std::move(source));
                added_.clear();
            }
            std::erase_if(sources_, [](const std::shared_ptr<M80FolderEventSource>& source) {
                if (!source->cancelled)
                    return false;
                ::close(source->fd);
                return true;
            });

            // Slot 0 is the wake descriptor, so fds[i] belongs to sources_[i - 1]. The pairing
            // holds for the whole round because sources_ is changed only at the top of the loop.
            fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
            for (auto& source : sources_)
                fds.push_back(pollfd{source->fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                spdlog::error("folder monitor: poll failed ({})", errno);
                return;
            }
            if (fds[0].revents) {
                // One read resets the counter to zero, however many wakes had piled up: three
                // wakes give a count of 3 and a single pass.
                uint64_t count;
                [[maybe_unused]] auto read = ::read(wakeFd_, &count, sizeof count);
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                auto& source = sources_[i - 1];
                bool entriesChanged = false;
                ssize_t length;
                // Reads until nothing is left. The descriptor must be non-blocking, or the last
                // read would stall the thread and with it the other monitors.
                while ((length = ::read(source->fd, buffer, sizeof buffer)) > 0) {
                    for (char* at = buffer; at < buffer + length;) {
                        auto* event = reinterpret_cast<inotify_event*>(at);
                        if (event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
                            entriesChanged = true;
                        // Records vary in length: a 16-byte header, then len bytes of padded name.
                        // With len 16 the next record begins 32 bytes on.
                        at += sizeof(inotify_event) + event->len;
                    }
                }
                // Called once per drain, not per event: a rename inside the folder gives two
                // records but one call when both are read together. The flag is tested again
                // because stop() may have run since the sweep.
                if (entriesChanged && !source->cancelled && source->handler)
                    source->handler();
            }
        }
    }

    std::mutex mutex_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::vector<std::shared_ptr<M80FolderEventSource>> added_;
    std::vector<std::shared_ptr<M80FolderEventSource>> sources_; // event thread only
    std::thread thread_;
};

std::shared_ptr<M80FolderMonitor> M80FolderMonitor::monitor(const std::filesystem::path& url,
                                                            std::function<void()> block) {
    return std::make_shared<M80FolderMonitor>(url, std::move(block));
}

M80FolderMonitor::M80FolderMonitor(std::filesystem::path url, std::function<void()> block)
    : url_(std::move(url)), block_(std::move(block)) {}

M80FolderMonitor::~M80FolderMonitor() {
    stop();
}

int M80FolderMonitor::fileDescriptor() const {
    std::lock_guard lock(mutex_);
    return fileDescriptor_;
}

void M80FolderMonitor::start() {
    std::lock_guard lock(mutex_);
    if (source_)
        return;
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    // IN_ONLYDIR makes this fail for a path that is not a folder.
    if (::inotify_add_watch(fd, url_.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        ::close(fd);
        return;
    }
    auto source = std::make_shared<M80FolderEventSource>();
    source->fd = fd;
    // The source owns the handler, so a strong pointer inside it would be a cycle that keeps the
    // source alive for good.
    std::weak_ptr<M80FolderEventSource> weakSource = source;
    // Copied so that a posted task does not refer to the monitor, which may be gone by the time
    // the task runs.
    auto block = block_;
    source->handler = [weakSource, block] {
        platform::RunLoop::main().post([weakSource, block] {
            auto live = weakSource.lock();
            if (live && !live->cancelled && block)
                block();
        });
    };
    // Kept for fileDescriptor() only; the event queue owns and closes the descriptor once the
    // source is added.
    fileDescriptor_ = fd;
    source_ = source;
    queue_ = M80FolderEventQueue::shared();
    queue_->add(source);
}

void M80FolderMonitor::stop() {
    std::lock_guard lock(mutex_);
    if (!source_)
        return;
    // The source must be cancelled before the pointers are dropped, as the event thread closes the
    // descriptor only when it sees the flag. A later start() builds a fresh source and descriptor.
    queue_->cancel(source_);
    source_.reset();
    queue_.reset();
    fileDescriptor_ = -1;
}
