#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A time as a rational number of seconds, as the phone's media layer counts it: value / timescale.
struct MediaTime {
    static constexpr int32_t kNanoseconds = 1000000000;

    int64_t value = 0;
    int32_t timescale = kNanoseconds;

    double seconds() const { return timescale > 0 ? static_cast<double>(value) / timescale : 0.0; }
    // Negative and non-finite seconds read as 0.
    static MediaTime fromSeconds(double seconds, int32_t timescale = kNanoseconds);
    bool operator==(const MediaTime&) const = default;
};

// Interleaved signed 16-bit samples.
struct AudioFormat {
    int sampleRate = 44100;
    int channels = 2;
    bool operator==(const AudioFormat&) const = default;
};

struct MediaTimeRange {
    double start = 0;    // seconds
    double duration = 0; // seconds

    bool operator==(const MediaTimeRange&) const = default;
};

// Why an item failed, in English words a person can be shown; the application shows them in its own language
// through its string tables.
struct MediaError {
    // The code of the phone's URL errors where one fits (-1002 unsupported address, -1001 timed out), else
    // kCodeMedia.
    static constexpr int kCodeMedia = -11800;
    int code = kCodeMedia;
    std::string localizedDescription;
};

// A playable address: a local file ("file://" + absolute path, percent-escaped) or a web address (http, https).
struct MediaURL {
    enum class Kind { File, Web };
    Kind kind = Kind::File;
    std::string url;            // as given
    std::filesystem::path path; // the decoded path of a file address

    bool isFile() const { return kind == Kind::File; }
    // Nothing for a text that is no such address (no scheme, another scheme, a file address without an
    // absolute path, a web address without a host, control characters or blanks, bad escapes).
    static std::optional<MediaURL> parse(const std::string& text);
};

struct AudioFileOptions {
    int sampleRate = 44100;
    int channels = 1;
    int64_t bitRate = 64000;
};

// Writes interleaved 16-bit samples into a sound file named by its extension; the file is in place once finish()
// succeeds. One thread.
class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    virtual bool open(const std::filesystem::path& path, const AudioFileOptions& options) = 0;
    virtual bool write(const int16_t* samples, size_t frames) = 0;
    virtual bool finish() = 0;
    virtual const std::string& failureReason() const = 0;
};

} // namespace platform
