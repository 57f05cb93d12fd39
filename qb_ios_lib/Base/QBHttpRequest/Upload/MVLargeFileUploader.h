#pragma once

#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBHttpRequest/Upload/MVVideoReencoder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

class MVUploadVideoCache;

// Reason codes of upload errors (errorType 3).
enum : int64_t {
    kUploadErrorCompressFailed = 1,
    kUploadErrorFileTooLarge = 2,
    // The service gave a block size of 0 or less, or one above the setting "upload_max_block_bytes".
    kUploadErrorBadBlockSize = 3,
    // The file to upload is missing or cannot be read.
    kUploadErrorUnreadableFile = 4,
};

class UploadError : public QBError {
public:
    static UploadError compressErrorWithMessage(const std::string& message);
    static UploadError errorWithQBError(const QBError& error);
    // The service lost track of the block upload: starting over with the whole file can succeed.
    bool retryWholeFile() const;
};

struct MVUploadResult {
    std::string md5;
    std::string uri;

    // Nothing when "uri" is missing, empty or not text.
    static std::optional<MVUploadResult> fromDictionary(const nlohmann::json& dict);
};

// Uploads one large local file (a recorded video): optional re-encode, size limit, sample and full digest
// checks so a file the service holds is never sent again, one request under 2 MiB, else numbered blocks
// whose progress is recorded on disk so an interrupted upload resumes. Main run loop only. Requests in
// flight keep the uploader alive; keep it to be able to cancel.
class MVLargeFileUploader : public std::enable_shared_from_this<MVLargeFileUploader> {
public:
    using UploadProgress = std::function<void(int64_t totalBytes, int64_t bytesSent)>;
    using CompressProgress = std::function<void(float fraction)>;
    using Success = std::function<void(const std::optional<MVUploadResult>& result)>;
    using Failure = std::function<void(const UploadError& error)>;
    // Makes the re-encoder of a source into a destination, or gives the failure text when the source has no
    // video track or no re-encoder can be made for it.
    using ReencoderFactory = std::function<std::variant<std::shared_ptr<MVVideoReencoder>, std::string>(
        const std::filesystem::path& source, const std::filesystem::path& destination)>;

    static constexpr int64_t kDefaultMaxSize = 104857600;
    static constexpr int64_t kSingleUploadLimit = 2097152;

    MVLargeFileUploader();

    static std::shared_ptr<MVLargeFileUploader> uploadVideo(const std::string& filePath, const std::string& bussType,
                                                            Success successBlock, Failure failureBlock,
                                                            UploadProgress progressBlock,
                                                            CompressProgress compressProgressBlock);
    static std::shared_ptr<MVLargeFileUploader> uploadVideo(const std::string& filePath, const std::string& bussType,
                                                            Success successBlock, Failure failureBlock);

    void uploadFile(const std::string& filePath, const std::string& bussType, Success successBlock,
                    Failure failureBlock);
    // No callback of the caller runs after this; the resume record stays.
    void cancel();

    bool shouldCompress = false;
    int64_t maxSize = kDefaultMaxSize;
    UploadProgress uploadProgressBlock;
    CompressProgress compressProgressBlock;
    // The default re-encodes with libav to H.264; tests install their own.
    ReencoderFactory reencoderFactory;

    const std::string& filePath() const { return filePath_; }
    const std::string& bussType() const { return bussType_; }
    const std::string& compressedFilePath() const { return compressedFilePath_; }
    int64_t currentIndex() const { return currentIndex_; }
    int64_t sectionSize() const { return sectionSize_; }
    int64_t uploadId() const { return uploadId_; }
    bool isCanceled() const { return isCanceled_; }
    bool hasRetryed() const { return hasRetryed_; }

    // Hardware version number of a phone model; a model the table does not know counts as 200.
    static double hardwareVersionForModel(const std::string& model);
    static bool isCompressCompat();
    // "videos/<md5 of the source path>.mp4" in the documents folder; makes the folder.
    static std::filesystem::path compressedPathWithFile(const std::string& source);

    // Bytes of block i for the current file and block size: the whole rest when it is at most two blocks.
    int64_t dataLengthForSection(int64_t index) const;
    bool hasMoreSection(int64_t index) const;

private:
    using Continue = std::function<void()>;

    void compressCompletion(Continue completion, Failure failure);
    void afterCompress();
    bool checkLargeFile() const;
    void sampleCheck(std::function<void(bool same)> next);
    void allCheckWithBussType(std::function<void(const std::optional<MVUploadResult>&)> next);
    void choose(const std::optional<MVUploadResult>& result);
    bool shouldUploadWithoutSection() const;
    void uploadOnce();
    void recover();
    void sectionInit();
    void startSections();
    void uploadSection(int64_t index);
    void saveForRecover();
    // Reports the bytes the request in flight has written, after bytesBefore bytes of the file.
    void configureSectionUploadProgressHandle(int64_t bytesBefore);
    void uploadComplete();
    void removeRecoverInfo();
    void clearCompressedFile();
    void setUpErrorMessage(UploadError& error) const;
    void notifySuccess(const std::optional<MVUploadResult>& result);
    void notifyProgress(int64_t bytesSent);
    void notifyFailure(const UploadError& error);
    void stepFailed(const QBError& error);
    // The step-failure handler; refers to the uploader weakly.
    std::function<void(const QBError&)> failureBlock();
    int64_t totalSize() const;
    void resetProgress();

    std::string filePath_;
    std::string bussType_;
    std::string compressedFilePath_;
    Success uploadSuccessBlock_;
    Failure uploadFailureBlock_;
    std::shared_ptr<MVVideoReencoder> encoder_;
    std::filesystem::path encoderDestination_;
    std::unique_ptr<std::ifstream> fileHandle_;
    std::shared_ptr<QBRequestHandle> currentRequest_;
    int64_t currentIndex_ = 0;
    int64_t sectionSize_ = 0;
    int64_t uploadId_ = 0;
    std::shared_ptr<MVUploadVideoCache> uploadCache_;
    bool isCanceled_ = false;
    bool hasRetryed_ = false;
};
