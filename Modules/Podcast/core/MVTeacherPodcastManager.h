#pragma once

#include "Podcast/MVPodcastModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBHttpRequest/Upload/MVLargeFileUploader.h"
#include "Base/QBListModel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The signed-in teacher's own podcasts as one paged list ("ugc/live/get" with her id), kept in the account's own
// file ("MVTeacherPodcastManager" followed by the account id), and the only place podcasts are created, edited and
// deleted: an audio podcast uploads its recording, then its pictures, then posts; a video podcast uploads its video
// through the large-file uploader, then its first frame as the cover, then posts. The list, its file and the
// profile's podcast count change only after the service took a post, and never for an account that signed in
// meanwhile. A recording or video counts as a local file only inside the application's own folders; any other
// value is an address, sent as it is and never read. Main run loop only.
class MVTeacherPodcastManager : public QBModelOf<MVTeacherPodcastManager, QBListModel, "MVTeacherPodcastManager"> {
public:
    using MetaHooks = QBAccountSaveKey<QBListModel::MetaHooks>;

    // Posted with no object after every load and change of the list.
    static constexpr char kUpdatedNotification[] = "MVTeacherPodcastManagerUpdatedNotification";
    // An edit of a podcast the list does not hold.
    static constexpr char kEditPodcastError[] = "edit podcast error";
    static constexpr char kVideoBussType[] = "moravin_live_upvideo";

    using Success = std::function<void()>;
    using PodcastSuccess = std::function<void(const std::shared_ptr<MVPodcastModel>& podcast)>;
    // Called once, before the recording goes up.
    using AudioStart = std::function<void()>;
    // The pictures handled so far, before each one.
    using ImagesProgress = std::function<void(int64_t handled)>;
    using CompressProgress = MVLargeFileUploader::CompressProgress;
    using UploadProgress = MVLargeFileUploader::UploadProgress;
    // The video's resource id and the cover's (nothing when the cover failed).
    using VideoUploaded = std::function<void(const std::string& videoUri, const std::optional<std::string>& coverUri)>;
    using CoverUploaded = std::function<void(const std::string& coverUri)>;
    // What starts a video upload; the large-file uploader unless a test stands in for it.
    using VideoUploaderStarter = std::function<std::shared_ptr<MVLargeFileUploader>(
        const std::string& filePath, const std::string& bussType, MVLargeFileUploader::Success success,
        MVLargeFileUploader::Failure failure, UploadProgress progress, CompressProgress compressProgress)>;

    // The video upload in progress; nothing once it ended.
    std::shared_ptr<MVLargeFileUploader> uploader;

    static std::shared_ptr<MVTeacherPodcastManager> sharedInstance();
    // An empty starter puts the large-file uploader back.
    static void setVideoUploaderStarter(VideoUploaderStarter starter);

    void init() override;

    const QBModelClass* itemClass() const override { return &MVPodcastModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
    // Delegates, a debounced save, then the notification.
    void handleListUpdate() override;

    std::vector<std::shared_ptr<MVPodcastModel>> podcasts() const;
    std::shared_ptr<MVPodcastModel> podcastWithId(int64_t podcastId) const;

    // Success comes once the first page was fetched again, whether or not that fetch worked.
    void deletePodcastWithPodcastId(int64_t podcastId, Success success, MVErrorFailure failure);

    void createPodcastWithTitle(const std::string& title, const std::string& text, const std::string& audioPath,
                                int64_t audioDuration, const std::vector<std::shared_ptr<MVImageModel>>& localMVImages,
                                AudioStart uploadAudioProgress, ImagesProgress uploadImagesProgress,
                                PodcastSuccess success, MVErrorFailure failure);
    // Refused with "edit podcast error" before anything is sent when the list does not hold the podcast.
    void updatePodcastWithPodcastId(int64_t podcastId, const std::string& title, const std::string& text,
                                    const std::string& audioPath, int64_t audioDuration,
                                    const std::vector<std::shared_ptr<MVImageModel>>& localMVImages,
                                    AudioStart uploadAudioProgress, ImagesProgress uploadImagesProgress,
                                    Success success, MVErrorFailure failure);
    void createVideoPodcastWithTitle(const std::string& title, const std::string& text, const std::string& videoPath,
                                     CompressProgress compressProgress, UploadProgress uploadVideoProgress,
                                     PodcastSuccess success, MVErrorFailure failure);
    // A video path that is no local file keeps the podcast's video and cover as given. Refused with "edit podcast
    // error" before any upload when the list does not hold the podcast. Success gets the list's own object.
    void updateVideoPodcastWithPodcastId(int64_t podcastId, const std::string& title, const std::string& text,
                                         const std::string& videoPath, const std::optional<std::string>& cover,
                                         CompressProgress compressProgress, UploadProgress uploadVideoProgress,
                                         PodcastSuccess success, MVErrorFailure failure);

    // The video, then its cover; a failed cover still succeeds, without a cover. A path that is no local file
    // fails at once, unread.
    std::shared_ptr<MVLargeFileUploader> uploadVideo(const std::string& videoPath, VideoUploaded successBlock,
                                                     MVErrorFailure failureBlock, CompressProgress compressProgress,
                                                     UploadProgress progressBlock);
    // The local video's first frame as a photo; success gets its resource id.
    void uploadVideoCover(const std::string& videoPath, CoverUploaded successBlock, MVErrorFailure failureBlock);

    // The podcast of a write's reply with its author. With an old podcast, the old object takes the reply's values
    // and keeps its place; without, the reply's podcast goes first and the profile's count rises. Saved and
    // announced. Nothing when the reply holds no podcast.
    std::shared_ptr<MVPodcastModel> handleResponse(const nlohmann::json& data,
                                                   const std::shared_ptr<MVPodcastModel>& oldPodcast);

    // Whether the text names a local file: an absolute path or a file address inside the application's own folders
    // (temporary, documents, the voice cache, the picker's library); the file itself need not exist yet.
    static bool isFilePath(const std::string& text);
    // The file the text names when it is a local file in that sense.
    static std::optional<std::filesystem::path> localFilePath(const std::string& text);

protected:
    void accountDataDidReload() override;

private:
    void sendAudioPodcast(const std::string& suffix, nlohmann::json parameters, const std::string& audioPath,
                          int64_t audioDuration, const std::vector<std::shared_ptr<MVImageModel>>& images,
                          AudioStart audioStart, ImagesProgress imagesProgress,
                          std::function<void(const nlohmann::json& data)> posted, MVErrorFailure failure);
    void sendVideoPodcast(const std::string& suffix, nlohmann::json parameters, const std::string& videoPath,
                          const std::optional<std::string>& cover, bool upload, CompressProgress compressProgress,
                          UploadProgress uploadProgress, std::function<void(const nlohmann::json& data)> posted,
                          MVErrorFailure failure);
    void changePodcastCount(int64_t delta);
    static void postUpdated();
};
