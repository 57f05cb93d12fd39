/*
 * Turns a voice clip's stored address into something playable and uploads recorded clips. One
 * field, storedUrl, holds either a cache key or a web address, and isLocal tells them apart by
 * prefix, which decides how url resolves it. Both public uploads differ only in the suffix they
 * pass to the shared upload helper, which reads the file, sends it and builds a model from the
 * reply.
 */
#include "Media/MVVoiceModel.h"

#include "Funtion/Audio/QBLAudioRecorder.h"
#include "Funtion/Cache/MVCache.h"

#include "platform/RunLoop.h"
#include "platform/media/MediaTypes.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>
#include <utility>

namespace {

bool hasPrefix(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

void upload(const char* suffix, const std::string& localPath, int64_t duration, MVVoiceModel::UploadSuccess success,
            MVVoiceModel::UploadFailure failure) {
    auto data = MVVoiceModel::readLocalFile(localPath);
    if (!data) {
        // An upload without its file part would only earn a confusing answer from the service.
        spdlog::warn("voice upload: the clip's file cannot be read");
        // Posted rather than called directly, so the caller's failure handler does not run before
        // the upload call has returned.
        platform::RunLoop::main().post([failure = std::move(failure)] {
            if (failure)
                failure(QBError{.errorType = QBErrorTypeUpload, .errMessage = MVVoiceModel::kUnreadableFileMessage});
        });
        return;
    }
    // The failure handler goes in twice: captured for a reply that describes no clip, and as the
    // request's own handler for a failed request.
    MVHttpRequest::uploadWithSuffix(
        suffix, data, MVVoiceModel::kFilePartName, MVVoiceModel::kFileName, MVVoiceModel::kMimeType,
        {{"busstype", MVVoiceModel::kBussType}},
        [duration, success, failure](const nlohmann::json& reply, const std::optional<std::string>&) {
            auto voice = MVVoiceModel::modelFromResponseJSONDictionary(reply);
            // A reply without the clip's address is no stored clip: a message carrying it would play nothing.
            if (!voice || !voice->storedUrl || voice->storedUrl->empty()) {
                if (failure)
                    failure(QBError{.errMessage = MVVoiceModel::kUploadFailedMessage});
                return;
            }
            // The caller's length replaces whatever duration the reply carried.
            voice->duration = duration;
            if (success)
                success(voice);
        },
        failure);
}

} // namespace

void MVVoiceModel::describeProperties(QBPropertyTable<MVVoiceModel>& table) {
    table.property("duration", &MVVoiceModel::duration, {.server = {"duration"}})
        .property("url", &MVVoiceModel::storedUrl, {.server = {"url"}})
        .property("uri", &MVVoiceModel::uri, {.server = {"uri"}, .transient = true});
}

std::shared_ptr<MVVoiceModel> MVVoiceModel::initWithCacheKey(const std::string& cacheKey, int64_t duration) {
    auto voice = create();
    voice->storedUrl = cacheKey;
    voice->duration = duration;
    return voice;
}

// A clip with no address at all counts as local, so url then asks the cache with an empty key.
bool MVVoiceModel::isLocal() const {
    // A clip served over https is remote too: read as a cache key it would play nothing.
    return !storedUrl || !(hasPrefix(*storedUrl, "http://") || hasPrefix(*storedUrl, "https://"));
}

std::optional<std::string> MVVoiceModel::url() const {
    if (!isLocal())
        return storedUrl;
    auto file = MVCache::sharedCache()->voiceFileURLWithForCacheKey(storedUrl);
    // A key the cache finds no file for gives no address.
    if (!file)
        return std::nullopt;
    return QBLAudioRecorder::fileURLForPath(file->string());
}

std::optional<std::string> MVVoiceModel::readLocalFile(const std::string& localPath) {
    std::filesystem::path path;
    // Accepts a bare absolute path as it stands; other text must parse as a file address, so a web
    // address yields nothing.
    if (hasPrefix(localPath, "/")) {
        path = localPath;
    } else {
        const auto url = platform::MediaURL::parse(localPath);
        if (!url || !url->isFile())
            return std::nullopt;
        path = url->path;
    }
    // The error_code overload reports a failed lookup as false instead of throwing. Directories
    // are turned away here too.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reaching the end of the file is normal, so only a read error is tested. An empty file
    // returns an empty string, which still counts as read.
    if (in.bad())
        return std::nullopt;
    return bytes;
}

void MVVoiceModel::uploadLowQualityVoiceWithLocalPath(const std::string& localPath, int64_t duration,
                                                      UploadSuccess success, UploadFailure failure) {
    upload(kLowQualitySuffix, localPath, duration, std::move(success), std::move(failure));
}

void MVVoiceModel::uploadHighQualityVoiceWithLocalPath(const std::string& localPath, int64_t duration,
                                                       UploadSuccess success, UploadFailure failure) {
    upload(kHighQualitySuffix, localPath, duration, std::move(success), std::move(failure));
}
