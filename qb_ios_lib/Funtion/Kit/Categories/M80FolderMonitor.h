#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

class M80FolderEventQueue;
struct M80FolderEventSource;

// Watches one folder for entries added, removed or renamed and runs the block on the main run loop.
class M80FolderMonitor {
public:
    static std::shared_ptr<M80FolderMonitor> monitor(const std::filesystem::path& url, std::function<void()> block);

    M80FolderMonitor(std::filesystem::path url, std::function<void()> block);
    ~M80FolderMonitor();
    M80FolderMonitor(const M80FolderMonitor&) = delete;
    M80FolderMonitor& operator=(const M80FolderMonitor&) = delete;

    // Watches nothing when the folder cannot be opened. Call again only after stop().
    void start();
    // No block runs after stop() has returned.
    void stop();

    int fileDescriptor() const;
    const std::filesystem::path& url() const { return url_; }
    const std::function<void()>& block() const { return block_; }

private:
    mutable std::mutex mutex_;
    int fileDescriptor_ = -1;
    std::shared_ptr<M80FolderEventSource> source_;
    std::shared_ptr<M80FolderEventQueue> queue_;
    std::filesystem::path url_;
    std::function<void()> block_;
};
