// Writes the demo service's audio clips and the application's ringing tone: tones made here and speech that
// espeak-ng spoke into WAV files, encoded with the media layer's own encoder. Run through scripts/make-clips.
//
//   make_clips OUT_FILES_DIR RESOURCES_DIR [SPEECH.wav ...]
#include "platform/media/AudioEncoder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

// Notes of (frequency, seconds) with a soft attack and decay, so nothing clicks.
std::vector<int16_t> melody(const std::vector<std::pair<double, double>>& notes, double level = 0.35) {
    std::vector<int16_t> out;
    for (const auto& [frequency, seconds] : notes) {
        const auto frames = static_cast<size_t>(seconds * kRate);
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double envelope = std::min(1.0, t / 0.01) * std::exp(-3.0 * t / seconds);
            const double value =
                frequency > 0 ? std::sin(2 * M_PI * frequency * t) + 0.3 * std::sin(4 * M_PI * frequency * t) : 0.0;
            out.push_back(static_cast<int16_t>(32767 * level * envelope * value / 1.3));
        }
    }
    return out;
}

// A 16-bit PCM WAV file (what espeak-ng writes): its samples, mono, and its rate.
bool readWav(const std::string& path, std::vector<int16_t>& samples, int& rate) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    size_t at = 12;
    int channels = 1;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const std::string id = bytes.substr(at, 4);
        if (id == "fmt " && at + 24 <= bytes.size()) {
            uint16_t ch = 0;
            uint32_t r = 0;
            std::memcpy(&ch, bytes.data() + at + 10, 2);
            std::memcpy(&r, bytes.data() + at + 12, 4);
            channels = ch;
            rate = static_cast<int>(r);
        } else if (id == "data") {
            // espeak-ng writing to a file leaves the size unset when it streams: take what is there.
            const size_t length = std::min<size_t>(size == 0xffffffffu ? bytes.size() : size, bytes.size() - at - 8);
            for (size_t i = 0; i + 1 < length; i += 2 * static_cast<size_t>(channels)) {
                int16_t v = 0;
                std::memcpy(&v, bytes.data() + at + 8 + i, 2);
                samples.push_back(v);
            }
            return !samples.empty();
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

bool write(const std::string& path, const std::vector<int16_t>& samples, int rate = kRate) {
    platform::AudioEncoder::Options options;
    options.sampleRate = rate;
    options.channels = 1;
    options.bitRate = 64000;
    std::string reason;
    if (!platform::AudioEncoder::writeFile(path, samples, options, &reason)) {
        std::fprintf(stderr, "make_clips: %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_clips OUT_FILES_DIR RESOURCES_DIR [SPEECH.wav ...]\n");
        return 2;
    }
    const std::string files = argv[1];
    const std::string resources = argv[2];
    bool ok = true;
    // A rising chime of three seconds.
    ok &= write(files + "/demo_chime.m4a", melody({{523.25, 0.5}, {659.25, 0.5}, {783.99, 0.5}, {1046.5, 1.5}}));
    // The ringing tone: two short rings and a pause, three times.
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i < 3; ++i)
        ring.insert(ring.end(), {{880, 0.35}, {0, 0.1}, {880, 0.35}, {0, 0.9}});
    ok &= write(resources + "/call.aac", melody(ring, 0.4));
    // Speech, one clip per WAV given, as M4A and the first also as MP3.
    for (int i = 3; i < argc; ++i) {
        std::vector<int16_t> speech;
        int rate = 22050;
        if (!readWav(argv[i], speech, rate)) {
            std::fprintf(stderr, "make_clips: %s is no 16-bit WAV file\n", argv[i]);
            return 1;
        }
        const std::string name = files + "/demo_speech_" + std::to_string(i - 2);
        ok &= write(name + ".m4a", speech, rate);
        if (i == 3)
            ok &= write(name + ".mp3", speech, rate);
    }
    return ok ? 0 : 1;
}
