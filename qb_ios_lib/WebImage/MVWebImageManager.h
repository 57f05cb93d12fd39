#pragma once

#include "Funtion/Cache/WZDiskCache.h"
#include "Funtion/Cache/WZMemoryCache.h"
#include "ui/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {
class HttpTask;
}

enum MVWebImageOptions : unsigned {
    MVWebImageOptionNone = 0,
    // Accepted for the callers that ask for it; transfers here have no priorities.
    MVWebImageLowPriority = 1 << 0,
    // Fetch an address again even though it failed before.
    MVWebImageRetryFailed = 1 << 1,
};

enum class MVWebImageError {
    BadAddress, // not an http or https address: nothing is requested
    Transport,  // no reply, a refused redirect, a reply over the client's size cap
    HttpStatus, // a reply outside 2xx
    NotAnImage, // neither PNG nor JPEG, or cut short
    TooManyPixels,
    FailedBefore, // failed earlier and MVWebImageRetryFailed was not given
};

class MVWebImageManager;

// One caller's interest in a load; cancelling it drops that caller only, and the transfer stops when no
// caller is left.
class MVWebImageOperation {
public:
    MVWebImageOperation(std::weak_ptr<MVWebImageManager> manager, std::string url, uint64_t waiter)
        : manager_(std::move(manager)), url_(std::move(url)), waiter_(waiter) {}
    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    std::weak_ptr<MVWebImageManager> manager_;
    std::string url_;
    uint64_t waiter_;
    bool cancelled_ = false;
};

// Images by web address: a memory cache of decoded images in front of a disk cache of the fetched bytes, and
// the HTTP client behind both. Concurrent loads of one address share one lookup and one transfer. Decoding
// runs off the main loop; completions run on the main loop. Main run loop only.
class MVWebImageManager : public std::enable_shared_from_this<MVWebImageManager> {
public:
    static constexpr double kMaxCacheAge = 604800;            // 7 days
    static constexpr uint64_t kMaxDiskBytes = 104857600;      // 100 MiB
    static constexpr uint64_t kMemoryCostLimit = 64ULL << 20; // decoded bytes
    // A small reply may claim a huge bitmap; anything larger is refused before it is decoded.
    static constexpr int64_t kMaxPixels = 4096LL * 4096LL;

    using Completion = std::function<void(const ui::ImageRef& image, std::optional<MVWebImageError> error)>;

    static std::shared_ptr<MVWebImageManager> sharedManager();
    // Disk cache of that name in the caches directory.
    explicit MVWebImageManager(const std::string& cacheName = "MVWebImageCache");
    ~MVWebImageManager();
    MVWebImageManager(const MVWebImageManager&) = delete;
    MVWebImageManager& operator=(const MVWebImageManager&) = delete;

    // A memory hit completes before this returns and gives no operation; every other outcome completes later
    // on the main loop, unless the operation is cancelled first.
    std::shared_ptr<MVWebImageOperation> loadImageWithURL(const std::string& url, unsigned options,
                                                          Completion completion);

    ui::ImageRef imageFromMemoryCacheForURL(const std::string& url);
    // Memory, then disk; never the network. The completion runs on the main loop, with none on a miss.
    void cachedImageForURL(const std::string& url, std::function<void(const ui::ImageRef&)> completion);
    // The same at once, for a screen that shows an image only when it is already here: none on a miss, for an
    // address that is not a web address, or for a cached file that does not decode. A disk hit is kept in memory.
    // Main run loop only (it waits for the disk cache's queue).
    ui::ImageRef cachedImage(const std::string& url);

    void clearMemory();
    // Removes what is older than the age limit.
    void cleanDisk();

    static bool isWebAddress(std::string_view url);
    // The disk cache's key: a plain file name made from the address; any thread.
    static std::string cacheKeyForURL(const std::string& url);
    // PNG or JPEG bytes to an image, refusing bitmaps over kMaxPixels; any thread.
    static std::optional<ui::ImageRef> decodeImageData(std::string_view bytes, MVWebImageError& error);

    // Addresses with a lookup or transfer under way.
    size_t loadsInFlight() const { return fetches_.size(); }
    const WZMemoryCache::Ref& memoryCache() const { return memoryCache_; }
    const WZDiskCache::Ref& diskCache() const { return diskCache_; }

private:
    friend class MVWebImageOperation;
    struct Fetch {
        std::string url;
        std::vector<std::pair<uint64_t, Completion>> waiters;
        std::shared_ptr<platform::HttpTask> task;
    };
    using FetchRef = std::shared_ptr<Fetch>;

    void cancelWaiter(const std::string& url, uint64_t waiter);
    bool isCurrent(const FetchRef& fetch) const;
    void lookUpDisk(const FetchRef& fetch);
    void download(const FetchRef& fetch);
    // Decodes off the main loop, then finishes on it.
    void decode(const FetchRef& fetch, std::string bytes, bool fromNetwork);
    void finish(const FetchRef& fetch, const ui::ImageRef& image, std::optional<MVWebImageError> error);
    void remember(const std::string& url, const ui::ImageRef& image);

    WZMemoryCache::Ref memoryCache_;
    WZDiskCache::Ref diskCache_;
    std::unordered_map<std::string, FetchRef> fetches_;
    std::unordered_set<std::string> failedURLs_;
    uint64_t nextWaiter_ = 1;
};
