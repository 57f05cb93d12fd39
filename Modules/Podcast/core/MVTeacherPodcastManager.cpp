/*
 * Creates, edits, deletes and pages podcasts against the service, and keeps the in-memory list,
 * its saved file and the profile's count in step with the answers. Creating or editing first
 * decides whether the recording or video is a local file, uploads it if so, posts the fields, and
 * hands the reply to handleResponse, which merges it into the list, saves and announces. The
 * account id is read when a request starts and compared again when its reply comes, because
 * uploads can outlast a sign-in. Reply callbacks that touch the manager hold it weakly and must
 * cope with it being gone. No lock guards the list or the running uploader, so everything relies
 * on staying on the main loop.
 */
#include "Podcast/MVTeacherPodcastManager.h"

#include "Media/MVVoiceModel.h"
#include "People/MVTeacherProfileManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/Upload/MVUploadRequest.h"
#include "Base/Services/QBAccountService.h"
#include "Funtion/Cache/MVCache.h"
#include "Funtion/Photos/QBLAsset.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/kits/PhotoLibrary.h"
#include "platform/media/MediaTypes.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <utility>

using nlohmann::json;

namespace {

// Keeps the replaceable upload starter outside the manager, so it can be set before any manager
// exists. An empty starter means uploadVideo calls MVLargeFileUploader directly.
struct UploaderHook {
    MVTeacherPodcastManager::VideoUploaderStarter starter;
};

UploaderHook& uploaderHook() {
    return *platform::Shared<UploaderHook>::get();
}

// Reads the account id afresh on each call. Callers keep the value from the start of a request and
// compare it with a new call in the reply, so the result must not be cached here.
int64_t storeAccount() {
    return QBAccountService::shared()->mid();
}

// Builds errors that arise on this side rather than in a service reply: type 0 for an edit of an
// unlisted podcast, QBErrorTypeUpload for anything wrong with a file or its upload.
QBError localError(int64_t type, const std::string& message) {
    QBError error;
    error.errorType = type;
    error.errMessage = message;
    return error;
}

// The upload failed in a way the uploader does not report itself (no resource id, no frame to send).
QBError uploadFailure() {
    return localError(QBErrorTypeUpload, "上传失败");
}

// Adds without wrapping: counts come from the service and from files.
int64_t saturatingAdd(int64_t value, int64_t delta) {
    // The limit is moved by delta instead of adding first, so the test itself cannot overflow.
    // With value = max - 1 and delta = 5, value is greater than max - 5 and the result stays at
    // max.
    if (delta > 0 && value > std::numeric_limits<int64_t>::max() - delta)
        return std::numeric_limits<int64_t>::max();
    // Mirror case for a negative delta, where min - delta lies above min. With value = min + 1 and
    // delta = -3, value is below min + 3 and the result is min.
    if (delta < 0 && value < std::numeric_limits<int64_t>::min() - delta)
        return std::numeric_limits<int64_t>::min();
    return value + delta;
}

// Whether `path` lies below `folder`, both already resolved.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // applicationFolders leaves an empty path where a folder could not be resolved. Without this
    // test the loop below would compare nothing and every non-empty path would count as inside.
    if (folder.empty())
        return false;
    auto p = path.begin();
    // Compares whole path elements, not characters: "/data/tmpfile" shares the text "/data/tmp"
    // with the folder, but "tmpfile" differs from "tmp" and it is refused.
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // A trailing separator makes an empty last element.
        if (f->empty() && std::next(f) == folder.end())
            break;
        // Running out of path elements first means the path is a parent of the folder, so the end
        // must be tested before the element is read.
        if (p == path.end() || *p != *f)
            return false;
    }
    // The folder itself is no file inside it.
    return p != path.end() && !p->empty();
}

// Lists the folders whose files may be uploaded, worked out anew on each call. They are resolved
// with the same function as the path being tested, so a folder reached through a link still
// matches element by element.
std::vector<std::filesystem::path> applicationFolders() {
    std::vector<std::filesystem::path> folders = {platform::Sandbox::tmp(), platform::Sandbox::documents()};
    // The cache and its disk part may both be absent; the folder is then simply left out, and
    // files below it count as not local.
    if (auto cache = MVCache::sharedCache(); cache && cache->diskCache())
        folders.push_back(cache->diskCache()->cacheURL());
    if (auto library = platform::PhotoLibrary::shared())
        folders.push_back(library->folder());
    for (auto& folder : folders) {
        std::error_code ec;
        auto resolved = std::filesystem::weakly_canonical(folder, ec);
        // A folder that fails to resolve becomes empty rather than staying unresolved, and
        // isInside turns down an empty folder. One bad folder thus does not stop the others from
        // being checked.
        folder = ec ? std::filesystem::path() : resolved;
    }
    return folders;
}

// The reply's podcast ("ent"."info") with its author from "ext"."users"; nothing when the reply holds none.
std::shared_ptr<MVPodcastModel> podcastOfReply(const json& data) {
    // Both lookups go into one local copy, and empty() is true for null as well as for {}, so a
    // missing "info" and a bare one end the same way: nullptr, which the callers report as a
    // failure.
    const json info = dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "info");
    if (info.empty())
        return nullptr;
    auto podcast = MVPodcastModel::modelFromResponseJSONDictionary(info);
    if (!podcast)
        return nullptr;
    // The podcast's own fields give only the author's id; the author is looked up by that id among
    // the reply's users. The result can be null, which handleResponse allows for when it merges
    // into a listed podcast.
    podcast->user =
        MVUserModel::userWithId(podcast->userId, arrayValueForKey(dictionaryValueForKey(data, "ext"), "users"));
    return podcast;
}

} // namespace

// The factory passed here builds the instance from its saved file, so the list can show stored
// podcasts before a page has been fetched.
std::shared_ptr<MVTeacherPodcastManager> MVTeacherPodcastManager::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVTeacherPodcastManager>::get([] { return modelFromDisk(); });
}

// Takes effect for uploads started afterwards: uploadVideo reads the starter at the moment it
// begins, and an upload already running keeps what started it.
void MVTeacherPodcastManager::setVideoUploaderStarter(VideoUploaderStarter starter) {
    MV_CHECK_MAIN_LOOP();
    uploaderHook().starter = std::move(starter);
}

void MVTeacherPodcastManager::init() {
    MV_CHECK_MAIN_LOOP();
    QBListModel::init();
    observeAccountChanges();
}

// Static, because the reply handler of a deletion calls it from a lambda that does not capture
// this.
void MVTeacherPodcastManager::postUpdated() {
    platform::NotificationCenter::defaultCenter().post(kUpdatedNotification);
}

std::shared_ptr<QBRequestHandle>
MVTeacherPodcastManager::postWithParameters(json parameters, ResponseBlock successBlock, FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = storeAccount();
    // Overwrites any "owner" passed in, so the page asked for belongs to the same account id that
    // the reply is checked against.
    parameters["owner"] = account;
    // failureBlock is copied into both callbacks because either may need it: the success path also
    // ends in a failure when the account has changed. successBlock has a single user and can be
    // moved.
    return MVHttpRequest::postWithSuffix(
        "ugc/live/get", parameters,
        [account, successBlock = std::move(successBlock), failureBlock](const json& data,
                                                                        const std::optional<std::string>&) {
            // Another account's page never lands in this account's list or file; the caller still hears an end.
            if (storeAccount() != account) {
                if (failureBlock)
                    failureBlock(QBError{});
                return;
            }
            if (successBlock)
                successBlock(data);
        },
        [failureBlock](const QBError& error) {
            if (failureBlock)
                failureBlock(error);
        });
}

// The held list goes along with the new page, so the items are built with knowledge of what is
// already listed. The page's entity part is not used.
std::vector<std::shared_ptr<QBModel>> MVTeacherPodcastManager::dealEntity(const std::optional<json>& /*entity*/,
                                                                          const std::optional<json>& extend,
                                                                          std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    return MVPodcastPageItems(list_, std::move(list), extend);
}

// The base runs first so that the save and the observers of the notification see the list after
// its update.
void MVTeacherPodcastManager::handleListUpdate() {
    MV_CHECK_MAIN_LOOP();
    QBListModel::handleListUpdate();
    saveToDisk();
    postUpdated();
}

void MVTeacherPodcastManager::accountDataDidReload() {
    // The base has reset the list and merged the new account's file.
    handleListUpdate();
    postUpdated();
}

// Returns a new vector over the same podcast objects: reordering it leaves the list alone, while
// changing a podcast in it changes the listed one. Items of another type are skipped, so positions
// here need not match those in list_.
std::vector<std::shared_ptr<MVPodcastModel>> MVTeacherPodcastManager::podcasts() const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<MVPodcastModel>> typed;
    for (const auto& item : list_)
        if (auto podcast = std::dynamic_pointer_cast<MVPodcastModel>(item))
            typed.push_back(std::move(podcast));
    return typed;
}

// Searches from the front and returns the listed object itself, not a copy. The edit methods
// depend on that, as handleResponse finds the place to replace by comparing pointers.
std::shared_ptr<MVPodcastModel> MVTeacherPodcastManager::podcastWithId(int64_t podcastId) const {
    MV_CHECK_MAIN_LOOP();
    for (const auto& item : list_)
        if (auto podcast = std::dynamic_pointer_cast<MVPodcastModel>(item); podcast && podcast->podcastId == podcastId)
            return podcast;
    return nullptr;
}

void MVTeacherPodcastManager::changePodcastCount(int64_t delta) {
    // No teacher profile outside the teacher edition: nothing to count then.
    auto profile = MVTeacherProfileManager::sharedManager();
    if (!profile)
        return;
    // A deletion of a podcast the count never knew must not show a negative count.
    profile->setPodcastCount(std::max<int64_t>(saturatingAdd(profile->podcastCount(), delta), 0));
}

// ---- local files

std::optional<std::filesystem::path> MVTeacherPodcastManager::localFilePath(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    // A std::string can hold a NUL, but file calls taking C strings stop at it. Such a text is
    // refused so that the path checked and the path opened cannot differ.
    if (text.empty() || text.find('\0') != std::string::npos)
        return std::nullopt;
    std::filesystem::path path;
    // A leading slash is taken as a plain path without any parsing, so characters with a meaning
    // in addresses stay part of the file name.
    if (text.front() == '/') {
        path = text;
    } else {
        // Only a file address: every other scheme (web, streaming) is an address, sent as it is.
        const auto url = platform::MediaURL::parse(text);
        if (!url || !url->isFile())
            return std::nullopt;
        path = url->path;
    }
    // A file address can still carry a relative path, whose meaning would depend on the working
    // directory; it is refused before resolving.
    if (!path.is_absolute())
        return std::nullopt;
    // Resolved first, so neither ".." nor a link leads out of the folders.
    std::error_code ec;
    // weakly_canonical resolves the part that exists and normalises the rest, so a file still to
    // be written gets an answer too. The resolved form is what is returned, so callers open
    // exactly the path that was compared.
    const auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return std::nullopt;
    for (const auto& folder : applicationFolders())
        if (isInside(resolved, folder))
            return resolved;
    return std::nullopt;
}

// Applies the same rule as localFilePath and drops the path. The video methods use the answer to
// choose between uploading and posting the text as an address.
bool MVTeacherPodcastManager::isFilePath(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    return localFilePath(text).has_value();
}

// ---- replies

std::shared_ptr<MVPodcastModel> MVTeacherPodcastManager::handleResponse(const json& data,
                                                                        const std::shared_ptr<MVPodcastModel>& old) {
    MV_CHECK_MAIN_LOOP();
    // Parsed before anything is touched: a reply without a podcast leaves list, file and count as
    // they were, and the caller turns the null into a failure.
    auto podcast = podcastOfReply(data);
    if (!podcast)
        return nullptr;
    // An edit writes into the existing object, so everyone holding that pointer sees the new
    // values. If the object has left the list while the request ran, it still takes the values but
    // is not put back, and the count stays the same.
    if (old) {
        // Saved before the loop, because copying all properties also overwrites the author, with
        // null when the reply names none.
        auto author = old->user;
        for (const auto& property : MVPodcastModel::modelClass().properties())
            property.copy(*old, *podcast);
        // A reply that names no author must not cost the listed podcast its own.
        if (!old->user)
            old->user = author;
        // Changed in place: a page on its way keeps the change.
        if (auto it = std::find(list_.begin(), list_.end(), std::static_pointer_cast<QBModel>(old)); it != list_.end())
            replaceItem(static_cast<size_t>(it - list_.begin()), old);
    } else {
        // Only this branch raises the count. An edit that arrived here with a null old podcast
        // would be listed a second time and counted as new, so the edit methods look the podcast
        // up first.
        insertItem(0, podcast);
        changePodcastCount(1);
    }
    saveToDisk();
    postUpdated();
    // For an edit the caller gets the listed object rather than the one parsed from the reply,
    // which was just a source of values.
    return old ? old : podcast;
}

// ---- deleting

void MVTeacherPodcastManager::deletePodcastWithPodcastId(int64_t podcastId, Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = storeAccount();
    std::weak_ptr<MVTeacherPodcastManager> weak = sharedFrom(this);
    MVHttpRequest::postWithSuffix(
        "ugc/live/del", {{"lid", podcastId}},
        [weak, account, podcastId, success](const json&, const std::optional<std::string>&) {
            auto self = weak.lock();
            // The service has already deleted the podcast, so the caller still hears success.
            // List, file and count are skipped, since they may now belong to another account.
            if (!self || storeAccount() != account) {
                if (success)
                    success();
                return;
            }
            auto& list = self->list_;
            // Looked up by id at reply time, not by an index kept from the start, because pages
            // and other changes may have moved the items meanwhile.
            auto it = std::find_if(list.begin(), list.end(), [podcastId](const std::shared_ptr<QBModel>& item) {
                auto listed = std::dynamic_pointer_cast<MVPodcastModel>(item);
                return listed && listed->podcastId == podcastId;
            });
            if (it != list.end())
                self->removeItemAtIndex(static_cast<size_t>(it - list.begin()));
            // Runs even when the podcast was not found: the list is paged, so the deleted one may
            // sit on a page not loaded yet, and the profile's count covers it all the same.
            self->saveToDisk();
            self->changePodcastCount(-1);
            postUpdated();
            // Serves both outcomes of the reload below. The deletion itself is done by then, so a
            // failed reload must not be reported as a failed deletion.
            auto finish = [success] {
                if (success)
                    success();
            };
            self->getListAtFirst(true, finish, [finish](const QBError&) { finish(); });
        },
        std::move(failure));
}

// ---- audio podcasts

void MVTeacherPodcastManager::sendAudioPodcast(const std::string& suffix, json parameters, const std::string& audioPath,
                                               int64_t audioDuration,
                                               const std::vector<std::shared_ptr<MVImageModel>>& images,
                                               AudioStart audioStart, ImagesProgress imagesProgress,
                                               std::function<void(const json& data)> posted, MVErrorFailure failure) {
    // The shared second half of both ways below, with or without an audio upload: set the audio
    // fields, upload the pictures, then post. The post comes last, so a failed picture upload
    // leaves no podcast behind on the service. posted is called without a test and must be set;
    // the other callbacks may be empty.
    auto sendWithAudio = [suffix, images, imagesProgress, posted, failure](json parameters, const std::string& audio,
                                                                           int64_t duration) mutable {
        parameters["audio"] = audio;
        parameters["audiolen"] = duration;
        MVImageModel::uploadPhotosWithMVImages(
            images,
            [imagesProgress](int64_t handled) {
                if (imagesProgress)
                    imagesProgress(handled);
            },
            [suffix, parameters, posted, failure](const MVImageModel::Models& uploaded) mutable {
                // The pictures' JSON is made from the models handed back by the upload, so it can
                // be added only here. The lambda is mutable because it completes its own copy of
                // the parameters.
                parameters["pictures"] = MVPodcastModel::picturesJSON(uploaded);
                MVHttpRequest::postWithSuffix(
                    suffix, parameters, [posted](const json& data, const std::optional<std::string>&) { posted(data); },
                    [failure](const QBError& error) {
                        if (failure)
                            failure(error);
                    });
            },
            [failure](const QBError& error) {
                if (failure)
                    failure(error);
            });
    };
    const auto local = localFilePath(audioPath);
    if (!local) {
        // The podcast's recording as it is (or an address from elsewhere): nothing to upload, nothing read.
        sendWithAudio(std::move(parameters), audioPath, audioDuration);
        return;
    }
    // Reached only when there is a file to upload; for an address audioStart is not called at all,
    // so a caller must not wait for it.
    if (audioStart)
        audioStart();
    MVVoiceModel::uploadHighQualityVoiceWithLocalPath(
        local->string(), audioDuration,
        [parameters, sendWithAudio](const std::shared_ptr<MVVoiceModel>& voice) mutable {
            // The posted length comes from the uploaded voice model and replaces the caller's
            // audioDuration, which is posted unchanged only for an address.
            sendWithAudio(std::move(parameters), voice->url().value_or(""), voice->duration);
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// The account is noted before the uploads start. In the reply, a null old podcast makes
// handleResponse insert a new item; after an account change the podcast is only parsed and handed
// to success, with the list untouched. A reply without a podcast ends in failure with a default
// QBError.
void MVTeacherPodcastManager::createPodcastWithTitle(const std::string& title, const std::string& text,
                                                     const std::string& audioPath, int64_t audioDuration,
                                                     const std::vector<std::shared_ptr<MVImageModel>>& localMVImages,
                                                     AudioStart uploadAudioProgress,
                                                     ImagesProgress uploadImagesProgress, PodcastSuccess success,
                                                     MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = storeAccount();
    std::weak_ptr<MVTeacherPodcastManager> weak = sharedFrom(this);
    sendAudioPodcast(
        "ugc/live/add", {{"title", title}, {"text", text}}, audioPath, audioDuration, localMVImages,
        std::move(uploadAudioProgress), std::move(uploadImagesProgress),
        [weak, account, success, failure](const json& data) {
            auto self = weak.lock();
            // A reply for an account that signed out is kept by the service, not in another's list.
            auto podcast =
                self && storeAccount() == account ? self->handleResponse(data, nullptr) : podcastOfReply(data);
            if (!podcast) {
                if (failure)
                    failure(QBError{});
                return;
            }
            if (success)
                success(podcast);
        },
        failure);
}

// The listed object is looked up before any upload and held by the callbacks, so it stays alive
// even if the list is reloaded meanwhile. handleResponse then writes the reply's values into that
// same object.
void MVTeacherPodcastManager::updatePodcastWithPodcastId(
    int64_t podcastId, const std::string& title, const std::string& text, const std::string& audioPath,
    int64_t audioDuration, const std::vector<std::shared_ptr<MVImageModel>>& localMVImages,
    AudioStart uploadAudioProgress, ImagesProgress uploadImagesProgress, Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    auto listed = podcastWithId(podcastId);
    if (!listed) {
        if (failure)
            failure(localError(0, kEditPodcastError));
        return;
    }
    const int64_t account = storeAccount();
    std::weak_ptr<MVTeacherPodcastManager> weak = sharedFrom(this);
    sendAudioPodcast(
        "ugc/live/change", {{"lid", podcastId}, {"title", title}, {"text", text}}, audioPath, audioDuration,
        localMVImages, std::move(uploadAudioProgress), std::move(uploadImagesProgress),
        [weak, account, listed, success, failure](const json& data) {
            auto self = weak.lock();
            auto podcast =
                self && storeAccount() == account ? self->handleResponse(data, listed) : podcastOfReply(data);
            if (!podcast) {
                if (failure)
                    failure(QBError{});
                return;
            }
            if (success)
                success();
        },
        failure);
}

// ---- video podcasts

std::shared_ptr<MVLargeFileUploader> MVTeacherPodcastManager::uploadVideo(const std::string& videoPath,
                                                                          VideoUploaded successBlock,
                                                                          MVErrorFailure failureBlock,
                                                                          CompressProgress compressProgress,
                                                                          UploadProgress progressBlock) {
    MV_CHECK_MAIN_LOOP();
    const auto local = localFilePath(videoPath);
    if (!local) {
        // Only the application's own files are ever read and sent.
        if (failureBlock)
            failureBlock(localError(QBErrorTypeUpload, "File not readable"));
        return nullptr;
    }
    // Kept as a string for the callback: the cover is taken later from the same resolved file that
    // was uploaded, not from the caller's text.
    const std::string path = local->string();
    std::weak_ptr<MVTeacherPodcastManager> weak = sharedFrom(this);
    // Set once the upload has ended, so an uploader that answers at once is not held afterwards.
    auto ended = std::make_shared<bool>(false);
    // Both end callbacks call this before the caller's blocks. A block may start the next upload
    // at once, and clearing the member afterwards would drop that new uploader.
    auto done = [weak, ended] {
        *ended = true;
        if (auto self = weak.lock())
            self->uploader = nullptr;
    };
    auto onSuccess = [weak, done, path, successBlock, failureBlock](const std::optional<MVUploadResult>& result) {
        done();
        // A reply without the video's resource id is no stored video: a podcast carrying it would play nothing.
        if (!result || result->uri.empty()) {
            if (failureBlock)
                failureBlock(uploadFailure());
            return;
        }
        const std::string videoUri = result->uri;
        auto self = weak.lock();
        // Without the manager there is no cover step, but the video is stored, so its id is still
        // reported, with no cover.
        if (!self) {
            if (successBlock)
                successBlock(videoUri, std::nullopt);
            return;
        }
        // The cover is sent only after the video succeeded. Its failure is turned into a success
        // without a cover, so a finished video upload is not lost over a picture.
        self->uploadVideoCover(
            path,
            [videoUri, successBlock](const std::string& coverUri) {
                if (successBlock)
                    successBlock(videoUri, coverUri);
            },
            [videoUri, successBlock](const QBError&) {
                if (successBlock)
                    successBlock(videoUri, std::nullopt);
            });
    };
    auto onFailure = [done, failureBlock](const UploadError& error) {
        done();
        if (failureBlock)
            failureBlock(error);
    };
    // Starter and uploader both take upload progress before compress progress, the reverse of this
    // method's own parameters. Keep the order when changing either call.
    auto& starter = uploaderHook().starter;
    auto started = starter ? starter(path, kVideoBussType, onSuccess, onFailure, std::move(progressBlock),
                                     std::move(compressProgress))
                           : MVLargeFileUploader::uploadVideo(path, kVideoBussType, onSuccess, onFailure,
                                                              std::move(progressBlock), std::move(compressProgress));
    // An uploader may answer before it returns: done then sets ended to true and clears the
    // member, and storing started here would keep a finished upload. In the usual case ended is
    // still false and the member holds the upload until done runs.
    if (!*ended)
        uploader = started;
    return started;
}

void MVTeacherPodcastManager::uploadVideoCover(const std::string& videoPath, CoverUploaded successBlock,
                                               MVErrorFailure failureBlock) {
    MV_CHECK_MAIN_LOOP();
    // The path is checked again because this method can be called on its own. A refused path and a
    // video that yields no frame both leave frame null and share one failure.
    const auto local = localFilePath(videoPath);
    auto frame = local ? QBLAsset::thumbVideoWithAssetPath(local->string()) : nullptr;
    if (!frame) {
        if (failureBlock)
            failureBlock(uploadFailure());
        return;
    }
    MVUploadRequest::uploadPhotoWithImage(
        frame,
        [successBlock, failureBlock](const json& data, const std::optional<std::string>&) {
            auto image = MVImageModel::modelFromResponseJSONDictionary(data);
            // A cover is of use only through its resource id, so a reply that parses but carries
            // none, or an empty one, counts as a failed upload.
            if (!image || !image->oriUri || image->oriUri->empty()) {
                if (failureBlock)
                    failureBlock(uploadFailure());
                return;
            }
            if (successBlock)
                successBlock(*image->oriUri);
        },
        [failureBlock](const QBError& error) {
            if (failureBlock)
                failureBlock(error);
        });
}

void MVTeacherPodcastManager::sendVideoPodcast(const std::string& suffix, json parameters, const std::string& videoPath,
                                               const std::optional<std::string>& cover, bool upload,
                                               CompressProgress compressProgress, UploadProgress uploadProgress,
                                               std::function<void(const json& data)> posted, MVErrorFailure failure) {
    // Used both right away and after an upload. It takes the video and cover as arguments because
    // only the caller's branch knows whether they are the given values or fresh resource ids.
    auto send = [suffix, posted, failure](json parameters, const std::string& video,
                                          const std::optional<std::string>& cover) mutable {
        parameters["video"] = video;
        // The key is left out when there is no cover, so the service is not sent an empty cover.
        if (cover && !cover->empty())
            parameters["cover"] = *cover;
        // dump throws on invalid UTF-8 by default; with replace, a broken title or text gets
        // substitute characters in the log line instead of ending the send with an exception.
        spdlog::info("MVTeacherPodcast params {}", parameters.dump(-1, ' ', false, json::error_handler_t::replace));
        MVHttpRequest::postWithSuffix(
            suffix, parameters, [posted](const json& data, const std::optional<std::string>&) { posted(data); },
            [failure](const QBError& error) {
                if (failure)
                    failure(error);
            });
    };
    // The cover argument matters only here. After an upload the cover made from the new video is
    // posted instead, so an old cover is not paired with a different video.
    if (!upload) {
        send(std::move(parameters), videoPath, cover);
        return;
    }
    // The returned uploader is not kept here; while the upload runs it can be reached through the
    // uploader member.
    uploadVideo(
        videoPath,
        [parameters, send](const std::string& videoUri, const std::optional<std::string>& coverUri) mutable {
            send(std::move(parameters), videoUri, coverUri);
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        },
        std::move(compressProgress), std::move(uploadProgress));
}

// A local path is uploaded and gets a cover from its frame; an address is posted at once and, as
// no cover is passed, without one. The reply is handled as for an audio podcast, with the account
// check before the list is changed.
void MVTeacherPodcastManager::createVideoPodcastWithTitle(const std::string& title, const std::string& text,
                                                          const std::string& videoPath,
                                                          CompressProgress compressProgress,
                                                          UploadProgress uploadVideoProgress, PodcastSuccess success,
                                                          MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = storeAccount();
    std::weak_ptr<MVTeacherPodcastManager> weak = sharedFrom(this);
    const bool local = isFilePath(videoPath);
    if (!local)
        spdlog::info("MVTeacherPodcastManager, not file URL: {}", videoPath);
    sendVideoPodcast(
        "ugc/live/add", {{"title", title}, {"text", text}}, videoPath, std::nullopt, local, std::move(compressProgress),
        std::move(uploadVideoProgress),
        [weak, account, success, failure](const json& data) {
            auto self = weak.lock();
            auto podcast =
                self && storeAccount() == account ? self->handleResponse(data, nullptr) : podcastOfReply(data);
            if (!podcast) {
                if (failure)
                    failure(QBError{});
                return;
            }
            spdlog::info("MVTeacherPodcast success: {}", data.dump(-1, ' ', false, json::error_handler_t::replace));
            if (success)
                success(podcast);
        },
        failure);
}

// Passing the podcast's present video address with its cover edits only the texts, while a local
// path replaces both video and cover. If the account changed meanwhile, success gets a podcast
// parsed from the reply, not the listed object.
void MVTeacherPodcastManager::updateVideoPodcastWithPodcastId(int64_t podcastId, const std::string& title,
                                                              const std::string& text, const std::string& videoPath,
                                                              const std::optional<std::string>& cover,
                                                              CompressProgress compressProgress,
                                                              UploadProgress uploadVideoProgress,
                                                              PodcastSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Not held: the reply would otherwise be taken for a new podcast and raise the count.
    auto listed = podcastWithId(podcastId);
    if (!listed) {
        if (failure)
            failure(localError(0, kEditPodcastError));
        return;
    }
    const int64_t account = storeAccount();
    std::weak_ptr<MVTeacherPodcastManager> weak = sharedFrom(this);
    const bool local = isFilePath(videoPath);
    if (!local)
        spdlog::info("MVTeacherPodcastManager, not file URL: {}", videoPath);
    sendVideoPodcast(
        "ugc/live/change", {{"lid", podcastId}, {"title", title}, {"text", text}}, videoPath, cover, local,
        std::move(compressProgress), std::move(uploadVideoProgress),
        [weak, account, listed, success, failure](const json& data) {
            auto self = weak.lock();
            auto podcast =
                self && storeAccount() == account ? self->handleResponse(data, listed) : podcastOfReply(data);
            if (!podcast) {
                if (failure)
                    failure(QBError{});
                return;
            }
            if (success)
                success(podcast);
        },
        failure);
}
