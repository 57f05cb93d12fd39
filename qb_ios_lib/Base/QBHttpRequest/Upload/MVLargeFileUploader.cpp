/*
 * Takes one local file to the service in a chain of asynchronous steps: an optional re-encode, the
 * readability and size checks, the digest checks, then a single request or a run of blocks. A step
 * stores its request in currentRequest_, and the success closure clears it and starts what
 * follows; request failures meet in stepFailed, which either restarts the upload once or reports
 * the error. filePath_ is the key of the resume record and of the re-encoded copy, while
 * compressedFilePath_ names the bytes that are sent. isCanceled_ silences the caller's callbacks,
 * so the notify methods test it first.
 */
#include "Base/QBHttpRequest/Upload/MVLargeFileUploader.h"

#include "Base/QBHttpRequest/Upload/MVVideoReencoder.h"

#include "Base/Device/QBDevice.h"
#include "Base/QBAdditions/QBFileAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBHttpRequestOperation.h"
#include "Base/QBHttpRequest/Upload/MVUploadVideoCache.h"

#include "platform/EngineLibrary.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/Md5.h"
#include "platform/Settings.h"
#include "platform/WeakCall.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// The most a block may hold when the settings name no other limit; a block is read into memory whole.
constexpr int64_t kDefaultMaxBlockSize = 64LL << 20;

// A number, or decimal text, that fits 64 bits; nothing otherwise.
std::optional<int64_t> int64FromValue(const nlohmann::json& dict, const char* key) {
    if (!dict.is_object() || !dict.contains(key))
        return std::nullopt;
    const auto& value = dict.at(key);
    // Tested before is_number_integer, which is also true for unsigned values: a number above the
    // int64_t maximum would otherwise wrap to a negative one.
    if (value.is_number_unsigned()) {
        auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_float()) {
        // Converting a value outside the range (or not a number) would be undefined.
        double number = std::trunc(value.get<double>());
        // The negated range also refuses NaN, for which both comparisons are false. The upper
        // bound is exclusive because 2^63 is one more than an int64_t can hold. A value of 12.9
        // arrives here as 12.
        if (!(number >= -0x1p63 && number < 0x1p63))
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        int64_t result = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
        // The whole text must be consumed: "42" gives 42, while "42 ", "4x" and " 42" give
        // nothing. Digits that overflow 64 bits set ec and are refused too.
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty())
            return result;
    }
    return std::nullopt;
}

// A non-zero number, or text that begins with 1-9, Y or T in either case.
bool boolFromValue(const nlohmann::json& dict, const char* key) {
    if (!dict.is_object() || !dict.contains(key))
        return false;
    const auto& value = dict.at(key);
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty())
            return false;
        char c = text.front();
        // The first character alone decides: "12" and "true" are true, "01" and " 1" are false.
        return (c >= '1' && c <= '9') || c == 'y' || c == 'Y' || c == 't' || c == 'T';
    }
    return false;
}

UploadError uploadError(int64_t code, std::string message) {
    UploadError error;
    error.errorType = QBErrorTypeUpload;
    error.errorCode = code;
    error.errMessage = std::move(message);
    return error;
}

using platform::localized;

// A block size the uploader can read into memory: positive and at most the setting "upload_max_block_bytes".
bool isUsableBlockSize(int64_t size) {
    // The setting is read on every call, so lowering it also makes recover() reject a saved record
    // whose blocks are now too large.
    return size > 0 && size <= platform::Settings::shared().integer("upload_max_block_bytes", kDefaultMaxBlockSize);
}

} // namespace

// ---- UploadError

UploadError UploadError::compressErrorWithMessage(const std::string& message) {
    return uploadError(kUploadErrorCompressFailed, message);
}

UploadError UploadError::errorWithQBError(const QBError& error) {
    // A base reference cannot be turned into the derived type, so the fields are copied one by
    // one; a field added to QBError has to be added here to reach the failure callback.
    UploadError result;
    result.errorCode = error.errorCode;
    result.errorType = error.errorType;
    result.errMessage = error.errMessage;
    result.isCancel = error.isCancel;
    result.response = error.response;
    return result;
}

bool UploadError::retryWholeFile() const {
    // Errors made in this class carry QBErrorTypeUpload, so a bad block size, an unreadable file
    // or a failed re-encode does not trigger a restart.
    return errorType == QBErrorTypeServer && (errorCode == -2 || errorCode == -3 || errorCode == -4);
}

// ---- MVUploadResult

std::optional<MVUploadResult> MVUploadResult::fromDictionary(const nlohmann::json& dict) {
    if (!dict.is_object())
        return std::nullopt;
    auto uri = dict.find("uri");
    if (uri == dict.end() || !uri->is_string() || uri->get_ref<const std::string&>().empty())
        return std::nullopt;
    MVUploadResult result;
    result.uri = uri->get<std::string>();
    // The digest is optional: without a text "md5" the result still counts and its md5 stays
    // empty.
    auto md5 = dict.find("md5");
    if (md5 != dict.end() && md5->is_string())
        result.md5 = md5->get<std::string>();
    return result;
}

// ---- MVLargeFileUploader

MVLargeFileUploader::MVLargeFileUploader() : uploadCache_(MVUploadVideoCache::sharedUploadVideoInfoCache()) {
    // The library is looked up when a re-encode is wanted, not at construction, so uploads that
    // need no re-encode work without it. A failed lookup becomes the text alternative of the
    // variant, which compressCompletion reports as a compress failure.
    reencoderFactory =
        [](const std::filesystem::path& source,
           const std::filesystem::path& destination) -> std::variant<std::shared_ptr<MVVideoReencoder>, std::string> {
        auto library = platform::engineObject<MVVideoReencoderLibrary>(MVVideoReencoderLibrary::kName,
                                                                       MVVideoReencoderLibrary::kEntry);
        if (!library.ok())
            return "The video encoder is not available (" + library.error() + ").";
        return library.value()->reencoderForFile(source, destination);
    };
}

std::shared_ptr<MVLargeFileUploader> MVLargeFileUploader::uploadVideo(const std::string& filePath,
                                                                      const std::string& bussType, Success successBlock,
                                                                      Failure failureBlock,
                                                                      UploadProgress progressBlock,
                                                                      CompressProgress compressProgressBlock) {
    MV_CHECK_MAIN_LOOP();
    // The uploader has to be owned by a shared_ptr: uploadFile relies on weak_from_this, and the
    // later steps call shared_from_this, which throws for an object without such an owner.
    auto uploader = std::make_shared<MVLargeFileUploader>();
    uploader->shouldCompress = true;
    // The progress callbacks are set before uploadFile because that call can run several steps,
    // and so report to the caller, before it returns.
    uploader->uploadProgressBlock = std::move(progressBlock);
    uploader->compressProgressBlock = std::move(compressProgressBlock);
    uploader->uploadFile(filePath, bussType, std::move(successBlock), std::move(failureBlock));
    return uploader;
}

std::shared_ptr<MVLargeFileUploader> MVLargeFileUploader::uploadVideo(const std::string& filePath,
                                                                      const std::string& bussType, Success successBlock,
                                                                      Failure failureBlock) {
    MV_CHECK_MAIN_LOOP();
    return uploadVideo(filePath, bussType, std::move(successBlock), std::move(failureBlock), nullptr, nullptr);
}

void MVLargeFileUploader::uploadFile(const std::string& filePath, const std::string& bussType, Success successBlock,
                                     Failure failureBlock) {
    MV_CHECK_MAIN_LOOP();
    filePath_ = filePath;
    bussType_ = bussType;
    uploadSuccessBlock_ = std::move(successBlock);
    uploadFailureBlock_ = std::move(failureBlock);
    resetProgress();
    // The re-encode phase holds the uploader only weakly, unlike the requests that follow. The
    // caller must therefore keep its pointer at least until the re-encode ends; if it lets go
    // earlier, neither completion nor failure is delivered.
    std::weak_ptr<MVLargeFileUploader> weak = weak_from_this();
    auto handler = this->failureBlock();
    compressCompletion(platform::weakCall(weak, [](MVLargeFileUploader& self) { self.afterCompress(); }),
                       [handler](const UploadError& error) { handler(error); });
}

// Clears what belongs to one run and leaves isCanceled_ and hasRetryed_ alone. hasRetryed_ must
// survive because stepFailed restarts through uploadFile: clearing it here would let a service
// that keeps answering with a retry code restart the upload without end.
void MVLargeFileUploader::resetProgress() {
    fileHandle_.reset();
    currentRequest_.reset();
    currentIndex_ = 0;
    sectionSize_ = 0;
    uploadId_ = 0;
}

void MVLargeFileUploader::cancel() {
    MV_CHECK_MAIN_LOOP();
    // Set before anything is cancelled, so that a callback fired by the cancelling itself finds
    // the flag and stays quiet. Nothing sets it back, so a new upload after a cancel needs a new
    // uploader.
    isCanceled_ = true;
    if (encoder_) {
        // encoder_ is emptied before cancel() runs, since the encoder's closures take an empty
        // encoder_ as the sign to do nothing.
        auto encoder = std::move(encoder_);
        encoder_.reset();
        encoder->cancel();
        std::error_code ec;
        // The unfinished output has to go: compressCompletion takes an existing file at this path
        // for a finished re-encode and would upload the fragment next time.
        std::filesystem::remove(encoderDestination_, ec);
    }
    if (auto request = std::move(currentRequest_))
        request->cancel();
    fileHandle_.reset();
}

// ---- re-encode

double MVLargeFileUploader::hardwareVersionForModel(const std::string&) {
    MV_CHECK_MAIN_LOOP();
    // No table of phone models on this platform: every model counts as unknown, so as fit to re-encode.
    return 200;
}

bool MVLargeFileUploader::isCompressCompat() {
    MV_CHECK_MAIN_LOOP();
    // With hardwareVersionForModel fixed at 200 this holds for every model, so shouldCompress
    // alone decides whether a re-encode is tried.
    return hardwareVersionForModel(QBDevice::deviceModel()) >= 6.7;
}

std::filesystem::path MVLargeFileUploader::compressedPathWithFile(const std::string& source) {
    MV_CHECK_MAIN_LOOP();
    auto folder = QBFileAdditions::documentPath() / "videos";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Hashing the path gives a file name of fixed form without separators, and the same source
    // path maps to the same copy on each run. That lets a later upload find the copy and
    // clearCompressedFile work out its name again.
    return folder / (platform::md5Hex(source) + ".mp4");
}

void MVLargeFileUploader::compressCompletion(Continue completion, Failure failure) {
    // Without a re-encode the source itself is what gets sent; clearCompressedFile later
    // recognises this case by the two paths being equal.
    if (!shouldCompress || !isCompressCompat()) {
        compressedFilePath_ = filePath_;
        completion();
        return;
    }
    auto destination = compressedPathWithFile(filePath_);
    std::error_code ec;
    // A copy left by an earlier run is used as it is. This also serves the restart in stepFailed,
    // which comes back through here and need not encode again.
    if (std::filesystem::is_regular_file(destination, ec)) {
        compressedFilePath_ = destination.string();
        completion();
        return;
    }
    compressedFilePath_ = destination.string();
    auto made = reencoderFactory ? reencoderFactory(filePath_, destination)
                                 : std::variant<std::shared_ptr<MVVideoReencoder>, std::string>(
                                       std::string("Compress video failed no encoder"));
    if (auto* message = std::get_if<std::string>(&made)) {
        failure(UploadError::compressErrorWithMessage(*message));
        return;
    }
    auto encoder = std::get<std::shared_ptr<MVVideoReencoder>>(made);
    if (!encoder) {
        failure(UploadError::compressErrorWithMessage("Compress video failed no encoder"));
        return;
    }
    encoder_ = encoder;
    encoderDestination_ = destination;
    std::weak_ptr<MVLargeFileUploader> weak = weak_from_this();
    // The local encoder pointer keeps the object alive through start() even if the finishing
    // closure runs inside that call and resets encoder_.
    encoder->start(
        [weak](float fraction) {
            auto self = weak.lock();
            if (self && self->encoder_ && !self->isCanceled_ && self->compressProgressBlock)
                self->compressProgressBlock(fraction);
        },
        [weak, completion, failure](MVVideoReencoder::Status status, const std::string& description) {
            auto self = weak.lock();
            if (!self || !self->encoder_)
                return; // cancelled
            // Cleared before completion() or failure(), so later encoder callbacks are ignored and
            // a cancel() during the upload does not delete the finished copy.
            self->encoder_.reset();
            switch (status) {
            case MVVideoReencoder::Status::Completed:
                completion();
                break;
            case MVVideoReencoder::Status::Cancelled:
                break;
            case MVVideoReencoder::Status::Failed:
                failure(UploadError::compressErrorWithMessage(description));
                break;
            }
        });
}

// ---- checks

int64_t MVLargeFileUploader::totalSize() const {
    // Asked from the disk on each call, not remembered, so a file that changes size during the
    // upload shows up in the block arithmetic and in the progress totals.
    return static_cast<int64_t>(QBFileAdditions::fileSize(compressedFilePath_));
}

bool MVLargeFileUploader::checkLargeFile() const {
    // The limit itself is refused: with the default, 104857600 bytes fail and 104857599 pass. The
    // size is that of the file to be sent, so a larger source can pass once it has been
    // re-encoded.
    return totalSize() >= maxSize;
}

void MVLargeFileUploader::afterCompress() {
    if (isCanceled_)
        return;
    std::error_code ec;
    std::ifstream probe(compressedFilePath_, std::ios::binary);
    if (!std::filesystem::is_regular_file(compressedFilePath_, ec) || !probe) {
        UploadError error = uploadError(kUploadErrorUnreadableFile, "File not readable");
        notifyFailure(error);
        return;
    }
    if (checkLargeFile()) {
        UploadError error = uploadError(kUploadErrorFileTooLarge, "");
        setUpErrorMessage(error);
        notifyFailure(error);
        return;
    }
    // The sample goes first because it can spare the digest of the whole file: only when the
    // service reports a match is the full md5 computed and sent. A matching sample alone does not
    // prove the files equal, so it never ends the upload by itself.
    sampleCheck([self = shared_from_this()](bool same) {
        if (!same) {
            self->choose(std::nullopt);
            return;
        }
        self->allCheckWithBussType([self](const std::optional<MVUploadResult>& result) { self->choose(result); });
    });
}

void MVLargeFileUploader::sampleCheck(std::function<void(bool same)> next) {
    auto sample = QBFileAdditions::sampleMd5(compressedFilePath_);
    currentRequest_ = MVHttpRequest::postWithSuffix(
        "upload/samplecheck", nlohmann::json{{"sample", sample.value_or("")}},
        [self = shared_from_this(), next](const nlohmann::json& data, const std::optional<std::string>&) {
            // Cleared before next(), which stores the request of the following step in the same
            // member; clearing afterwards would drop that new request and leave cancel() nothing
            // to stop.
            self->currentRequest_.reset();
            if (!self->isCanceled_)
                next(boolFromValue(data, "issame"));
        },
        failureBlock());
}

void MVLargeFileUploader::allCheckWithBussType(std::function<void(const std::optional<MVUploadResult>&)> next) {
    auto md5 = QBFileAdditions::md5(compressedFilePath_);
    currentRequest_ = MVHttpRequest::postWithSuffix(
        "upload/allcheck", nlohmann::json{{"md5", md5.value_or("")}, {"busstype", bussType_}},
        [self = shared_from_this(), next](const nlohmann::json& data, const std::optional<std::string>&) {
            self->currentRequest_.reset();
            if (!self->isCanceled_)
                next(MVUploadResult::fromDictionary(data));
        },
        failureBlock());
}

void MVLargeFileUploader::choose(const std::optional<MVUploadResult>& result) {
    // A uri means the service already holds the file, so success is reported without sending it. A
    // failed sample match or a reply without a uri arrives as an empty optional and leads to a
    // real upload.
    if (result && !result->uri.empty()) {
        notifySuccess(result);
        return;
    }
    if (shouldUploadWithoutSection())
        uploadOnce();
    else
        recover();
}

bool MVLargeFileUploader::shouldUploadWithoutSection() const {
    // A file of exactly 2097152 bytes already goes in blocks; 2097151 bytes go in one request.
    return totalSize() < kSingleUploadLimit;
}

// ---- single upload

void MVLargeFileUploader::uploadOnce() {
    notifyProgress(0);
    auto mimeType = QBFileAdditions::mimeTypeForFilepath(filePath_);
    currentRequest_ = MVHttpRequest::uploadWithSuffixFileUrl(
        "upload/once", std::filesystem::path(compressedFilePath_), "data", "file", mimeType,
        nlohmann::json{{"busstype", bussType_}},
        [self = shared_from_this()](const nlohmann::json& data, const std::optional<std::string>&) {
            self->currentRequest_.reset();
            self->notifyProgress(self->totalSize());
            self->notifySuccess(MVUploadResult::fromDictionary(data));
        },
        failureBlock());
    // Must follow the assignment above, because the progress handler is attached to the operation
    // of currentRequest_.
    configureSectionUploadProgressHandle(0);
}

// ---- block upload

void MVLargeFileUploader::recover() {
    // The division in the check below rounds up: 2500000 bytes in blocks of 1000000 give 3, so a
    // recorded index of 0 to 2 passes and its offset lies inside the file. The block size is
    // tested earlier in the condition, which keeps the division from meeting a zero.
    auto record = uploadCache_->read(filePath_);
    // A record is only trusted while the file is the one it was written for and it names a usable block.
    if (record && record->uploadId != 0 && isUsableBlockSize(record->sectionSize) && record->current >= 0 &&
        record->current < (totalSize() + record->sectionSize - 1) / record->sectionSize &&
        record->matchesFile(compressedFilePath_)) {
        currentIndex_ = record->current;
        uploadId_ = record->uploadId;
        sectionSize_ = record->sectionSize;
        startSections();
        return;
    }
    // A record that failed the check is deleted at once, so it cannot be picked up again if the
    // new upload fails before it saves its own.
    if (record)
        removeRecoverInfo();
    currentIndex_ = 0;
    uploadId_ = 0;
    sectionSize_ = 0;
    sectionInit();
}

void MVLargeFileUploader::sectionInit() {
    currentRequest_ = MVHttpRequest::postWithSuffix(
        "upload/blockinit", nlohmann::json{{"size", totalSize()}},
        [self = shared_from_this()](const nlohmann::json& data, const std::optional<std::string>&) {
            self->currentRequest_.reset();
            if (self->isCanceled_)
                return;
            self->uploadId_ = int64FromValue(data, "uploadid").value_or(0);
            // A missing or malformed "bsize" becomes 0, which the check below refuses.
            self->sectionSize_ = int64FromValue(data, "bsize").value_or(0);
            if (!isUsableBlockSize(self->sectionSize_)) {
                // Blocks of no length would never reach the end of the file; huge ones cannot be held.
                self->stepFailed(uploadError(kUploadErrorBadBlockSize, "Invalid block size"));
                return;
            }
            self->startSections();
        },
        failureBlock());
}

void MVLargeFileUploader::startSections() {
    // Opened once and kept for all blocks; uploadSection only moves the read position. The chain
    // starts at currentIndex_, which is 0 for a new upload and the recorded index for a resumed
    // one.
    fileHandle_ = std::make_unique<std::ifstream>(compressedFilePath_, std::ios::binary);
    if (!*fileHandle_) {
        fileHandle_.reset();
        stepFailed(uploadError(kUploadErrorUnreadableFile, "File not readable"));
        return;
    }
    uploadSection(currentIndex_);
}

// Joins a short tail to the block before it, so the last block can hold up to twice sectionSize_.
// With 2500000 bytes and blocks of 1000000, block 0 has 2500000 left and takes 1000000; block 1
// has 1500000 left, at most two blocks, and takes it all. The offset of a block is still index *
// sectionSize_, as only the last one is longer.
int64_t MVLargeFileUploader::dataLengthForSection(int64_t index) const {
    MV_CHECK_MAIN_LOOP();
    int64_t remaining = totalSize() - index * sectionSize_;
    if (remaining <= 2 * sectionSize_)
        return remaining;
    return sectionSize_;
}

bool MVLargeFileUploader::hasMoreSection(int64_t index) const {
    MV_CHECK_MAIN_LOOP();
    // Compares the end of this block with the file size. In the example of 2500000 bytes, block 0
    // ends at 1000000, so more follows; block 1 ends at 2500000 and is the last.
    return index * sectionSize_ + dataLengthForSection(index) < totalSize();
}

void MVLargeFileUploader::saveForRecover() {
    // The key is the source path, known at the start of any later run, while the record describes
    // the file actually sent, which recover() compares again before it resumes.
    uploadCache_->saveWithKey(filePath_,
                              MVUploadRecord::forFile(compressedFilePath_, currentIndex_, uploadId_, sectionSize_));
}

void MVLargeFileUploader::uploadSection(int64_t index) {
    currentIndex_ = index;
    notifyProgress(index * sectionSize_);
    // Saved before the block is sent, so the record names the block still to be confirmed. An
    // interruption during the request makes the next run send this block again rather than skip
    // it.
    saveForRecover();
    int64_t length = dataLengthForSection(index);
    std::string block(static_cast<size_t>(length > 0 ? length : 0), '\0');
    // A stream with its fail bit set ignores a seek, so the state is cleared before every block.
    fileHandle_->clear();
    fileHandle_->seekg(index * sectionSize_);
    fileHandle_->read(block.data(), static_cast<std::streamsize>(block.size()));
    if (length <= 0 || fileHandle_->gcount() != static_cast<std::streamsize>(block.size())) {
        // The file shrank or cannot be read: a short block would corrupt the stored file.
        stepFailed(uploadError(kUploadErrorUnreadableFile, "File not readable"));
        return;
    }
    currentRequest_ = MVHttpRequest::uploadWithSuffix(
        "upload/blockdata", std::move(block), "data", "file", "application/octet-stream",
        nlohmann::json{{"uploadid", uploadId_}, {"block", index}},
        [self = shared_from_this(), index](const nlohmann::json&, const std::optional<std::string>&) {
            self->currentRequest_.reset();
            if (self->isCanceled_)
                return;
            // Blocks go strictly one after another: the next is read only after the service has
            // accepted this one, so at most one block is held for sending and currentIndex_
            // describes the whole progress.
            if (self->hasMoreSection(index))
                self->uploadSection(index + 1);
            else
                self->uploadComplete();
        },
        failureBlock());
    configureSectionUploadProgressHandle(index * sectionSize_);
}

void MVLargeFileUploader::configureSectionUploadProgressHandle(int64_t bytesBefore) {
    auto operation = currentRequest_ ? currentRequest_->operation() : nullptr;
    if (!operation)
        return;
    std::weak_ptr<MVLargeFileUploader> weak = weak_from_this();
    operation->setUploadProgressBlock(
        platform::weakCall(weak, [bytesBefore](MVLargeFileUploader& self, int64_t, int64_t written, int64_t) {
            // written counts from the start of this request, so the bytes of earlier blocks are
            // added: 250000 written in block 3 with blocks of 1000000 report 3250000. The weak
            // reference keeps the handler from making the uploader own itself through its request.
            self.notifyProgress(bytesBefore + written);
        }));
}

void MVLargeFileUploader::uploadComplete() {
    fileHandle_.reset();
    // Full progress is reported before the closing request is answered, so a caller must wait for
    // the success callback and not take 100 percent for the end.
    notifyProgress(totalSize());
    currentRequest_ = MVHttpRequest::postWithSuffix(
        "upload/blockcomplete",
        nlohmann::json{{"uploadid", uploadId_},
                       {"busstype", bussType_},
                       {"conttype", QBFileAdditions::mimeTypeForFilepath(compressedFilePath_)}},
        [self = shared_from_this()](const nlohmann::json& data, const std::optional<std::string>&) {
            self->currentRequest_.reset();
            self->notifySuccess(MVUploadResult::fromDictionary(data));
        },
        failureBlock());
}

void MVLargeFileUploader::removeRecoverInfo() {
    uploadCache_->saveWithKey(filePath_, std::nullopt);
}

void MVLargeFileUploader::clearCompressedFile() {
    // Protects the user's own file: when no re-encode took place both paths are equal and nothing
    // is deleted.
    if (compressedFilePath_.empty() || compressedFilePath_ == filePath_)
        return;
    std::error_code ec;
    std::filesystem::remove(compressedPathWithFile(filePath_), ec);
}

// ---- outcome

void MVLargeFileUploader::setUpErrorMessage(UploadError& error) const {
    // Errors from the service or the network keep the message they came with; only the codes of
    // this class get a localized text.
    if (error.errorType != QBErrorTypeUpload)
        return;
    // The encoder's own description is replaced here, so the caller sees the general text and
    // tells the case by errorCode.
    if (error.errorCode == kUploadErrorCompressFailed) {
        error.errMessage = localized("文件压缩失败");
    } else if (error.errorCode == kUploadErrorFileTooLarge) {
        std::string text = localized("最大上传大小: %dMb");
        auto at = text.find("%d");
        if (at != std::string::npos)
            text.replace(at, 2, std::to_string(maxSize / 1048576));
        error.errMessage = text;
    }
}

std::function<void(const QBError&)> MVLargeFileUploader::failureBlock() {
    std::weak_ptr<MVLargeFileUploader> weak = weak_from_this();
    return platform::weakCall(weak, [](MVLargeFileUploader& self, const QBError& error) { self.stepFailed(error); });
}

void MVLargeFileUploader::stepFailed(const QBError& qbError) {
    currentRequest_.reset();
    fileHandle_.reset();
    // Tested after the request and the file are released, so a cancelled upload still frees both
    // but neither restarts nor reports.
    if (isCanceled_)
        return;
    UploadError error = UploadError::errorWithQBError(qbError);
    if (error.retryWholeFile() && !hasRetryed_) {
        hasRetryed_ = true;
        // The record must go before the restart; otherwise recover() would find it and continue
        // the upload the service has just rejected.
        removeRecoverInfo();
        uploadFile(filePath_, bussType_, uploadSuccessBlock_, uploadFailureBlock_);
        return;
    }
    setUpErrorMessage(error);
    notifyFailure(error);
}

void MVLargeFileUploader::notifySuccess(const std::optional<MVUploadResult>& result) {
    if (isCanceled_)
        return;
    // A finished upload must not be resumed by a later upload of the same path.
    removeRecoverInfo();
    if (uploadSuccessBlock_)
        uploadSuccessBlock_(result);
    // Reached on success only. After a failed request the copy stays, so a later run can skip the
    // encoding and still match the resume record, which was written for that very file.
    clearCompressedFile();
}

void MVLargeFileUploader::notifyProgress(int64_t bytesSent) {
    if (isCanceled_ || !uploadProgressBlock)
        return;
    // The total is the size of the file being sent, which can differ from the size of the source
    // after a re-encode.
    uploadProgressBlock(totalSize(), bytesSent);
}

void MVLargeFileUploader::notifyFailure(const UploadError& error) {
    if (isCanceled_ || !uploadFailureBlock_)
        return;
    uploadFailureBlock_(error);
}
