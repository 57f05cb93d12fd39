#pragma once

#include "platform/media/AudioDecoder.h"
#include "platform/net/CurlTransferPolicy.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The bytes of a web address for the demuxer, read with libcurl on the decoding thread under the project's
// transfer policy. A seek past what was received asks again from that offset (a byte range); a server that
// ignores ranges is read from the start and the bytes before the offset are skipped. Reads wait for bytes,
// pumping the transfer, until they come, the transfer fails, nothing arrives for the stall time, or abort is set.
class HttpByteSource final : public ByteSource {
public:
    struct Config {
        CurlTransferPolicy policy;
        double stallTimeoutSeconds = 20;
        double connectTimeoutSeconds = 15;
        int64_t readAheadBytes = 4 << 20;
    };

    HttpByteSource(std::string url, Config config, std::shared_ptr<std::atomic<bool>> abort);
    ~HttpByteSource() override;
    HttpByteSource(const HttpByteSource&) = delete;
    HttpByteSource& operator=(const HttpByteSource&) = delete;

    // Starts the transfer and waits for the first bytes (or the end of an empty reply). False with
    // failureReason() when the address answers no body.
    bool open();
    int read(uint8_t* buffer, int size) override;
    int64_t seek(int64_t offset) override;
    int64_t size() const override { return total_; }
    bool isSeekable() const override { return total_ > 0; }
    std::string failureReason() const override { return reason_; }

    // Moves the transfer on for at most the seconds while the decoder has nothing to do.
    void pump(double seconds);
    // Blocked in read for bytes that have not come (any thread).
    bool isWaitingForBytes() const { return waiting_.load(); }
    // The absolute offset up to which bytes have arrived (any thread).
    int64_t receivedEnd() const { return receivedEnd_.load(); }
    int64_t totalBytes() const { return totalAtomic_.load(); }

private:
    struct Transfer;
    bool startTransfer(int64_t offset);
    void stopTransfer();
    // One round of libcurl's work; false once the transfer has ended.
    bool drive(double seconds);
    bool fail(std::string reason);
    void resumeIfDrained();
    size_t onBody(const char* data, size_t length);
    void onHeader(std::string_view line);
    static size_t writeCallback(char* data, size_t size, size_t count, void* self);
    static size_t headerCallback(char* data, size_t size, size_t count, void* self);

    std::string url_;
    Config config_;
    std::shared_ptr<std::atomic<bool>> abort_;
    void* multi_ = nullptr;
    void* easy_ = nullptr;
    bool running_ = false;
    bool done_ = false;
    int doneResult_ = 0;
    bool paused_ = false;
    // Bytes received and not yet read: buffer_[readIndex_..] starts at absolute offset position_.
    std::string buffer_;
    size_t readIndex_ = 0;
    int64_t position_ = 0;
    int64_t requestOffset_ = 0;
    int64_t skip_ = 0; // bytes still to drop from a reply that ignored the range
    int64_t total_ = -1;
    bool rangesSupported_ = false;
    bool headerChecked_ = false;
    bool contentRangeSeen_ = false;
    int64_t contentRangeTotal_ = -1;
    bool acceptRanges_ = false;
    double lastActivity_ = 0;
    std::string reason_;
    std::atomic<bool> waiting_{false};
    std::atomic<int64_t> receivedEnd_{0};
    std::atomic<int64_t> totalAtomic_{-1};
};

} // namespace platform
