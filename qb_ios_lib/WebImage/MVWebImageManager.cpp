/*
 * Loads web images by trying memory, then disk, then the network, and gives the result to everyone
 * waiting for that address. A load joins or creates the entry for its address in fetches_, and
 * that entry travels through lookUpDisk, download and decode until finish removes it. Slow steps
 * hold only weak references and come back to the main loop, where isCurrent decides whether their
 * result still matters. The maps have no lock, so they may be touched on the main loop only.
 */
#include "WebImage/MVWebImageManager.h"

#include "platform/Dispatch.h"
#include "platform/MainLoopChecker.h"
#include "platform/Md5.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/net/HttpClient.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

// The manager is held weakly, so an operation kept after the manager is gone cancels nothing.
// After finish has run, cancelWaiter finds no entry for this waiter's fetch.
void MVWebImageOperation::cancel() {
    if (cancelled_)
        return;
    cancelled_ = true;
    if (auto manager = manager_.lock())
        manager->cancelWaiter(url_, waiter_);
}

std::shared_ptr<MVWebImageManager> MVWebImageManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVWebImageManager>::get();
}

// The disk cache may be null. Every disk path tests for that, and loads then go from memory
// straight to the network.
MVWebImageManager::MVWebImageManager(const std::string& cacheName)
    : memoryCache_(WZMemoryCache::create()), diskCache_(WZDiskCache::create(cacheName)) {
    memoryCache_->setCostLimit(kMemoryCostLimit);
    if (diskCache_) {
        diskCache_->setByteLimit(kMaxDiskBytes);
        diskCache_->setAgeLimit(kMaxCacheAge);
    }
}

// Replies that still arrive find their weak manager reference expired and do nothing.
MVWebImageManager::~MVWebImageManager() {
    for (auto& [url, fetch] : fetches_)
        if (fetch->task)
            fetch->task->cancel();
}

bool MVWebImageManager::isWebAddress(std::string_view url) {
    MV_CHECK_MAIN_LOOP();
    auto hasPrefix = [&](std::string_view prefix) {
        return url.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return hasPrefix("http://") || hasPrefix("https://");
}

// A hash gives 32 hex digits however long the address is and whatever characters it holds.
std::string MVWebImageManager::cacheKeyForURL(const std::string& url) {
    return platform::md5Hex(url);
}

std::optional<ui::ImageRef> MVWebImageManager::decodeImageData(std::string_view bytes, MVWebImageError& error) {
    auto size = ui::Image::pixelSizeOfData(bytes);
    if (!size) {
        error = MVWebImageError::NotAnImage;
        return std::nullopt;
    }
    // The size is read before any bitmap is made. 4096 x 4096 gives 16777216 pixels and is just
    // accepted; 8192 x 2049 gives 16785408 and is refused.
    if (size->width * size->height > static_cast<double>(kMaxPixels)) {
        error = MVWebImageError::TooManyPixels;
        return std::nullopt;
    }
    auto image = ui::Image::decode(bytes);
    if (!image) {
        error = MVWebImageError::NotAnImage;
        return std::nullopt;
    }
    return image;
}

ui::ImageRef MVWebImageManager::imageFromMemoryCacheForURL(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    auto object = memoryCache_->objectForKey(url);
    // The pointer form of any_cast yields null for an empty or differently typed object, where the
    // reference form would throw.
    if (auto* image = std::any_cast<ui::ImageRef>(&object))
        return *image;
    return nullptr;
}

std::shared_ptr<MVWebImageOperation> MVWebImageManager::loadImageWithURL(const std::string& url, unsigned options,
                                                                         Completion completion) {
    MV_CHECK_MAIN_LOOP();
    // This moves the completion out, so it can be used once and the caller must return straight
    // after it.
    auto report = [&](std::optional<MVWebImageError> error) {
        platform::RunLoop::main().post([completion = std::move(completion), error] {
            if (completion)
                completion(nullptr, error);
        });
        return nullptr;
    };
    if (!isWebAddress(url))
        return report(MVWebImageError::BadAddress);
    // Memory is asked before the failure list, so an image that is already here is delivered even
    // if its address failed earlier.
    if (auto image = imageFromMemoryCacheForURL(url)) {
        if (completion)
            completion(image, std::nullopt);
        return nullptr;
    }
    if (!(options & MVWebImageRetryFailed) && failedURLs_.contains(url))
        return report(MVWebImageError::FailedBefore);

    const uint64_t waiter = nextWaiter_++;
    // A new key gives a null slot, which marks the first load of this address. Two loads in a row
    // become waiters 1 and 2 of one Fetch, and only the first starts a lookup.
    auto& fetch = fetches_[url];
    const bool started = fetch != nullptr;
    if (!started) {
        fetch = std::make_shared<Fetch>();
        fetch->url = url;
    }
    fetch->waiters.emplace_back(waiter, std::move(completion));
    auto operation = std::make_shared<MVWebImageOperation>(weak_from_this(), url, waiter);
    if (!started)
        lookUpDisk(fetch);
    return operation;
}

ui::ImageRef MVWebImageManager::cachedImage(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    if (auto image = imageFromMemoryCacheForURL(url))
        return image;
    if (!isWebAddress(url) || !diskCache_)
        return nullptr;
    auto bytes = diskCache_->rawForKey(cacheKeyForURL(url));
    if (!bytes)
        return nullptr;
    MVWebImageError error{};
    auto image = decodeImageData(*bytes, error);
    // The damaged file stays on disk here; a later loadImageWithURL removes it when its own decode
    // fails.
    if (!image) {
        spdlog::warn("a cached image could not be decoded");
        return nullptr;
    }
    remember(url, *image);
    return *image;
}

void MVWebImageManager::cachedImageForURL(const std::string& url, std::function<void(const ui::ImageRef&)> completion) {
    MV_CHECK_MAIN_LOOP();
    if (!completion)
        return;
    if (auto image = imageFromMemoryCacheForURL(url)) {
        // Posted even on a memory hit, so this completion never runs inside the call, unlike that
        // of loadImageWithURL.
        platform::RunLoop::main().post([completion = std::move(completion), image] { completion(image); });
        return;
    }
    if (!isWebAddress(url) || !diskCache_) {
        platform::RunLoop::main().post([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    std::weak_ptr<MVWebImageManager> weak = weak_from_this();
    diskCache_->rawForKey(cacheKeyForURL(url),
                          [weak, url, completion = std::move(completion)](const WZDiskCache::Ref&, const std::string&,
                                                                          const std::optional<std::string>& bytes,
                                                                          const WZDiskCache::FileURL&) {
                              ui::ImageRef image;
                              MVWebImageError error{};
                              if (bytes)
                                  image = decodeImageData(*bytes, error).value_or(nullptr);
                              // The memory cache is filled from the main loop. The completion runs
                              // even when the manager is gone; the image is then just not
                              // remembered.
                              platform::RunLoop::main().post([weak, url, image, completion] {
                                  if (auto self = weak.lock(); self && image)
                                      self->remember(url, image);
                                  completion(image);
                              });
                          });
}

void MVWebImageManager::clearMemory() {
    MV_CHECK_MAIN_LOOP();
    memoryCache_->removeAllObjects();
}

void MVWebImageManager::cleanDisk() {
    MV_CHECK_MAIN_LOOP();
    if (diskCache_)
        diskCache_->trimToDate(platform::RunLoop::main().now() - kMaxCacheAge, [](const WZDiskCache::Ref&) {});
}

void MVWebImageManager::cancelWaiter(const std::string& url, uint64_t waiter) {
    auto it = fetches_.find(url);
    if (it == fetches_.end())
        return;
    // This reference keeps the fetch alive after its map entry is erased, since its task is still
    // needed below.
    auto fetch = it->second;
    std::erase_if(fetch->waiters, [waiter](const auto& entry) { return entry.first == waiter; });
    if (!fetch->waiters.empty())
        return;
    // Nobody waits any more: the transfer stops, and a lookup or decode still running finds its fetch gone.
    fetches_.erase(it);
    if (fetch->task)
        fetch->task->cancel();
}

// Comparing the pointer as well as the address matters: after a cancel and a new load, the same
// address maps to a different Fetch, and results of the old one must not reach it.
bool MVWebImageManager::isCurrent(const FetchRef& fetch) const {
    auto it = fetches_.find(fetch->url);
    return it != fetches_.end() && it->second == fetch;
}

void MVWebImageManager::lookUpDisk(const FetchRef& fetch) {
    if (!diskCache_) {
        download(fetch);
        return;
    }
    std::weak_ptr<MVWebImageManager> weak = weak_from_this();
    std::weak_ptr<Fetch> weakFetch = fetch;
    diskCache_->rawForKey(cacheKeyForURL(fetch->url),
                          [weak, weakFetch](const WZDiskCache::Ref&, const std::string&,
                                            const std::optional<std::string>& bytes, const WZDiskCache::FileURL&) {
                              platform::RunLoop::main().post([weak, weakFetch, bytes] {
                                  auto self = weak.lock();
                                  auto fetch = weakFetch.lock();
                                  if (!self || !fetch || !self->isCurrent(fetch))
                                      return;
                                  if (bytes)
                                      self->decode(fetch, *bytes, false);
                                  else
                                      self->download(fetch);
                              });
                          });
}

void MVWebImageManager::download(const FetchRef& fetch) {
    std::weak_ptr<MVWebImageManager> weak = weak_from_this();
    std::weak_ptr<Fetch> weakFetch = fetch;
    fetch->task = platform::HttpClient::shared()->send(
        platform::HttpRequest::get(fetch->url), [weak, weakFetch](const platform::HttpResponse& response) {
            auto self = weak.lock();
            auto fetch = weakFetch.lock();
            if (!self || !fetch || !self->isCurrent(fetch))
                return;
            // The transfer is over, so a cancel during the decode has no task left to stop.
            fetch->task.reset();
            if (response.error) {
                self->finish(fetch, nullptr, MVWebImageError::Transport);
                return;
            }
            // Unlike a transport error, a status such as 404 puts the address on the failure list
            // in finish.
            if (response.status < 200 || response.status >= 300) {
                self->finish(fetch, nullptr, MVWebImageError::HttpStatus);
                return;
            }
            self->decode(fetch, response.body, true);
        });
}

// The bytes are moved to the worker and back again, because the disk cache stores them as
// received, not the decoded image.
void MVWebImageManager::decode(const FetchRef& fetch, std::string bytes, bool fromNetwork) {
    std::weak_ptr<MVWebImageManager> weak = weak_from_this();
    std::weak_ptr<Fetch> weakFetch = fetch;
    platform::DispatchQueue::global()->async([weak, weakFetch, bytes = std::move(bytes), fromNetwork]() mutable {
        MVWebImageError error{};
        auto image = decodeImageData(bytes, error).value_or(nullptr);
        platform::RunLoop::main().post(
            [weak, weakFetch, image, error, fromNetwork, bytes = std::move(bytes)]() mutable {
                auto self = weak.lock();
                auto fetch = weakFetch.lock();
                if (!self || !fetch || !self->isCurrent(fetch))
                    return;
                if (!image) {
                    if (!fromNetwork) {
                        // A damaged cache file: drop it and fetch afresh.
                        if (self->diskCache_)
                            self->diskCache_->removeObjectForKey(cacheKeyForURL(fetch->url), {});
                        // This cannot loop: the next decode has fromNetwork set, so a second
                        // failure ends in finish.
                        self->download(fetch);
                        return;
                    }
                    self->finish(fetch, nullptr, error);
                    return;
                }
                // Only bytes that decoded are stored, and those that came from disk are not
                // written again.
                if (fromNetwork && self->diskCache_)
                    self->diskCache_->setRaw(std::move(bytes), cacheKeyForURL(fetch->url), {});
                self->finish(fetch, image, std::nullopt);
            });
    });
}

void MVWebImageManager::remember(const std::string& url, const ui::ImageRef& image) {
    // Four bytes per pixel, widened before multiplying. 1000 x 500 costs 2000000; the largest
    // accepted bitmap, 4096 x 4096, costs 67108864, exactly the memory limit.
    const uint64_t cost = static_cast<uint64_t>(image->pixelWidth()) * static_cast<uint64_t>(image->pixelHeight()) * 4;
    memoryCache_->setObject(image, url, cost);
}

// The caller must pass a FetchRef of its own, not the one inside fetches_, because the erase
// destroys that one while fetch is still used.
void MVWebImageManager::finish(const FetchRef& fetch, const ui::ImageRef& image, std::optional<MVWebImageError> error) {
    fetches_.erase(fetch->url);
    if (image) {
        remember(fetch->url, image);
        failedURLs_.erase(fetch->url);
    } else if (error && *error != MVWebImageError::Transport) {
        // Transport failures may pass; a wrong reply is not asked for again unless the caller insists.
        failedURLs_.insert(fetch->url);
    }
    if (error)
        spdlog::info("web image failed: {}", static_cast<int>(*error));
    // By now the entry is gone and the waiters are local, so a completion may load or cancel the
    // same address without disturbing this loop. After a success, such a load can be served from
    // memory.
    auto waiters = std::move(fetch->waiters);
    for (auto& [id, completion] : waiters)
        if (completion)
            completion(image, error);
}
