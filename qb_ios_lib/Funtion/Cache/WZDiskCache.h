#pragma once

#include "Funtion/Cache/WZCacheSupport.h"

#include "platform/Dispatch.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

// Turns the objects of the object form into file bytes and back. The disk cache has no archiving of its own:
// whoever stores objects installs the pair for its value kind. Without an archiver object writes fail (no
// file URL reported) and object reads treat the file as corrupt.
struct WZArchiver {
    // Nothing when the object cannot be archived.
    std::function<std::optional<std::string>(const std::any& object)> archive;
    // An empty std::any when the bytes are not an archive this archiver made.
    std::function<std::any(const std::string& bytes)> unarchive;
};

// Values as files, one per key, in one folder per cache, bounded by a byte limit (allocated bytes on disk) and an
// age limit that remove the least recently used files first. The key is the file's name, unescaped, so a key
// that is not a plain file name (empty, ".", "..", or holding "/" or a NUL byte) or that names the cache's hidden
// temporary folder is refused: the operation does nothing and its callback is not called. Every read, lookup and write
// sets the file's modification date, the only record of use; it survives restarts through the scan at creation. All
// disk caches share one serial queue; callbacks and hooks run on it. Removed files go through a trash folder emptied on
// a background queue.
class WZDiskCache : public std::enable_shared_from_this<WZDiskCache> {
public:
    using Ref = std::shared_ptr<WZDiskCache>;
    using FileURL = std::optional<std::filesystem::path>;
    // (cache, key, object or none, file URL or none)
    using ObjectBlock =
        std::function<void(const Ref& cache, const std::string& key, const std::any& object, const FileURL& fileURL)>;
    // (cache, key, bytes or none, file URL or none)
    using RawBlock = std::function<void(const Ref& cache, const std::string& key,
                                        const std::optional<std::string>& bytes, const FileURL& fileURL)>;
    using CacheBlock = std::function<void(const Ref& cache)>;

    // In the platform's caches directory. Nothing when the name is empty.
    static Ref create(const std::string& name);
    static Ref create(const std::string& name, const std::filesystem::path& rootPath);
    // "WZDiskCacheShared" in the caches directory; nothing in the application asks for it.
    static Ref sharedCache();
    ~WZDiskCache();
    WZDiskCache(const WZDiskCache&) = delete;
    WZDiskCache& operator=(const WZDiskCache&) = delete;

    static bool isValidKey(std::string_view key);

    const std::string& name() const { return name_; }
    const std::filesystem::path& cacheURL() const { return cacheURL_; }
    std::string description() const;

    // Asynchronous forms: return at once, the work and the callback run on the shared queue.
    void objectForKey(const std::string& key, ObjectBlock block);
    void rawForKey(const std::string& key, RawBlock block);
    void fileURLForKey(const std::string& key, ObjectBlock block);
    void setObject(std::any object, const std::string& key, ObjectBlock block);
    void setRaw(std::string bytes, const std::string& key, RawBlock block);
    void removeObjectForKey(const std::string& key, ObjectBlock block);
    // 0 clears the cache.
    void trimToSize(uint64_t byteCount, CacheBlock block);
    void trimToSizeByDate(uint64_t byteCount, CacheBlock block);
    // The distant past clears the cache.
    void trimToDate(double date, CacheBlock block);
    void removeAllObjects(CacheBlock block);
    void enumerateObjectsWithBlock(ObjectBlock block, CacheBlock completionBlock);

    // Synchronous twins: wait without a time limit. Refused (logged, nothing done) on the shared queue.
    std::any objectForKey(const std::string& key);
    std::optional<std::string> rawForKey(const std::string& key);
    FileURL fileURLForKey(const std::string& key);
    void setObject(std::any object, const std::string& key);
    void setRaw(std::string bytes, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void trimToSize(uint64_t byteCount);
    void trimToSizeByDate(uint64_t byteCount);
    void trimToDate(double date);
    void removeAllObjects();
    void enumerateObjectsWithBlock(ObjectBlock block);

    // Sum of the recorded allocated sizes; read without the queue.
    uint64_t byteCount() const { return byteCount_.load(); }
    uint64_t byteLimit() const;
    void setByteLimit(uint64_t byteLimit);
    // Seconds; 0 = no limit. Each change starts a repeating trim every ageLimit seconds.
    double ageLimit() const;
    void setAgeLimit(double ageLimit);

    WZArchiver archiver() const;
    void setArchiver(WZArchiver archiver);

    // Hooks run on the shared queue; they must not call the synchronous forms of any disk cache.
    void setWillAddObjectBlock(ObjectBlock block);
    void setDidAddObjectBlock(ObjectBlock block);
    void setWillRemoveObjectBlock(ObjectBlock block);
    void setDidRemoveObjectBlock(ObjectBlock block);
    void setWillRemoveAllObjectsBlock(CacheBlock block);
    void setDidRemoveAllObjectsBlock(CacheBlock block);
    ObjectBlock willAddObjectBlock() const;
    ObjectBlock didAddObjectBlock() const;
    ObjectBlock willRemoveObjectBlock() const;
    ObjectBlock didRemoveObjectBlock() const;
    CacheBlock willRemoveAllObjectsBlock() const;
    CacheBlock didRemoveAllObjectsBlock() const;

    static const platform::DispatchQueueRef& sharedQueue();
    static const platform::DispatchQueueRef& sharedTrashQueue();
    // In the sandbox's tmp folder, created when missing.
    static std::filesystem::path sharedTrashURL();
    static void setBackgroundTaskManager(std::shared_ptr<WZBackgroundTaskManager> manager);
    static bool moveItemAtURLToTrash(const std::filesystem::path& url);
    static void emptyTrash();

private:
    struct Passkey {};

public:
    WZDiskCache(Passkey, std::string name, std::filesystem::path cacheURL);

private:
    struct DateRecord {
        double date = 0;
        uint64_t use = 0; // orders uses that share one clock reading
    };

    void enqueue(std::function<void(const Ref&)> work);
    // Disk maintenance under a background task, then the caller's block on the disk queue.
    void enqueueMaintenance(std::function<void(const Ref&)> work, CacheBlock block);
    // The synchronous forms: the work runs on the caller's thread in its place on the shared queue.
    template <class F> void runNow(F&& work);
    template <class T> T readValue(const T& field) const;
    static bool refuseSynchronousCall(const char* operation);

    // On the shared queue.
    FileURL encodedFileURLForKey(const std::string& key) const;
    static std::string keyForEncodedFileURL(const std::filesystem::path& url);
    void createCacheDirectory();
    void initializeDiskProperties();
    bool setFileModificationDate(double date, const std::filesystem::path& url);
    // The written file's status, or nothing (logged).
    std::optional<struct stat> writeFile(const std::string& key, const std::filesystem::path& url,
                                         std::string_view bytes, double date);
    void recordWrittenFile(const std::string& key, double date, const struct stat& info);
    void forgetKey(const std::string& key);
    void forgetVanishedFile(const std::string& key, const std::filesystem::path& url);
    bool fileExistsOrForget(const std::string& key, const std::filesystem::path& url);
    // The work of the operations, shared by both forms; each read and lookup sets the file's date in one call.
    std::optional<std::string> readAndTouch(const std::string& key, const std::filesystem::path& url, double date);
    std::optional<std::string> loadRaw(const std::string& key, double date);
    std::any loadObject(const std::string& key, double date);
    FileURL touchFile(const std::string& key, double date);
    FileURL storeObject(const Ref& self, const std::string& key, const std::any& object, double date);
    FileURL storeRaw(const Ref& self, const std::string& key, const std::string& bytes, double date);
    void walk(const Ref& self, const ObjectBlock& block);
    bool removeFileAndExecuteBlocksForKey(const Ref& self, const std::string& key);
    void trimDiskToSize(const Ref& self, uint64_t limit);
    void trimDiskToSizeByDate(const Ref& self, uint64_t limit);
    void trimDiskToDate(const Ref& self, double date);
    void trimToAgeLimitRecursively(const Ref& self);
    void removeAll(const Ref& self);

    const std::string name_;
    const std::filesystem::path cacheURL_;
    // Inside the folder, hidden: written files start here and are renamed into place.
    const std::filesystem::path temporaryURL_;
    std::unordered_map<std::string, DateRecord> dates_;
    std::unordered_map<std::string, uint64_t> sizes_;
    std::atomic<uint64_t> byteCount_{0};
    uint64_t byteLimit_ = 0;
    double ageLimit_ = 0;
    uint64_t nextUse_ = 0;
    WZArchiver archiver_;

    ObjectBlock willAddObjectBlock_;
    ObjectBlock didAddObjectBlock_;
    ObjectBlock willRemoveObjectBlock_;
    ObjectBlock didRemoveObjectBlock_;
    CacheBlock willRemoveAllObjectsBlock_;
    CacheBlock didRemoveAllObjectsBlock_;
};
