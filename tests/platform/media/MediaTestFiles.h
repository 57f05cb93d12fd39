#pragma once

#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioEncoder.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace media_test {

// A sine tone at full length; the first `silence` seconds stay quiet.
inline std::vector<int16_t> tone(double seconds, int sampleRate = 44100, int channels = 1, double frequency = 440,
                                 double silence = 0) {
    const auto frames = static_cast<size_t>(seconds * sampleRate);
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const auto value = t < silence ? int16_t{0} : static_cast<int16_t>(12000 * std::sin(2 * M_PI * frequency * t));
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = value;
    }
    return samples;
}

// A tone written as AAC (".aac" ADTS, ".m4a" MP4) or MP3 (".mp3"); the path, empty when the encoder failed.
inline std::filesystem::path writeTone(const std::filesystem::path& path, double seconds, int sampleRate = 44100,
                                       int channels = 1, double silence = 0) {
    platform::AudioEncoder::Options options;
    options.sampleRate = sampleRate;
    options.channels = channels;
    if (!platform::AudioEncoder::writeFile(path, tone(seconds, sampleRate, channels, 440, silence), options))
        return {};
    return path;
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string fileUrl(const std::filesystem::path& path) {
    return "file://" + path.string();
}

// Seconds of audio in a file, by decoding all of it at the given rate; -1 when it does not open.
inline double decodedSeconds(const std::filesystem::path& path, int sampleRate = 44100) {
    platform::FileByteSource source(path);
    platform::AudioDecoder decoder;
    platform::AudioDecoder::Options options;
    options.output = platform::AudioFormat{sampleRate, 1};
    if (!decoder.open(source, options))
        return -1;
    std::vector<int16_t> piece;
    double start = 0;
    size_t frames = 0;
    while (decoder.decode(piece, start) == platform::AudioDecoder::Result::Samples)
        frames += piece.size();
    return static_cast<double>(frames) / sampleRate;
}

} // namespace media_test
