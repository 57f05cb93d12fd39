#pragma once

#include "platform/Dispatch.h"
#include "platform/kits/Permissions.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace platform {

// Numbered as the photo library numbers its media types.
enum class PhotoMediaType { Unknown = 0, Image = 1, Video = 2, Audio = 3 };

// One item of the library as a fetch found it: an immutable snapshot. Two snapshots stand for the same item
// when their local identifiers are equal.
struct PhotoAsset {
    // Stable for as long as the item stays in the library, across fetches and launches.
    std::string localIdentifier;
    PhotoMediaType mediaType = PhotoMediaType::Unknown;
    // Seconds since 1970: when the picture was taken (EXIF), else when its file was last written.
    double creationDate = 0;
    // In pixels as shown, after the orientation; 0 for what is not a still image.
    int pixelWidth = 0;
    int pixelHeight = 0;
    // From the picture's EXIF orientation tag; up when there is none.
    ui::ImageOrientation orientation = ui::ImageOrientation::Up;
    // "JPG", "PNG", "MOV", "MP4", "M4A" and the like.
    std::string fileExtension;

    bool isSameItem(const PhotoAsset& other) const { return localIdentifier == other.localIdentifier; }
    // The older assets library's address of the item: "assets-library://asset/asset.JPG?id=...&ext=JPG".
    std::string assetURL() const;
};

using PhotoAssetRef = std::shared_ptr<const PhotoAsset>;

struct PhotoFetchOptions {
    enum class Sort { None, CreationDateAscending, CreationDateDescending };
    // Only items of this type; nothing: every type.
    std::optional<PhotoMediaType> mediaType;
    Sort sort = Sort::None;
};

enum class PhotoImageContentMode { AspectFit = 0, AspectFill = 1 };
enum class PhotoImageDeliveryMode { Opportunistic = 0, HighQualityFormat = 1, FastFormat = 2 };
enum class PhotoImageResizeMode { None = 0, Fast = 1, Exact = 2 };

struct PhotoImageRequestOptions {
    PhotoImageDeliveryMode deliveryMode = PhotoImageDeliveryMode::Opportunistic;
    PhotoImageResizeMode resizeMode = PhotoImageResizeMode::Fast;
    // The answer comes on the calling thread before the request returns, and only the final image.
    bool synchronous = false;
};

// Codes as the older assets library numbers its save failures.
inline constexpr int kPhotoLibraryDataEncodingError = -3302;
inline constexpr int kPhotoLibraryWriteFailedError = -3304;
inline constexpr int kPhotoLibraryAccessDeniedError = -3311;

struct PhotoLibraryError {
    int code = 0;
    std::string message;
};

// What the library reads of a file without decoding its picture.
struct PhotoFileMetadata {
    PhotoMediaType mediaType = PhotoMediaType::Unknown;
    // Stored pixels, before the orientation.
    int pixelWidth = 0;
    int pixelHeight = 0;
    ui::ImageOrientation orientation = ui::ImageOrientation::Up;
    // From EXIF; nothing when the picture carries no readable date.
    std::optional<double> exifCreationDate;
    std::string fileExtension;
};

// The phone's photo library, backed by a folder: every file in it that is a sound still image, a video or an
// audio file is an item. Fetches read the folder again each time, but a file is only read again when it has
// changed, and never decoded for a fetch; a look-up by identifier reads the folder's names only when the folder
// changed, and only the files asked for. Fetches may be made from any thread; image requests decode on the
// library's own worker threads.
class PhotoLibrary : public std::enable_shared_from_this<PhotoLibrary> {
public:
    // The most pixels a picture may have to be listed or decoded (a 48-megapixel camera fits).
    static constexpr int64_t kMaxPixelCount = 80'000'000;

    // The installed library; a stand-in on the folder "PhotoLibrary" under the sandbox root until one is set.
    static std::shared_ptr<PhotoLibrary> shared();
    static void setShared(std::shared_ptr<PhotoLibrary> library);

    explicit PhotoLibrary(std::filesystem::path folder);
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Fills the library's folder when it is first used (by the first fetch of items, on whichever thread makes
    // it, or the first save), as seedSamplePhotos does; the filler does nothing to a folder that exists. Set it
    // before the first use.
    void setFirstListingFiller(std::function<void(const std::filesystem::path& folder)> filler);

    // The system's answer for the photo library (Permissions, kind PhotoLibrary). Without authorisation every
    // fetch is empty.
    PermissionStatus authorizationStatus() const;
    // The completion runs later on the main run loop with the status the platform passed.
    void requestAuthorization(std::function<void(PermissionStatus status)> completion);

    std::vector<PhotoAssetRef> fetchAssets(const PhotoFetchOptions& options) const;
    // The same fetch made on one of the library's worker threads, so the files it has not seen yet are read off
    // the main loop; the completion runs later on the main run loop (not at all once the library is gone).
    using FetchCompletion = std::function<void(std::vector<PhotoAssetRef> assets)>;
    void fetchAssetsAsync(const PhotoFetchOptions& options, FetchCompletion completion) const;
    // In the order asked, each item once; identifiers that name nothing are left out.
    std::vector<PhotoAssetRef> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& identifiers) const;
    // The same for the older assets library's addresses.
    std::vector<PhotoAssetRef> fetchAssetsWithALAssetURLs(const std::vector<std::string>& urls) const;

    // An upright picture at the target size in pixels (aspect fill: covering the target; aspect fit: inside
    // it), never larger than the picture; a target that is not positive asks for the whole picture. An
    // asynchronous request answers on the main run loop: with opportunistic delivery first a smaller degraded
    // picture, then the final one. A picture that cannot be read is never answered, and nothing empty is ever
    // handed to the handler. No options: opportunistic, fast, asynchronous.
    using ImageHandler = std::function<void(const ui::ImageRef& image, bool degraded)>;
    void requestImage(const PhotoAssetRef& asset, ui::Size targetSize, PhotoImageContentMode contentMode,
                      const std::optional<PhotoImageRequestOptions>& options, ImageHandler handler) const;

    // The item's file bytes and its orientation, answered exactly once; nothing when they cannot be read (no
    // asset, not a still image, the file gone or too large). An asynchronous request answers on one of the
    // library's worker threads, never the main run loop, so a thread that waits for the answer cannot block its
    // delivery.
    using ImageDataHandler = std::function<void(std::optional<std::string> data, ui::ImageOrientation orientation)>;
    void requestImageData(const PhotoAssetRef& asset, const std::optional<PhotoImageRequestOptions>& options,
                          ImageDataHandler handler) const;

    // Saves a JPEG or PNG picture, bytes as given, as the newest item: its date is the wall clock's when it
    // carries none of its own. The completion runs on the main run loop
    // with the item's assets-library address, or with the error. Asks for authorisation first when it was
    // never asked. Main run loop only.
    using SaveCompletion =
        std::function<void(std::optional<std::string> assetURL, std::optional<PhotoLibraryError> error)>;
    void writeImageDataToSavedPhotosAlbum(std::string data, SaveCompletion completion);

    // Waits until the work the library's threads were given so far has run (tests and benchmarks).
    void waitForPendingWork() const;
    // How many times the folder's names were read (tests and benchmarks).
    size_t folderReads() const;

    // ---- helpers shared with the picture readers above

    // A picture of JPEG or PNG bytes under the orientation, as stored (not redrawn); nothing for data that is
    // not a sound picture or has more pixels than the library takes.
    static ui::ImageRef imageFromData(std::string_view data, ui::ImageOrientation orientation);
    // The metadata of a file of `fileSize` bytes from its first bytes (head) and its last bytes (tail); either
    // may be the whole file. Nothing for a file the library does not keep: of no known kind, a picture cut short
    // or broken in its structure, or one of too many pixels. When the head ends before the picture's header
    // does, `needMore` is set (when given) and nothing is answered: read more of the file and ask again.
    static std::optional<PhotoFileMetadata> inspectFile(std::string_view head, std::string_view tail, uint64_t fileSize,
                                                        bool* needMore = nullptr);
    // The library's identifier of a file name: the same name always gives the same identifier.
    static std::string localIdentifierForFileName(std::string_view fileName);

private:
    struct Entry {
        std::string fileName;
        std::string identifier;
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t modifiedNanoseconds = 0;
        // Nothing for a file that is no item, or not looked at yet.
        PhotoAssetRef asset;
    };
    // The folder as it was when its names were last read.
    struct Listing {
        bool valid = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t modifiedNanoseconds = 0;
        int64_t readAtNanoseconds = 0;
    };
    // Generous beside any file system's clock tick.
    static constexpr int64_t kRacyNanoseconds = 1'000'000'000;

    void fillOnFirstUse() const;
    static Entry uninspectedEntry(const std::string& fileName);
    static bool isCurrent(const Entry& entry, const struct stat& info);
    // Reads the folder again, keeping what it knew of files that have not changed; with inspect, every new or
    // changed file is looked at, else only the names are taken. Callers hold mutex_ (as for all below).
    void refreshLocked(bool inspect) const;
    // Whether the names read last are still the folder's.
    bool isListingCurrentLocked() const;
    // The entry's asset, the file looked at again when it changed.
    PhotoAssetRef currentAssetLocked(Entry& entry) const;
    // The file open as fd, whose status is info.
    std::optional<Entry> inspectEntry(const std::string& fileName, int fd, const struct stat& info) const;
    std::optional<std::filesystem::path> pathOf(const PhotoAsset& asset) const;
    bool isAuthorized() const;
    // fetchAssets once access is known to be granted; safe on the library's queue.
    std::vector<PhotoAssetRef> fetchAuthorizedAssets(const PhotoFetchOptions& options) const;

    std::filesystem::path folder_;
    DispatchQueueRef queue_;
    mutable std::mutex mutex_;
    std::function<void(const std::filesystem::path&)> firstListingFiller_; // guarded by mutex_
    mutable std::once_flag firstListing_;
    // By file name, and the file name by local identifier.
    mutable std::unordered_map<std::string, Entry> entries_;
    mutable std::unordered_map<std::string, std::string> namesByIdentifier_;
    mutable Listing listing_;
    mutable size_t folderReads_ = 0;
};

} // namespace platform
