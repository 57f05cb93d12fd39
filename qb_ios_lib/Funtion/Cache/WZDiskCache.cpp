/*
 * Keeps one file per key in a folder per cache, with records of each file's last use and allocated
 * size, so that trims need not scan the folder. Records are changed on one serial queue shared by
 * the disk caches: asynchronous forms enqueue their work there, synchronous forms run it there and
 * are refused when already on it. create queues the folder scan first, so later operations find
 * the records filled. Writes go through a temporary folder and a rename; trims and removals move
 * files to a trash folder, which a second queue empties.
 */
#include "Funtion/Cache/WZDiskCache.h"

#include "platform/Files.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Seconds on the same scale as the files' modification dates, because trims compare the two.
double currentDate() {
    return platform::RunLoop::main().now();
}

// Also the name of the trash folder and the start of each cache folder's name. With a changed
// text, create would look in new folders and miss the files already stored.
const std::string& diskLabel() {
    static const std::string label = std::string(WZCacheLabelPrefix) + "WZDiskCache";
    return label;
}

// Hidden, so the scan passes it over; refused as a key, so no key names it.
const std::string& temporaryFolderName() {
    static const std::string name = "." + diskLabel() + ".tmp";
    return name;
}

std::mutex& taskManagerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<WZBackgroundTaskManager>& taskManagerSlot() {
    static std::shared_ptr<WZBackgroundTaskManager> manager;
    return manager;
}

// Keeps a background task open while queued work holds it; the last holder ends it, also when the work was
// dropped because its cache had gone. No manager, no task.
class BackgroundTask {
public:
    static std::shared_ptr<BackgroundTask> begin() {
        std::shared_ptr<WZBackgroundTaskManager> manager;
        {
            // The manager is copied under the lock but called outside it, so a manager that
            // installs another one from its own call does not lock the mutex twice.
            std::lock_guard lock(taskManagerMutex());
            manager = taskManagerSlot();
        }
        if (!manager)
            return nullptr;
        const uint64_t identifier = manager->beginBackgroundTask();
        return std::make_shared<BackgroundTask>(std::move(manager), identifier);
    }
    BackgroundTask(std::shared_ptr<WZBackgroundTaskManager> manager, uint64_t identifier)
        : manager_(std::move(manager)), identifier_(identifier) {}
    ~BackgroundTask() { manager_->endBackgroundTask(identifier_); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

private:
    // The manager that began the task, kept so that the same one ends it even if another has been
    // installed meanwhile.
    std::shared_ptr<WZBackgroundTaskManager> manager_;
    uint64_t identifier_;
};

std::string errnoText(const fs::path& path) {
    return path.string() + ": " + std::strerror(errno);
}

std::optional<struct stat> statFile(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

// Example: 100 seconds and 500000000 nanoseconds give 100.5. A double cannot hold every nanosecond
// of a present-day date, so different file times may come out equal; the use counter in the
// records then decides the order.
double modificationDate(const struct stat& info) {
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// What the file takes on disk, not its length.
uint64_t allocatedSize(const struct stat& info) {
    // st_blocks counts units of 512 bytes whatever the file system's own block size. A one-byte
    // file that occupies a 4096-byte block has 8 units and counts as 8 * 512 = 4096.
    return static_cast<uint64_t>(info.st_blocks) * 512u;
}

// 32 hex digits from two 64-bit random numbers, so files of the same name from different caches or
// removals do not meet in the trash. The lock is there because the generator changes its state on
// each call.
std::string uniqueName() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[40];
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return text;
}

} // namespace

// MARK: - creation

WZDiskCache::WZDiskCache(Passkey, std::string name, fs::path cacheURL)
    : name_(std::move(name)), cacheURL_(std::move(cacheURL)), temporaryURL_(cacheURL_ / temporaryFolderName()) {}

WZDiskCache::~WZDiskCache() = default;

WZDiskCache::Ref WZDiskCache::create(const std::string& name) {
    return create(name, platform::Sandbox::caches());
}

WZDiskCache::Ref WZDiskCache::create(const std::string& name, const fs::path& rootPath) {
    if (name.empty())
        return nullptr;
    // The scan is queued from here and not from the constructor, because enqueue needs
    // weak_from_this, which is empty until a shared_ptr owns the object. Records belong to the
    // object, not the folder: a second object with the same name and root would not learn of this
    // one's writes.
    auto cache = std::make_shared<WZDiskCache>(Passkey{}, name, rootPath / (diskLabel() + "." + name));
    // Everything queued later sees the scanned records.
    cache->enqueue([](const Ref& self) {
        self->createCacheDirectory();
        self->initializeDiskProperties();
    });
    return cache;
}

WZDiskCache::Ref WZDiskCache::sharedCache() {
    return platform::Shared<WZDiskCache>::get([] { return create("WZDiskCacheShared"); });
}

std::string WZDiskCache::description() const {
    return diskLabel() + "." + name_ + "." + wzcache_detail::addressText(this);
}

// The key is used as a single path component. A slash or ".." would lead out of the cache folder,
// an empty key or "." would name the folder itself, and a zero byte would cut the path short in
// the system calls.
bool WZDiskCache::isValidKey(std::string_view key) {
    return !key.empty() && key != "." && key != ".." && key != temporaryFolderName() &&
           key.find('/') == std::string_view::npos && key.find('\0') == std::string_view::npos;
}

// MARK: - class-level state

const platform::DispatchQueueRef& WZDiskCache::sharedQueue() {
    // One queue for the whole process: work of two disk caches never overlaps, and a long trim in
    // one delays the other.
    static const auto queue = platform::DispatchQueue::serial(diskLabel());
    return queue;
}

const platform::DispatchQueueRef& WZDiskCache::sharedTrashQueue() {
    static const auto queue = platform::DispatchQueue::serial(diskLabel() + ".trash");
    return queue;
}

fs::path WZDiskCache::sharedTrashURL() {
    // Looked up on every use: the sandbox root is fixed per process in the app but changes between tests.
    auto url = platform::Sandbox::tmp() / diskLabel();
    std::error_code ec;
    if (!fs::is_directory(url, ec)) {
        fs::create_directories(url, ec);
        if (ec)
            WZ_CACHE_ERROR(url.string() + ": " + ec.message());
    }
    return url;
}

void WZDiskCache::setBackgroundTaskManager(std::shared_ptr<WZBackgroundTaskManager> manager) {
    std::lock_guard lock(taskManagerMutex());
    taskManagerSlot() = std::move(manager);
}

// A rename takes the file out of the cache at once, whatever its size, and leaves the slow
// deletion to emptyTrash. It works only within one file system; if it fails, the item stays where
// it was and false tells the caller to keep its records. symlink_status is used so that a link
// whose target is gone still counts as present.
bool WZDiskCache::moveItemAtURLToTrash(const fs::path& url) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(url, ec)))
        return false;
    fs::rename(url, sharedTrashURL() / uniqueName(), ec);
    if (ec) {
        WZ_CACHE_ERROR(url.string() + ": " + ec.message());
        return false;
    }
    return true;
}

void WZDiskCache::emptyTrash() {
    auto task = BackgroundTask::begin();
    auto trash = sharedTrashURL();
    // The closure holds task, so the background task stays open until the deletions are over, not
    // just until this function returns.
    sharedTrashQueue()->async([task, trash] {
        std::error_code ec;
        std::vector<fs::path> items;
        // The paths are collected before anything is deleted, because whether a directory iterator
        // notices removals made during the walk is unspecified.
        for (fs::directory_iterator it(trash, ec), end; !ec && it != end; it.increment(ec))
            items.push_back(it->path());
        if (ec)
            WZ_CACHE_ERROR(trash.string() + ": " + ec.message());
        for (const auto& item : items) {
            std::error_code removeError;
            fs::remove_all(item, removeError);
            if (removeError)
                WZ_CACHE_ERROR(item.string() + ": " + removeError.message());
        }
    });
}

// MARK: - queue helpers

void WZDiskCache::enqueue(std::function<void(const Ref&)> work) {
    sharedQueue()->async(
        platform::weakCall(weak_from_this(), [work = std::move(work)](const Ref& self) { work(self); }));
}

// The closure owns the background task, so it spans the wait in the queue, the work and the block.
// block runs on the disk queue, where the synchronous forms are refused.
void WZDiskCache::enqueueMaintenance(std::function<void(const Ref&)> work, CacheBlock block) {
    auto task = BackgroundTask::begin();
    enqueue([task, work = std::move(work), block = std::move(block)](const Ref& self) {
        work(self);
        if (block)
            block(self);
    });
}

// The caller must have passed refuseSynchronousCall first, since a sync call from the serial queue
// to itself would never return. sync also waits for work queued earlier, so a read made just after
// an asynchronous write sees that write. The cache must be owned by a shared_ptr, or
// shared_from_this throws.
template <class F> void WZDiskCache::runNow(F&& work) {
    const Ref self = shared_from_this();
    sharedQueue()->sync([&] { work(self); });
}

// Setters are queued, so a getter called afterwards from the same thread waits behind them and
// returns the new value. On the disk queue itself it returns the present value, without changes
// still queued.
template <class T> T WZDiskCache::readValue(const T& field) const {
    if (sharedQueue()->isCurrent())
        return field; // already inside disk work; a sync call here would never return
    T value{};
    sharedQueue()->sync([&] { value = field; });
    return value;
}

// The queue is shared, so a synchronous call on one cache is refused inside a block of any other
// disk cache as well.
bool WZDiskCache::refuseSynchronousCall(const char* operation) {
    if (!sharedQueue()->isCurrent())
        return false;
    spdlog::error("{}: synchronous {} on the disk queue refused", diskLabel(), operation);
    return true;
}

// MARK: - asynchronous operations

void WZDiskCache::objectForKey(const std::string& key, ObjectBlock block) {
    if (!isValidKey(key) || !block)
        return;
    // Taken when the caller asks, not when the work runs, so time spent waiting in the queue does
    // not make the file look more recently used.
    const double now = currentDate();
    enqueue([key, now, block = std::move(block)](const Ref& self) {
        auto object = self->loadObject(key, now);
        // The URL says where the file belongs, not that it is there: on a miss block gets an empty
        // object together with a URL.
        block(self, key, object, self->encodedFileURLForKey(key));
    });
}

void WZDiskCache::rawForKey(const std::string& key, RawBlock block) {
    if (!isValidKey(key) || !block)
        return;
    const double now = currentDate();
    enqueue([key, now, block = std::move(block)](const Ref& self) {
        auto bytes = self->loadRaw(key, now);
        block(self, key, bytes, self->encodedFileURLForKey(key));
    });
}

// Sets the file's date to the time of the call and reports its URL, or nothing when the file is
// missing; the object passed to block is empty in both cases. The two-level cache calls it with an
// empty lambda after a memory hit, just for the new date.
void WZDiskCache::fileURLForKey(const std::string& key, ObjectBlock block) {
    if (!isValidKey(key) || !block)
        return;
    const double now = currentDate();
    enqueue([key, now, block = std::move(block)](const Ref& self) {
        auto found = self->touchFile(key, now);
        block(self, key, std::any(), found);
    });
}

void WZDiskCache::setObject(std::any object, const std::string& key, ObjectBlock block) {
    if (!isValidKey(key) || !object.has_value())
        return;
    const double now = currentDate();
    // Begun before the work is queued, so that the wait in the queue is covered too.
    auto task = BackgroundTask::begin();
    enqueue([key, now, task, object = std::move(object), block = std::move(block)](const Ref& self) {
        auto reported = self->storeObject(self, key, object, now);
        if (block)
            block(self, key, object, reported);
    });
}

void WZDiskCache::setRaw(std::string bytes, const std::string& key, RawBlock block) {
    if (!isValidKey(key))
        return;
    const double now = currentDate();
    auto task = BackgroundTask::begin();
    enqueue([key, now, task, bytes = std::move(bytes), block = std::move(block)](const Ref& self) {
        auto reported = self->storeRaw(self, key, bytes, now);
        if (block)
            block(self, key, bytes, reported);
    });
}

void WZDiskCache::removeObjectForKey(const std::string& key, ObjectBlock block) {
    if (!isValidKey(key))
        return;
    auto task = BackgroundTask::begin();
    enqueue([key, task, block = std::move(block)](const Ref& self) {
        // The result is not used: block runs whether or not there was a file to remove.
        self->removeFileAndExecuteBlocksForKey(self, key);
        if (block)
            block(self, key, std::any(), self->encodedFileURLForKey(key));
    });
}

void WZDiskCache::trimToSize(uint64_t byteCount, CacheBlock block) {
    // A limit of zero clears the folder in one move instead of file by file. The hooks for
    // removing everything run then, not those for single objects.
    if (byteCount == 0) {
        removeAllObjects(std::move(block));
        return;
    }
    enqueueMaintenance([byteCount](const Ref& self) { self->trimDiskToSize(self, byteCount); }, std::move(block));
}

void WZDiskCache::trimToSizeByDate(uint64_t byteCount, CacheBlock block) {
    if (byteCount == 0) {
        removeAllObjects(std::move(block));
        return;
    }
    enqueueMaintenance([byteCount](const Ref& self) { self->trimDiskToSizeByDate(self, byteCount); }, std::move(block));
}

void WZDiskCache::trimToDate(double date, CacheBlock block) {
    if (date <= WZDistantPast) {
        removeAllObjects(std::move(block));
        return;
    }
    enqueueMaintenance([date](const Ref& self) { self->trimDiskToDate(self, date); }, std::move(block));
}

void WZDiskCache::removeAllObjects(CacheBlock block) {
    enqueueMaintenance([](const Ref& self) { self->removeAll(self); }, std::move(block));
}

void WZDiskCache::enumerateObjectsWithBlock(ObjectBlock block, CacheBlock completionBlock) {
    if (!block)
        return;
    // The block runs on the disk queue once for each record, oldest use first, so it has to use
    // the asynchronous forms if it calls a disk cache.
    enqueueMaintenance([block = std::move(block)](const Ref& self) { self->walk(self, block); },
                       std::move(completionBlock));
}

// MARK: - synchronous operations
// They run the work of their asynchronous twin on the caller's thread, in its place on the shared queue.

std::any WZDiskCache::objectForKey(const std::string& key) {
    if (!isValidKey(key) || refuseSynchronousCall("objectForKey"))
        return {};
    const double now = currentDate();
    std::any result;
    runNow([&](const Ref&) { result = loadObject(key, now); });
    return result;
}

std::optional<std::string> WZDiskCache::rawForKey(const std::string& key) {
    if (!isValidKey(key) || refuseSynchronousCall("rawForKey"))
        return std::nullopt;
    const double now = currentDate();
    std::optional<std::string> result;
    runNow([&](const Ref&) { result = loadRaw(key, now); });
    return result;
}

WZDiskCache::FileURL WZDiskCache::fileURLForKey(const std::string& key) {
    if (!isValidKey(key) || refuseSynchronousCall("fileURLForKey"))
        return std::nullopt;
    const double now = currentDate();
    FileURL result;
    runNow([&](const Ref&) { result = touchFile(key, now); });
    return result;
}

void WZDiskCache::setObject(std::any object, const std::string& key) {
    if (!isValidKey(key) || !object.has_value() || refuseSynchronousCall("setObject"))
        return;
    const double now = currentDate();
    auto task = BackgroundTask::begin();
    // The lambda may refer to the parameters and locals because runNow returns only after it has
    // finished; task lives just as long.
    runNow([&](const Ref& self) { storeObject(self, key, object, now); });
}

void WZDiskCache::setRaw(std::string bytes, const std::string& key) {
    if (!isValidKey(key) || refuseSynchronousCall("setRaw"))
        return;
    const double now = currentDate();
    auto task = BackgroundTask::begin();
    runNow([&](const Ref& self) { storeRaw(self, key, bytes, now); });
}

void WZDiskCache::removeObjectForKey(const std::string& key) {
    if (!isValidKey(key) || refuseSynchronousCall("removeObjectForKey"))
        return;
    auto task = BackgroundTask::begin();
    runNow([&](const Ref& self) { removeFileAndExecuteBlocksForKey(self, key); });
}

void WZDiskCache::trimToSize(uint64_t byteCount) {
    if (byteCount == 0) {
        removeAllObjects();
        return;
    }
    if (refuseSynchronousCall("trimToSize"))
        return;
    auto task = BackgroundTask::begin();
    runNow([&](const Ref& self) { trimDiskToSize(self, byteCount); });
}

void WZDiskCache::trimToSizeByDate(uint64_t byteCount) {
    if (byteCount == 0) {
        removeAllObjects();
        return;
    }
    if (refuseSynchronousCall("trimToSizeByDate"))
        return;
    auto task = BackgroundTask::begin();
    runNow([&](const Ref& self) { trimDiskToSizeByDate(self, byteCount); });
}

void WZDiskCache::trimToDate(double date) {
    if (date <= WZDistantPast) {
        removeAllObjects();
        return;
    }
    if (refuseSynchronousCall("trimToDate"))
        return;
    auto task = BackgroundTask::begin();
    runNow([&](const Ref& self) { trimDiskToDate(self, date); });
}

void WZDiskCache::removeAllObjects() {
    if (refuseSynchronousCall("removeAllObjects"))
        return;
    auto task = BackgroundTask::begin();
    runNow([&](const Ref& self) { removeAll(self); });
}

void WZDiskCache::enumerateObjectsWithBlock(ObjectBlock block) {
    if (!block || refuseSynchronousCall("enumerateObjectsWithBlock"))
        return;
    auto task = BackgroundTask::begin();
    runNow([&](const Ref& self) { walk(self, block); });
}

// MARK: - limits, archiver and hooks

uint64_t WZDiskCache::byteLimit() const {
    return readValue(byteLimit_);
}
double WZDiskCache::ageLimit() const {
    return readValue(ageLimit_);
}
WZArchiver WZDiskCache::archiver() const {
    return readValue(archiver_);
}

// Zero means no limit. Any other value trims at once, least recently used files first, and is
// checked again after each recorded write.
void WZDiskCache::setByteLimit(uint64_t byteLimit) {
    enqueue([byteLimit](const Ref& self) {
        self->byteLimit_ = byteLimit;
        if (byteLimit != 0)
            self->trimDiskToSizeByDate(self, byteLimit);
    });
}

// Starts a trim now and a repeat after each further ageLimit seconds; zero means no age limit.
void WZDiskCache::setAgeLimit(double ageLimit) {
    enqueue([ageLimit](const Ref& self) {
        self->ageLimit_ = ageLimit;
        self->trimToAgeLimitRecursively(self);
    });
}

// Files already stored are not converted. One that the new unarchive cannot read is deleted on its
// next object read.
void WZDiskCache::setArchiver(WZArchiver archiver) {
    enqueue([archiver = std::move(archiver)](const Ref& self) mutable { self->archiver_ = std::move(archiver); });
}

// Makes the setter and getter of one hook; Name##_ pastes the member's name, so willAddObjectBlock
// works on willAddObjectBlock_. A new hook takes effect after the work already queued, and the
// lambda is mutable so that the block can be moved out of it.
#define WZ_DISK_HOOK(Type, Name, Setter)                                                                               \
    void WZDiskCache::Setter(Type block) {                                                                             \
        enqueue([block = std::move(block)](const Ref& self) mutable { self->Name##_ = std::move(block); });            \
    }                                                                                                                  \
    WZDiskCache::Type WZDiskCache::Name() const {                                                                      \
        return readValue(Name##_);                                                                                     \
    }

WZ_DISK_HOOK(ObjectBlock, willAddObjectBlock, setWillAddObjectBlock)
WZ_DISK_HOOK(ObjectBlock, didAddObjectBlock, setDidAddObjectBlock)
WZ_DISK_HOOK(ObjectBlock, willRemoveObjectBlock, setWillRemoveObjectBlock)
WZ_DISK_HOOK(ObjectBlock, didRemoveObjectBlock, setDidRemoveObjectBlock)
WZ_DISK_HOOK(CacheBlock, willRemoveAllObjectsBlock, setWillRemoveAllObjectsBlock)
WZ_DISK_HOOK(CacheBlock, didRemoveAllObjectsBlock, setDidRemoveAllObjectsBlock)

#undef WZ_DISK_HOOK

// MARK: - work on the shared queue

WZDiskCache::FileURL WZDiskCache::encodedFileURLForKey(const std::string& key) const {
    if (!isValidKey(key))
        return std::nullopt;
    return cacheURL_ / key;
}

std::string WZDiskCache::keyForEncodedFileURL(const fs::path& url) {
    return url.filename().string();
}

void WZDiskCache::createCacheDirectory() {
    // The temporary folder inside makes the cache folder too; written files are renamed across the two.
    std::error_code ec;
    if (fs::is_directory(temporaryURL_, ec))
        return;
    fs::create_directories(temporaryURL_, ec);
    if (ec)
        WZ_CACHE_ERROR(temporaryURL_.string() + ": " + ec.message());
}

// Rebuilds the records from the folder, with the files' modification dates as last uses. Names
// starting with a dot are passed over, which leaves out the temporary folder. Two files of 8 and
// 16 units give 4096 + 8192 = 12288 for byteCount_.
void WZDiskCache::initializeDiskProperties() {
    uint64_t sum = 0;
    std::error_code ec;
    for (fs::directory_iterator it(cacheURL_, ec), end; !ec && it != end; it.increment(ec)) {
        const auto url = it->path();
        const auto key = keyForEncodedFileURL(url);
        if (key.empty() || key.front() == '.')
            continue;
        auto info = statFile(url);
        if (!info) {
            WZ_CACHE_ERROR(errnoText(url));
            continue;
        }
        dates_[key] = {modificationDate(*info), nextUse_++};
        const uint64_t size = allocatedSize(*info);
        sizes_[key] = size;
        sum += size;
    }
    if (ec)
        WZ_CACHE_ERROR(cacheURL_.string() + ": " + ec.message());
    if (sum != 0)
        byteCount_ = sum;
    // Writes cut short by a crash; nothing writes at this point, since all disk work is on this queue.
    for (fs::directory_iterator it(temporaryURL_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        if (removeError)
            WZ_CACHE_ERROR(it->path().string() + ": " + removeError.message());
    }
}

// Sets both access and modification time. The record changes only after the file has taken the
// date, so a later scan of the folder finds the same order of use.
bool WZDiskCache::setFileModificationDate(double date, const fs::path& url) {
    const struct timespec times[2] = {platform::fileTime(date), platform::fileTime(date)};
    if (::utimensat(AT_FDCWD, url.c_str(), times, 0) != 0) {
        WZ_CACHE_ERROR(errnoText(url));
        return false;
    }
    dates_[keyForEncodedFileURL(url)] = {date, nextUse_++};
    return true;
}

std::optional<struct stat> WZDiskCache::writeFile(const std::string& key, const fs::path& url, std::string_view bytes,
                                                  double date) {
    // Through the temporary folder, where no key names a file, so a write never meets another key's file.
    const auto temporary = temporaryURL_ / key;
    auto info = platform::replaceFile(url, temporary, bytes, date);
    // Relies on errno as replaceFile left it, so no other call may come between. Only a missing
    // path is worth a second try; an error such as a full disk would just repeat.
    if (!info && errno == ENOENT) {
        // The folder went behind the cache's back: make it again once.
        createCacheDirectory();
        info = platform::replaceFile(url, temporary, bytes, date);
    }
    if (!info)
        WZ_CACHE_ERROR(errnoText(url));
    return info;
}

void WZDiskCache::recordWrittenFile(const std::string& key, double date, const struct stat& info) {
    dates_[key] = {date, nextUse_++};
    const uint64_t size = allocatedSize(info);
    // An overwritten file must not count twice. With byteCount_ at 20480, replacing 4096 bytes by
    // 8192 gives 16384 and then 24576.
    if (auto old = sizes_.find(key); old != sizes_.end())
        byteCount_ -= old->second;
    sizes_[key] = size;
    byteCount_ += size;
    // A total exactly at the limit is left alone. The file just written has the newest use and
    // goes last, but one that exceeds the limit by itself is removed as well.
    if (byteLimit_ != 0 && byteCount_ > byteLimit_)
        trimToSizeByDate(byteLimit_, nullptr); // runs after the current work
}

// A key without records is an ordinary miss and is not logged.
void WZDiskCache::forgetVanishedFile(const std::string& key, const fs::path& url) {
    if (sizes_.count(key) || dates_.count(key)) {
        // Removed behind the cache's back: drop the records so the counts match the folder again.
        WZ_CACHE_ERROR(url.string() + ": the file has vanished");
        forgetKey(key);
    }
}

// Reads and dates the file through one descriptor, so both concern the same file even if its name
// is given to another meanwhile. The date is set even when the read fails and nothing is returned.
std::optional<std::string> WZDiskCache::readAndTouch(const std::string& key, const fs::path& url, double date) {
    // O_NONBLOCK keeps open from waiting if the name turns out to be a pipe, which would stall the
    // queue for every disk cache.
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            forgetVanishedFile(key, url);
        else
            setFileModificationDate(date, url); // there but unreadable: still a use
        return std::nullopt;
    }
    auto bytes = platform::readOpenFile(fd);
    const struct timespec times[2] = {platform::fileTime(date), platform::fileTime(date)};
    if (::futimens(fd, times) == 0)
        dates_[key] = {date, nextUse_++};
    else
        WZ_CACHE_ERROR(errnoText(url));
    ::close(fd);
    return bytes;
}

std::optional<std::string> WZDiskCache::loadRaw(const std::string& key, double date) {
    return readAndTouch(key, cacheURL_ / key, date);
}

std::any WZDiskCache::loadObject(const std::string& key, double date) {
    const auto url = cacheURL_ / key;
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            forgetVanishedFile(key, url);
            return {};
        }
        setFileModificationDate(date, url);
        return {};
    }
    auto bytes = platform::readOpenFile(fd);
    ::close(fd);
    std::any object;
    // A failed read is not taken for a corrupt file: the file stays and is dated below. Bytes that
    // give no object are, and that includes a file written by setRaw in another format, or a cache
    // with no unarchive function.
    if (bytes) {
        if (archiver_.unarchive)
            object = archiver_.unarchive(*bytes);
        if (!object.has_value()) {
            // A corrupt file is dropped with its records, so the counts keep matching the folder.
            WZ_CACHE_ERROR(url.string() + ": not a readable archive");
            std::error_code ec;
            // Deleted in place, without the trash and without the removal hooks. A file that is
            // already gone is no error here, so its records are dropped too.
            fs::remove(url, ec);
            if (ec)
                WZ_CACHE_ERROR(url.string() + ": " + ec.message());
            else
                forgetKey(key);
            return {};
        }
    }
    setFileModificationDate(date, url);
    return object;
}

WZDiskCache::FileURL WZDiskCache::touchFile(const std::string& key, double date) {
    const auto url = cacheURL_ / key;
    const struct timespec times[2] = {platform::fileTime(date), platform::fileTime(date)};
    // One call both tests for the file and dates it, so nothing can remove it between the two
    // steps.
    if (::utimensat(AT_FDCWD, url.c_str(), times, 0) == 0) {
        dates_[key] = {date, nextUse_++};
        return url;
    }
    if (errno == ENOENT) {
        forgetVanishedFile(key, url);
        return std::nullopt;
    }
    WZ_CACHE_ERROR(errnoText(url)); // there, but the date could not be set
    return url;
}

// Runs the will-add hook, archives, writes, records and then runs the did-add hook, in that order.
// Both hooks run on failure too; the did-add hook then gets no URL. When archiving fails, a file
// already stored under the key stays, with its records.
WZDiskCache::FileURL WZDiskCache::storeObject(const Ref& self, const std::string& key, const std::any& object,
                                              double date) {
    const auto url = cacheURL_ / key;
    if (willAddObjectBlock_)
        willAddObjectBlock_(self, key, object, url);
    std::optional<std::string> archived;
    if (archiver_.archive)
        archived = archiver_.archive(object);
    std::optional<struct stat> written;
    if (!archived)
        WZ_CACHE_ERROR(url.string() + ": the object cannot be archived");
    else
        written = writeFile(key, url, *archived, date);
    if (written)
        recordWrittenFile(key, date, *written);
    FileURL reported = written ? FileURL(url) : std::nullopt;
    if (didAddObjectBlock_)
        didAddObjectBlock_(self, key, object, reported);
    return reported;
}

// Follows the same order as storeObject but writes the bytes unchanged; they are wrapped in a
// std::any just for the hooks.
WZDiskCache::FileURL WZDiskCache::storeRaw(const Ref& self, const std::string& key, const std::string& bytes,
                                           double date) {
    const auto url = cacheURL_ / key;
    if (willAddObjectBlock_)
        willAddObjectBlock_(self, key, std::any(bytes), url);
    // Written whole and renamed over the old file, so a reader never sees half a file.
    const auto written = writeFile(key, url, bytes, date);
    if (written)
        recordWrittenFile(key, date, *written);
    FileURL reported = written ? FileURL(url) : std::nullopt;
    if (didAddObjectBlock_)
        didAddObjectBlock_(self, key, std::any(bytes), reported);
    return reported;
}

void WZDiskCache::walk(const Ref& self, const ObjectBlock& block) {
    // Tuples compare by date, then by use counter, then by key. (100, 7, "b"), (100, 3, "a") and
    // (90, 9, "c") sort to c, a, b.
    std::vector<std::tuple<double, uint64_t, std::string>> ordered;
    ordered.reserve(dates_.size());
    for (const auto& [key, record] : dates_)
        ordered.emplace_back(record.date, record.use, key);
    std::sort(ordered.begin(), ordered.end());
    for (const auto& item : ordered)
        block(self, std::get<2>(item), std::any(), encodedFileURLForKey(std::get<2>(item)));
}

// byteCount_ has to stay the sum of sizes_, so the size is subtracted and erased together. A key
// without records changes nothing.
void WZDiskCache::forgetKey(const std::string& key) {
    if (auto size = sizes_.find(key); size != sizes_.end()) {
        byteCount_ -= size->second;
        sizes_.erase(size);
    }
    dates_.erase(key);
}

bool WZDiskCache::fileExistsOrForget(const std::string& key, const fs::path& url) {
    std::error_code ec;
    if (fs::exists(url, ec))
        return true;
    forgetVanishedFile(key, url);
    return false;
}

// The will-remove hook runs while the file is still in place. If the move to the trash fails, the
// records stay and the did-remove hook is not run. After a successful move the records go before
// the did-remove hook, which therefore sees the reduced byte count; its URL is where the file was.
bool WZDiskCache::removeFileAndExecuteBlocksForKey(const Ref& self, const std::string& key) {
    auto url = encodedFileURLForKey(key);
    if (!url || !fileExistsOrForget(key, *url))
        return false;
    if (willRemoveObjectBlock_)
        willRemoveObjectBlock_(self, key, std::any(), url);
    if (!moveItemAtURLToTrash(*url))
        return false;
    emptyTrash();
    forgetKey(key);
    if (didRemoveObjectBlock_)
        didRemoveObjectBlock_(self, key, std::any(), url);
    return true;
}

// Example: sizes 40960, 8192 and 4096 make 53248. With a limit of 16384 the largest goes first,
// which leaves 12288 and ends the loop, so two files survive whatever their age. A file that
// cannot be removed leaves byteCount_ unchanged and the next one is tried.
void WZDiskCache::trimDiskToSize(const Ref& self, uint64_t limit) {
    if (byteCount_ <= limit)
        return;
    std::vector<std::pair<uint64_t, std::string>> ordered;
    ordered.reserve(sizes_.size());
    for (const auto& [key, size] : sizes_)
        ordered.emplace_back(size, key);
    // Largest first; equal sizes in key order so the walk does not depend on hashing.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& item : ordered) {
        removeFileAndExecuteBlocksForKey(self, item.second);
        if (byteCount_ <= limit)
            break;
    }
}

void WZDiskCache::trimDiskToSizeByDate(const Ref& self, uint64_t limit) {
    if (byteCount_ <= limit)
        return;
    std::vector<std::tuple<double, uint64_t, std::string>> ordered;
    ordered.reserve(dates_.size());
    for (const auto& [key, record] : dates_)
        ordered.emplace_back(record.date, record.use, key);
    std::sort(ordered.begin(), ordered.end());
    // Walks the sorted copy, because each removal erases from dates_ itself and would invalidate
    // an iterator into it.
    for (const auto& item : ordered) {
        removeFileAndExecuteBlocksForKey(self, std::get<2>(item));
        if (byteCount_ <= limit)
            break;
    }
}

// Removes files last used strictly before the date; the sorted order lets the loop stop at the
// first one that is not. With uses at 100, 200 and 300 and a date of 200, only the first goes.
void WZDiskCache::trimDiskToDate(const Ref& self, double date) {
    std::vector<std::tuple<double, uint64_t, std::string>> ordered;
    ordered.reserve(dates_.size());
    for (const auto& [key, record] : dates_)
        ordered.emplace_back(record.date, record.use, key);
    std::sort(ordered.begin(), ordered.end());
    for (const auto& item : ordered) {
        if (!(std::get<0>(item) < date))
            break;
        removeFileAndExecuteBlocksForKey(self, std::get<2>(item));
    }
}

// Trims, then arranges the next trim one age limit later. With 604800 seconds, a file used just
// after one trim is still young enough at the next, seven days later, and goes at the one after,
// so it can stay for nearly 14 days without use. Setting the limit to zero ends the chain at its
// next turn.
void WZDiskCache::trimToAgeLimitRecursively(const Ref& self) {
    if (ageLimit_ == 0)
        return;
    trimDiskToDate(self, currentDate() - ageLimit_);
    std::weak_ptr<WZDiskCache> weak = self;
    // The timer fires on the main run loop, so the trim is sent back to the disk queue, where the
    // records may be changed. The weak pointer keeps a waiting timer from holding the cache alive.
    platform::RunLoop::main().dispatchAfter(ageLimit_, platform::weakCall(weak, [](WZDiskCache& cache) {
                                                cache.enqueue([](const Ref& me) { me->trimToAgeLimitRecursively(me); });
                                            }));
}

// Moves the whole folder to the trash, files without records included, and makes a new one for the
// writes that follow. The new folder must come after the move, or it would be moved away as well.
// No hook runs for the single files.
void WZDiskCache::removeAll(const Ref& self) {
    if (willRemoveAllObjectsBlock_)
        willRemoveAllObjectsBlock_(self);
    moveItemAtURLToTrash(cacheURL_);
    emptyTrash();
    createCacheDirectory();
    dates_.clear();
    sizes_.clear();
    byteCount_ = 0;
    if (didRemoveAllObjectsBlock_)
        didRemoveAllObjectsBlock_(self);
}
