#pragma once

#include "platform/media/MediaTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Bytes the demuxer reads. read: bytes copied (> 0), 0 at the end, or a negative error. Called from one thread.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int read(uint8_t* buffer, int size) = 0;
    // To an absolute offset; the new offset, or negative when this source cannot go there.
    virtual int64_t seek(int64_t offset) = 0;
    // Total bytes, -1 when unknown.
    virtual int64_t size() const = 0;
    virtual bool isSeekable() const = 0;
    // Why the last read failed, in words a person can be shown; empty when it did not.
    virtual std::string failureReason() const { return {}; }
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    int read(uint8_t* buffer, int size) override;
    int64_t seek(int64_t offset) override;
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
    bool isSeekable() const override { return true; }

private:
    std::string_view bytes_;
    size_t offset_ = 0;
};

class FileByteSource final : public ByteSource {
public:
    // Check isOpen() (and failureReason()) afterwards.
    explicit FileByteSource(const std::filesystem::path& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int read(uint8_t* buffer, int size) override;
    int64_t seek(int64_t offset) override;
    int64_t size() const override { return size_; }
    bool isSeekable() const override { return true; }
    std::string failureReason() const override { return reason_; }

private:
    int fd_ = -1;
    int64_t size_ = -1;
    std::string reason_;
};

// The first audio stream of a file in a common audio container (ADTS AAC, MP4/M4A, MP3, WAV, Ogg, FLAC,
// Matroska), decoded and converted to one output format. Nothing else is opened on the source's behalf: no
// nested addresses, playlists or other protocols. One thread at a time.
class AudioDecoder {
public:
    struct Options {
        AudioFormat output;
        // A length estimated from the bit rate is replaced by the sum of the packets' lengths when the source
        // is seekable and at most this large (0: never).
        int64_t exactDurationMaxBytes = 0;
    };
    enum class Result { Samples, End, Error };

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // False with failureReason() when the bytes are no audio this decoder plays. The source must outlive the
    // decoder's use of it.
    bool open(ByteSource& source, const Options& options);
    // Seconds; 0 when unknown.
    double duration() const;
    // The next decoded piece: samples in out (replaced), its start in seconds. End once everything is out.
    Result decode(std::vector<int16_t>& out, double& startSeconds);
    // The next decode starts at these seconds (clamped at 0).
    bool seek(double seconds);
    const std::string& failureReason() const;
    const AudioFormat& outputFormat() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
