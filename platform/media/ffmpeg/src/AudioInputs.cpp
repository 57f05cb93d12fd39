// The inputs of the recorder that need the engine library: sound files through the decoder, the capture device
// through SDL2.

#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioRecorder.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

// Frames due after `elapsed` seconds, never less than what was already handed out.
int64_t inputFramesDue(double elapsed, int sampleRate, int64_t produced) {
    // The small addend keeps a product that lands just under a whole number from losing a frame:
    // 0.29 s at a rate of 100 computes to slightly less than 29, yet counts as 29.
    const auto due = static_cast<int64_t>(std::floor(std::max(0.0, elapsed) * sampleRate + 1e-6));
    return std::max<int64_t>(0, due - produced);
}

} // namespace

// Decodes the whole file into memory in the recorder's format, so that take only has to copy. An
// error partway fails the start, even if earlier pieces were decoded.
bool FileAudioInput::start(const AudioFormat& format, std::string& reason) {
    format_ = format;
    produced_ = 0;
    samples_.clear();
    FileByteSource source(path_);
    if (!source.isOpen()) {
        reason = source.failureReason();
        return false;
    }
    AudioDecoder decoder;
    AudioDecoder::Options options;
    options.output = format;
    if (!decoder.open(source, options)) {
        reason = decoder.failureReason();
        return false;
    }
    std::vector<int16_t> piece;
    double start = 0;
    for (;;) {
        const auto result = decoder.decode(piece, start);
        if (result == AudioDecoder::Result::Error) {
            reason = decoder.failureReason();
            return false;
        }
        if (result == AudioDecoder::Result::End)
            return true;
        samples_.insert(samples_.end(), piece.begin(), piece.end());
    }
}

// Appends as many frames as have fallen due since the last call, with silence after the file's
// end. At 8000 Hz mono with 800 frames handed out, 0.25 s makes 2000 due and 1200 wanted; a file
// of 1500 samples gives 700 of them and 500 zeros follow.
void FileAudioInput::take(double elapsed, std::vector<int16_t>& out) {
    const int64_t frames = inputFramesDue(elapsed, format_.sampleRate, produced_);
    const auto channels = static_cast<size_t>(format_.channels);
    // Clamped because produced_ keeps counting after the samples have run out.
    const size_t from = std::min(samples_.size(), static_cast<size_t>(produced_) * channels);
    const size_t wanted = static_cast<size_t>(frames) * channels;
    const size_t copied = std::min(wanted, samples_.size() - from);
    out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(from),
               samples_.begin() + static_cast<std::ptrdiff_t>(from + copied));
    out.insert(out.end(), wanted - copied, int16_t{0});
    produced_ += frames;
}

struct CaptureAudioInput::Impl {
    SDL_AudioDeviceID device = 0;
    int channels = 1;
    std::mutex mutex;
    std::vector<int16_t> captured; // filled on SDL's thread

    // The length is in bytes, so it is divided down to samples. The device must be closed before
    // the Impl behind userdata goes away.
    static void callback(void* userdata, Uint8* stream, int length) {
        auto* impl = static_cast<Impl*>(userdata);
        const auto* samples = reinterpret_cast<const int16_t*>(stream);
        std::lock_guard lock(impl->mutex);
        impl->captured.insert(impl->captured.end(), samples, samples + length / static_cast<int>(sizeof(int16_t)));
    }
};

CaptureAudioInput::CaptureAudioInput() : impl_(std::make_unique<Impl>()) {}

CaptureAudioInput::~CaptureAudioInput() {
    // Closing the device ends the callbacks, which write into impl_, before impl_ is freed.
    stop();
}

bool CaptureAudioInput::deviceAvailable() {
    // -1 means not asked yet; the first answer is kept, so the message is logged once at most.
    static int state = -1; // main loop only
    if (state < 0) {
        const bool audio = SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        state = audio && SDL_GetNumAudioDevices(1) > 0 ? 1 : 0;
        if (!state)
            spdlog::info("media: no capture device; recordings take the configured input");
    }
    return state == 1;
}

bool CaptureAudioInput::start(const AudioFormat& format, std::string& reason) {
    stop();
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 512;
    want.callback = &Impl::callback;
    want.userdata = impl_.get();
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts the device's own format into the one asked for.
    impl_->device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (impl_->device == 0) {
        reason = SDL_GetError();
        return false;
    }
    impl_->channels = format.channels;
    // SDL opens a device paused, so nothing is captured before this call.
    SDL_PauseAudioDevice(impl_->device, 0);
    return true;
}

// The device sets the pace, so the elapsed time is not used: whatever has arrived is handed out.
void CaptureAudioInput::take(double, std::vector<int16_t>& out) {
    std::lock_guard lock(impl_->mutex);
    // Rounded down to whole frames, so that a frame is not split between calls: 7 stereo samples
    // give 6 now and leave 1.
    const size_t whole = impl_->captured.size() / static_cast<size_t>(impl_->channels) * impl_->channels;
    out.insert(out.end(), impl_->captured.begin(), impl_->captured.begin() + static_cast<std::ptrdiff_t>(whole));
    impl_->captured.erase(impl_->captured.begin(), impl_->captured.begin() + static_cast<std::ptrdiff_t>(whole));
}

void CaptureAudioInput::stop() {
    // Device 0 means closed, which makes a repeated stop harmless. Samples captured before the
    // close can still be taken.
    if (impl_->device != 0) {
        SDL_CloseAudioDevice(impl_->device);
        impl_->device = 0;
    }
}

} // namespace platform
