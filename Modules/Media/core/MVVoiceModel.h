#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A voice clip: its length in whole seconds, its address and, once uploaded, its path on the service. A local
// clip lives only in the voice cache and its stored address is its cache key; a remote one is a web address.
class MVVoiceModel : public QBModelOf<MVVoiceModel, QBModel, "MVVoiceModel"> {
public:
    using UploadSuccess = std::function<void(const std::shared_ptr<MVVoiceModel>& voice)>;
    using UploadFailure = MVErrorFailure;

    static constexpr const char* kLowQualitySuffix = "upload/onceaudio";
    static constexpr const char* kHighQualitySuffix = "upload/liveaudio";
    static constexpr const char* kFilePartName = "data";
    static constexpr const char* kFileName = "chat.wav";
    static constexpr const char* kMimeType = "application/octet-stream";
    static constexpr const char* kBussType = "moravin_im_audio";
    // The failure text when the clip's file cannot be read; nothing is sent then.
    static constexpr const char* kUnreadableFileMessage = "无法读取录音文件";
    // The failure text when the service's answer describes no clip.
    static constexpr const char* kUploadFailedMessage = "上传失败";

    // Table fields: "url" holds the stored address (the cache key of a local clip); "uri" is in the server
    // form only.
    std::optional<std::string> storedUrl;
    std::optional<std::string> uri;
    int64_t duration = 0;

    static void describeProperties(QBPropertyTable<MVVoiceModel>& table);

    static std::shared_ptr<MVVoiceModel> initWithCacheKey(const std::string& cacheKey, int64_t duration);

    // Remote only for a web address ("http://" or "https://"); everything else is a cache key.
    bool isLocal() const;
    const std::optional<std::string>& cacheKey() const { return storedUrl; }
    // A remote clip's address, or the voice cache's file address for a local clip's key.
    std::optional<std::string> url() const;
    void setUrl(std::optional<std::string> url) { storedUrl = std::move(url); }
    void setDuration(int64_t seconds) { duration = seconds; }

    // The clip at the local file address goes to "upload/onceaudio" (low quality) or "upload/liveaudio"
    // (high quality); the clip handed back carries the length given here. Callbacks run on the main loop.
    static void uploadLowQualityVoiceWithLocalPath(const std::string& localPath, int64_t duration,
                                                   UploadSuccess success, UploadFailure failure);
    static void uploadHighQualityVoiceWithLocalPath(const std::string& localPath, int64_t duration,
                                                    UploadSuccess success, UploadFailure failure);

    // The bytes of a local file address (or an absolute path); nothing when it names no readable file.
    static std::optional<std::string> readLocalFile(const std::string& localPath);
};
