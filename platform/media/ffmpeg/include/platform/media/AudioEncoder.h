#pragma once

#include "platform/media/MediaTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Writes mono or stereo 16-bit samples as an AAC file: ADTS for ".aac", MP4 for ".m4a"/".mp4", and MP3 (LAME)
// for ".mp3". The file is written under a temporary name and moved into place by finish(). One thread.
class AudioEncoder final : public AudioFileWriter {
public:
    using Options = AudioFileOptions;

    AudioEncoder();
    ~AudioEncoder() override;
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    bool open(const std::filesystem::path& path, const Options& options) override;
    // Interleaved samples, any count.
    bool write(const int16_t* samples, size_t frames) override;
    bool finish() override;
    const std::string& failureReason() const override;

    // One call: the whole signal into a file.
    static bool writeFile(const std::filesystem::path& path, const std::vector<int16_t>& samples,
                          const Options& options, std::string* reason = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
