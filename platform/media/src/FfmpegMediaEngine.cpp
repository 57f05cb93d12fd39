/*
 * Plays files and web streams: a thread per item decodes, and the main loop reports to the
 * listener. Both sides meet in DecodeState, where decodeLoop() appends chunks and either the sound
 * device's callback or the null sink in pump() takes them out through pull(). The thread reaches
 * its Core by posting work to the main loop through a weak pointer. A seek raises the generation,
 * by which pieces and results from before it are recognised and dropped. shutdown() cuts the
 * listener off, closes the device and joins the thread, in that order.
 */
#include "platform/media/FfmpegMediaEngine.h"

#include "HttpByteSource.h"

#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/WeakCall.h"
#include "platform/net/HttpClient.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace {

// 64 MiB. Only files pass this limit to the decoder; web streams pass 0.
constexpr int64_t kExactDurationMaxBytes = 64LL << 20;
// A sample this loud or louder counts as heard (benchmarks).
constexpr int kAudibleLevel = 64;
// Loaded ranges are told again once they grow by this much.
constexpr double kLoadedRangeStep = 0.1;
// The decoding thread asks for a new look at the loaded range after this many further bytes, so
// that small arrivals do not flood the main loop.
constexpr int64_t kLoadedBytesStep = 32 * 1024;

MediaError mediaError(std::string description) {
    MediaError error;
    error.localizedDescription = std::move(description);
    return error;
}

// The decoded samples between the decoding thread, the sink (main loop or the sound device's thread) and the
// main loop's look at the buffer. Everything under the mutex.
struct DecodeState {
    // A decoded piece with interleaved samples. start stays the time of its first frame, even when
    // part of it has been handed out.
    struct Chunk {
        double start;
        std::vector<int16_t> samples;
        size_t offset = 0; // frames already handed out
    };

    std::mutex mutex;
    // Signalled on samples added or taken, end, error, seek and stop; each waiter tests its own
    // condition again.
    std::condition_variable wake;
    AudioFormat format;
    std::deque<Chunk> chunks;
    // Must equal the frames left in all chunks together: adding, pulling and seeking each adjust
    // it under the mutex.
    int64_t bufferedFrames = 0;
    double playPosition = 0; // seconds of the next sample to hand out
    uint64_t generation = 0; // bumps with every seek; older pieces are dropped
    std::optional<double> seekRequest;
    bool ended = false;
    std::optional<MediaError> error;
    bool stop = false;
    // Outside the mutex, so that a transfer under way can be told to give up without taking the
    // lock. It is shared with the web source.
    std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);

    double bufferedSeconds() const { return static_cast<double>(bufferedFrames) / format.sampleRate; }

    // Copies up to `frames` frames into out (which may be null to drop them); the count handed out.
    int64_t pull(int16_t* out, int64_t frames) {
        // The caller holds the mutex. Asked for 1500 frames with chunks of 1024, this takes the
        // first whole and 476 of the second, which stays at the front with that offset.
        const int channels = format.channels;
        int64_t done = 0;
        while (done < frames && !chunks.empty()) {
            auto& chunk = chunks.front();
            const auto chunkFrames = static_cast<int64_t>(chunk.samples.size() / channels);
            const int64_t n = std::min<int64_t>(frames - done, chunkFrames - static_cast<int64_t>(chunk.offset));
            if (out)
                std::memcpy(out + done * channels, chunk.samples.data() + chunk.offset * channels,
                            static_cast<size_t>(n * channels) * sizeof(int16_t));
            chunk.offset += static_cast<size_t>(n);
            done += n;
            bufferedFrames -= n;
            // Derived from the chunk's own start, so the position follows the decoder's times and
            // gathers no error: 22050 frames into a chunk that starts at 2.0 s at 44100 Hz is 2.5
            // s.
            playPosition = chunk.start + static_cast<double>(chunk.offset) / format.sampleRate;
            if (static_cast<int64_t>(chunk.offset) >= chunkFrames)
                chunks.pop_front();
        }
        // The decoding thread may be waiting for room in the buffer.
        if (done > 0)
            wake.notify_all();
        return done;
    }
};

// Runs on the sound device's thread. The stream is zeroed first, so whatever the buffer cannot
// fill plays as silence.
void deviceCallback(void* userdata, Uint8* stream, int length) {
    auto* state = static_cast<DecodeState*>(userdata);
    std::memset(stream, 0, static_cast<size_t>(length));
    std::lock_guard lock(state->mutex);
    // The length is in bytes: 4096 bytes of 16-bit stereo are 1024 frames.
    const int64_t frames = length / static_cast<int>(sizeof(int16_t) * state->format.channels);
    state->pull(reinterpret_cast<int16_t*>(stream), frames);
}

bool soundDeviceAvailable() {
    // -1 means not tried yet. The answer is kept, so the device is tried and its absence logged
    // once.
    static int state = -1; // main loop only
    if (state < 0) {
        state = SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : 0;
        if (!state)
            spdlog::info("media: no sound device ({}); audio goes to a null sink", SDL_GetError());
    }
    return state == 1;
}

struct Config {
    MediaURL url;
    FfmpegMediaEngine::Options options;
    // Filled in by start() for web addresses only.
    HttpByteSource::Config web;
};

// ---- the main loop's side of one item

class Core : public std::enable_shared_from_this<Core> {
public:
    Core(MediaURL url, FfmpegMediaEngine::Options options) : url_(std::move(url)), options_(std::move(options)) {}

    // A thread still joinable at destruction would end the program. A second shutdown() finds the
    // timer, device and thread already gone and does no harm.
    ~Core() { shutdown(); }

    void start(MediaPlaybackListener& listener) {
        listener_ = &listener;
        // Must come before the thread starts: the sink settles the sample format, and the decoder
        // is opened to deliver just that.
        openSink();
        Config config;
        config.url = url_;
        config.options = options_;
        if (!url_.isFile()) {
            config.web.policy = CurlTransferPolicy::fromSettings();
            config.web.policy.caFile = HttpClient::shared()->caFile();
            // A positive option wins over the setting, and the setting counts as at least 1.
            config.web.policy.maxBytes =
                options_.maxBytes > 0
                    ? options_.maxBytes
                    : std::max<int64_t>(
                          1, Settings::shared().integer("media_max_bytes", FfmpegMediaEngine::kDefaultMaxBytes));
            config.web.stallTimeoutSeconds = options_.stallTimeoutSeconds;
            config.web.connectTimeoutSeconds = options_.connectTimeoutSeconds;
            config.web.readAheadBytes = options_.readAheadBytes;
        }
        // The thread shares the state but holds the Core weakly, so it does not keep the Core
        // alive.
        thread_ =
            std::thread(&Core::decodeLoop, state_, std::move(config), weak_from_this(), std::ref(RunLoop::main()));
        lastPump_ = RunLoop::main().now();
        pumpTimer_ = RunLoop::main().scheduleTimer(options_.pumpInterval, true,
                                                   weakCall(weak_from_this(), [](Core& self, Timer&) { self.pump(); }),
                                                   RunLoopMode::Common);
    }

    // The listener goes first, so nothing is reported during the teardown. The abort flag ends a
    // transfer that the thread may be blocked in, which keeps the join short.
    void shutdown() {
        listener_ = nullptr;
        if (pumpTimer_)
            pumpTimer_->invalidate();
        pumpTimer_.reset();
        {
            std::lock_guard lock(state_->mutex);
            state_->stop = true;
            state_->abort->store(true);
        }
        state_->wake.notify_all();
        // The callback reads the state through a bare pointer, so the device closes while the
        // state still exists. The mutex is free by now: closing waits for a running callback, and
        // that needs the same mutex.
        if (device_) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        if (thread_.joinable())
            thread_.join();
    }

    void setRate(double rate) {
        const bool wasPlaying = rate_ != 0;
        rate_ = rate;
        // Leaving a pause restarts the clock here; otherwise the null sink would hand out the
        // whole paused time in its next pump. The time to the first audible sample is measured
        // from this point too.
        if (!wasPlaying && rate_ != 0) {
            lastPump_ = RunLoop::main().now();
            playStartedAt_ = lastPump_;
            heardReported_ = false;
        }
        updateDevice();
    }

    void seek(double seconds, std::function<void(bool)> completion) {
        // Before readiness the duration is unknown and the seek is refused. The completion is
        // posted, so it does not run inside the caller's seek().
        if (!ready_) {
            if (completion)
                RunLoop::main().post([completion = std::move(completion)] { completion(false); });
            return;
        }
        if (pendingSeek_)
            RunLoop::main().post([old = std::move(pendingSeek_)] { old(false); });
        // Infinite and NaN targets become 0, negative ones too.
        double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        if (duration_ > 0)
            target = std::min(target, duration_);
        {
            // Request, generation and emptied buffer change under one lock. Otherwise the decoding
            // thread could add a piece from the old place after the clearing.
            std::lock_guard lock(state_->mutex);
            state_->seekRequest = target;
            ++state_->generation;
            seekGeneration_ = state_->generation;
            state_->chunks.clear();
            state_->bufferedFrames = 0;
            // Set at once, so currentSeconds() gives the target before the decoder has got there.
            state_->playPosition = target;
            state_->ended = false;
        }
        state_->wake.notify_all();
        pendingSeek_ = std::move(completion);
        // Allows the end to be reported once more after this seek.
        endReported_ = false;
    }

    double currentSeconds() const {
        std::lock_guard lock(state_->mutex);
        return state_->playPosition;
    }

    void onReady(double duration) {
        if (!listener_ || ready_ || failed_)
            return;
        ready_ = true;
        duration_ = duration;
        listener_->playbackReady(duration);
        // The listener may shut the playback down from inside its callback, so it is tested again
        // before the next call.
        if (!listener_)
            return;
        bufferEmpty_ = false;
        likely_ = true;
        listener_->playbackBufferChanged(false, true);
        // A file is there as a whole, so its range is told once in full; that of a web stream
        // grows through reportLoadedRange().
        if (url_.isFile() && listener_) {
            loadedEnd_ = duration;
            listener_->playbackLoadedRangeChanged({0, duration});
        }
        updateDevice();
        pump();
    }

    void onFailed(const MediaError& error) {
        if (!listener_ || failed_)
            return;
        failed_ = true;
        // Silences the device before the listener hears of the failure.
        updateDevice();
        listener_->playbackFailed(error);
    }

    void onSeekApplied(uint64_t generation, bool ok) {
        // Results for a seek that a newer one has replaced carry an older number and are ignored.
        if (generation != seekGeneration_ || !pendingSeek_)
            return;
        // Moved out and cleared before the call, because the completion may start another seek
        // that sets pendingSeek_ again.
        auto completion = std::move(pendingSeek_);
        pendingSeek_ = nullptr;
        completion(ok);
    }

private:
    void openSink() {
        // The format for the null sink; a device that opens replaces it below.
        state_->format = AudioFormat{44100, 2};
        bool wantDevice = options_.output == FfmpegMediaEngine::Output::Device;
        // A device plays in real time, so with a manual clock the automatic choice is the null
        // sink.
        if (options_.output == FfmpegMediaEngine::Output::Automatic)
            wantDevice = !RunLoop::main().clock().isManual() &&
                         Settings::shared().string("media_audio_output", "auto") != "null";
        if (!wantDevice || !soundDeviceAvailable())
            return;
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &deviceCallback;
        want.userdata = state_.get();
        SDL_AudioSpec have{};
        // SDL may change only the frequency here and converts the rest, hence have.freq below. The
        // device opens paused, so the callback takes no samples until updateDevice() lets it run.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0) {
            spdlog::info("media: the sound device did not open ({}); audio goes to a null sink", SDL_GetError());
            return;
        }
        state_->format = AudioFormat{have.freq, have.channels};
    }

    void updateDevice() {
        if (device_)
            SDL_PauseAudioDevice(device_, ready_ && !failed_ && rate_ != 0 ? 0 : 1);
    }

    // The null sink's share of the clock, then a look at the buffer: end, failure, starvation, loaded range.
    void pump() {
        if (!listener_ || !ready_ || failed_)
            return;
        const double now = RunLoop::main().now();
        int64_t buffered = 0;
        bool ended = false;
        std::optional<MediaError> error;
        {
            std::unique_lock lock(state_->mutex);
            // With a device its own thread draws the samples; otherwise the main loop's clock
            // stands in for it.
            if (!device_ && rate_ != 0) {
                // At 44100 Hz, 0.0101 s is 445.41 frames: 445 are handed out now, and the 0.41
                // stays as credit, so short intervals lose nothing.
                frameCredit_ += std::max(0.0, now - lastPump_) * state_->format.sampleRate;
                const auto due = static_cast<int64_t>(frameCredit_);
                frameCredit_ -= static_cast<double>(due);
                // Virtual time runs ahead of any real decoder: under a manual clock the decoder is waited for
                // (not the network), so what plays does not depend on the machine's speed.
                if (due > 0 && RunLoop::main().clock().isManual())
                    waitForDecoder(lock, due);
                if (due > 0)
                    handOut(due, now);
                // What the buffer could not give is not owed: a starved sink plays silence.
            }
            // Copied so that the listener is called without the lock; it may well ask for
            // currentSeconds(), which takes the same mutex.
            buffered = state_->bufferedFrames;
            ended = state_->ended;
            error = state_->error;
        }
        lastPump_ = now;
        // An error waits until the samples decoded before it have been played.
        if (buffered == 0 && error) {
            failed_ = true;
            updateDevice();
            listener_->playbackFailed(*error);
            return;
        }
        if (buffered == 0 && ended) {
            // The end is reached by playing to it; a paused item sought to its end waits there.
            if (!endReported_ && rate_ != 0) {
                endReported_ = true;
                listener_->playbackReachedEnd();
            }
            return;
        }
        if (!url_.isFile()) {
            const double seconds = static_cast<double>(buffered) / state_->format.sampleRate;
            const bool empty = buffered == 0 && !ended;
            const bool likely = ended || seconds >= options_.likelyToKeepUpSeconds;
            if (empty != bufferEmpty_ || likely != likely_) {
                // Only the step from filled to empty is a stall; a buffer that stays empty is not
                // reported again.
                const bool starved = empty && !bufferEmpty_;
                bufferEmpty_ = empty;
                likely_ = likely;
                listener_->playbackBufferChanged(empty, likely);
                if (starved && rate_ != 0 && listener_)
                    listener_->playbackStalled();
            }
            reportLoadedRange();
        }
    }

    // Under the state's mutex (held by lock).
    void waitForDecoder(std::unique_lock<std::mutex>& lock, int64_t frames) {
        // Measured in real time, because the manual clock stands still while this waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Half the decode-ahead is enough to go on: the decoder stops filling at the full amount,
        // so a larger request could otherwise never be met and would run to the deadline.
        while (state_->bufferedFrames < frames && !state_->ended && !state_->error && !state_->stop &&
               state_->bufferedSeconds() < options_.decodeAheadSeconds / 2 && !(web_ && web_->isWaitingForBytes()) &&
               std::chrono::steady_clock::now() < deadline)
            state_->wake.wait_for(lock, std::chrono::milliseconds(20));
    }

    // Under the state's mutex.
    void handOut(int64_t frames, double now) {
        // With nobody to tell, or the sound already heard, the samples are dropped without
        // copying.
        if (heardReported_ || !options_.firstAudibleSample) {
            state_->pull(nullptr, frames);
            return;
        }
        scratch_.resize(static_cast<size_t>(frames * state_->format.channels));
        const int64_t got = state_->pull(scratch_.data(), frames);
        for (int64_t i = 0; i < got * state_->format.channels; ++i) {
            if (std::abs(scratch_[static_cast<size_t>(i)]) >= kAudibleLevel) {
                heardReported_ = true;
                // The index counts samples of all channels, so it is divided by the channels
                // first: in stereo at 44100 Hz, index 882 is frame 441, 0.01 s into this piece.
                const double at = (lastPump_ - playStartedAt_) +
                                  static_cast<double>(i / state_->format.channels) / state_->format.sampleRate;
                // Posted because the mutex is held here, and the hook may call back into the
                // playback.
                RunLoop::main().post([hook = options_.firstAudibleSample, at] { hook(at); });
                break;
            }
        }
        (void)now;
    }

    void reportLoadedRange() {
        if (!listener_ || !ready_ || failed_)
            return;
        const int64_t total = web_ ? web_->totalBytes() : -1;
        double end = 0;
        if (total > 0 && duration_ > 0 && web_) {
            // Assumes bytes spread evenly over time: 1 MB of 4 MB received for 300 s of sound
            // gives 75 s.
            end = duration_ * static_cast<double>(std::min(web_->receivedEnd(), total)) / static_cast<double>(total);
        } else {
            std::lock_guard lock(state_->mutex);
            end = state_->playPosition + state_->bufferedSeconds();
        }
        // Reaching the full duration is told even when that last step is smaller than
        // kLoadedRangeStep.
        if (std::fabs(end - loadedEnd_) >= kLoadedRangeStep ||
            (duration_ > 0 && end >= duration_ && loadedEnd_ < end)) {
            loadedEnd_ = end;
            listener_->playbackLoadedRangeChanged({0, end});
        }
    }

    static void post(const std::weak_ptr<Core>& core, RunLoop& loop, std::function<void(Core&)> work) {
        loop.post([core, work = std::move(work)] {
            // Locked on the main loop, when the work runs; work for a Core that is gone is
            // dropped.
            if (auto self = core.lock())
                work(*self);
        });
    }

    // The decoding thread: opens the source, then keeps the buffer filled ahead of the play position.
    static void decodeLoop(std::shared_ptr<DecodeState> state, Config config, std::weak_ptr<Core> core, RunLoop& loop) {
        std::unique_ptr<ByteSource> source;
        HttpByteSource* web = nullptr;
        if (config.url.isFile()) {
            auto file = std::make_unique<FileByteSource>(config.url.path);
            if (!file->isOpen()) {
                const auto reason = file->failureReason();
                post(core, loop, [reason](Core& self) { self.onFailed(mediaError(reason)); });
                return;
            }
            source = std::move(file);
        } else {
            auto stream = std::make_unique<HttpByteSource>(config.url.url, config.web, state->abort);
            web = stream.get();
            // Posted before the source opens, so the main loop can read its counters while the
            // connection is still being made.
            post(core, loop, [web](Core& self) { self.web_ = web; });
            if (!stream->open()) {
                // During shutdown a failed opening is expected and nobody is told.
                if (state->abort->load())
                    return;
                const auto reason = stream->failureReason();
                post(core, loop, [reason](Core& self) { self.onFailed(mediaError(reason)); });
                // The main loop may still look at its counters until it hears of the failure.
                std::unique_lock lock(state->mutex);
                state->wake.wait(lock, [&] { return state->stop; });
                return;
            }
            source = std::move(stream);
        }
        AudioDecoder decoder;
        AudioDecoder::Options options;
        {
            std::lock_guard lock(state->mutex);
            options.output = state->format;
        }
        options.exactDurationMaxBytes = config.url.isFile() ? kExactDurationMaxBytes : 0;
        if (!decoder.open(*source, options)) {
            if (!state->abort->load()) {
                const auto reason = decoder.failureReason();
                post(core, loop, [reason](Core& self) { self.onFailed(mediaError(reason)); });
            }
            // As above, the source stays alive until shutdown, since the main loop may hold a
            // pointer to it.
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stop; });
            return;
        }
        const double decodeAhead = config.options.decodeAheadSeconds;
        bool readyPosted = false;
        // The loaded range follows the bytes as they arrive, not the play clock.
        int64_t toldReceived = 0;
        auto tellReceived = [&] {
            if (!web)
                return;
            // Tells after each further 32 KiB, and once more when the last byte is in, however
            // small that remainder is.
            const int64_t received = web->receivedEnd();
            if (received - toldReceived >= kLoadedBytesStep ||
                (received != toldReceived && received == web->totalBytes())) {
                toldReceived = received;
                post(core, loop, [](Core& self) { self.reportLoadedRange(); });
            }
        };
        // A flag beside the value rather than an optional: GCC 12 at -O2 takes the optional for unset here.
        bool hasSeekToReport = false;
        uint64_t seekToReport = 0;
        std::vector<int16_t> samples;
        for (;;) {
            uint64_t generation = 0;
            std::optional<double> seekTo;
            {
                std::unique_lock lock(state->mutex);
                // Left with the lock held, on stop, on a seek or when there is room to decode.
                // After an end or an error only a stop or a seek leads out.
                for (;;) {
                    if (state->stop || state->seekRequest)
                        break;
                    const bool full = state->bufferedSeconds() >= decodeAhead;
                    if (!full && !state->ended && !state->error)
                        break;
                    if (web && !state->ended && !state->error) {
                        // Nothing to decode: let the transfer read ahead meanwhile.
                        lock.unlock();
                        // The lock is released meanwhile, so the sink can keep taking samples
                        // during the transfer.
                        web->pump(0.05);
                        tellReceived();
                        lock.lock();
                    } else {
                        state->wake.wait_for(lock, std::chrono::milliseconds(100));
                    }
                }
                if (state->stop)
                    return;
                if (state->seekRequest) {
                    seekTo = state->seekRequest;
                    state->seekRequest.reset();
                }
                // Read under the same lock as the request, so that seek and number belong
                // together.
                generation = state->generation;
            }
            if (seekTo) {
                const bool ok = decoder.seek(*seekTo);
                if (!ok) {
                    post(core, loop, [generation](Core& self) { self.onSeekApplied(generation, false); });
                    continue;
                }
                {
                    std::lock_guard lock(state->mutex);
                    // An error from the old place must not stop decoding at the new one. If yet
                    // another seek has come, this is left to its own round.
                    if (state->generation == generation)
                        state->error.reset();
                }
                // Not reported yet: the main loop hears of it once a decode at the new place has
                // its result.
                seekToReport = generation;
                hasSeekToReport = true;
            }
            double start = 0;
            // Decoded without the lock, so the sound device's thread does not wait for the
            // decoder.
            const auto result = decoder.decode(samples, start);
            if (state->abort->load())
                return;
            tellReceived();
            {
                std::lock_guard lock(state->mutex);
                if (state->generation != generation || state->seekRequest) {
                    // A seek came while this piece was decoded: it is from the old place.
                    continue;
                }
                if (result == AudioDecoder::Result::Samples && !samples.empty()) {
                    state->bufferedFrames += static_cast<int64_t>(samples.size() / state->format.channels);
                    // True only when the buffer was empty before this piece. The position then
                    // moves to where the decoder really starts, which may differ a little from the
                    // seek's target.
                    if (state->chunks.empty() &&
                        state->bufferedFrames == static_cast<int64_t>(samples.size() / state->format.channels))
                        state->playPosition = start;
                    state->chunks.push_back({start, std::move(samples), 0});
                    // Gives the moved-from vector a known empty state for the next round.
                    samples = {};
                    state->wake.notify_all();
                } else if (result == AudioDecoder::Result::End) {
                    state->ended = true;
                    state->wake.notify_all();
                } else if (result == AudioDecoder::Result::Error) {
                    state->error = mediaError(decoder.failureReason());
                    state->wake.notify_all();
                }
            }
            // Readiness waits for the first decode, so a source that opens but yields an error is
            // reported as failed and not as ready.
            if (!readyPosted) {
                readyPosted = true;
                if (result == AudioDecoder::Result::Error) {
                    const auto reason = decoder.failureReason();
                    post(core, loop, [reason](Core& self) { self.onFailed(mediaError(reason)); });
                } else {
                    // Read here because the decoder belongs to this thread; the main loop gets the
                    // value.
                    const double duration = decoder.duration();
                    post(core, loop, [duration](Core& self) { self.onReady(duration); });
                }
            }
            if (hasSeekToReport) {
                const uint64_t done = seekToReport;
                hasSeekToReport = false;
                post(core, loop, [done](Core& self) { self.onSeekApplied(done, true); });
            }
        }
    }

    MediaURL url_;
    FfmpegMediaEngine::Options options_;
    std::shared_ptr<DecodeState> state_ = std::make_shared<DecodeState>();
    std::thread thread_;
    MediaPlaybackListener* listener_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    TimerRef pumpTimer_;
    HttpByteSource* web_ = nullptr; // owned by the decoding thread, which outlives this pointer's use
    double rate_ = 0;
    double lastPump_ = 0;
    double playStartedAt_ = 0;
    // The part of a frame left over from the last pump, carried into the next.
    double frameCredit_ = 0;
    bool heardReported_ = false;
    std::vector<int16_t> scratch_;
    bool ready_ = false;
    bool failed_ = false;
    bool endReported_ = false;
    bool bufferEmpty_ = false;
    bool likely_ = true;
    double duration_ = 0;
    // Below any real range, so that even a first report ending at 0 passes the step test.
    double loadedEnd_ = -1;
    // The main loop's copy of its latest seek's number, so results can be compared without the
    // lock.
    uint64_t seekGeneration_ = 0;
    std::function<void(bool)> pendingSeek_;
};

class FfmpegPlayback final : public MediaPlayback {
public:
    FfmpegPlayback(MediaURL url, FfmpegMediaEngine::Options options)
        : core_(std::make_shared<Core>(std::move(url), std::move(options))) {}
    // Called outright, not left to the Core's destructor: posted work can hold the Core for a
    // moment longer, and the listener must be cut off now.
    ~FfmpegPlayback() override { core_->shutdown(); }

    void start(MediaPlaybackListener& listener) override { core_->start(listener); }
    void setRate(double rate) override { core_->setRate(rate); }
    void seek(double seconds, std::function<void(bool)> completion) override {
        core_->seek(seconds, std::move(completion));
    }
    double currentSeconds() const override { return core_->currentSeconds(); }

private:
    std::shared_ptr<Core> core_;
};

} // namespace

FfmpegMediaEngine::FfmpegMediaEngine() = default;

FfmpegMediaEngine::FfmpegMediaEngine(Options options) : options_(std::move(options)) {}

std::unique_ptr<MediaPlayback> FfmpegMediaEngine::makePlayback(const MediaURL& url) {
    // Each playback takes its own copy of the options.
    return std::make_unique<FfmpegPlayback>(url, options_);
}

} // namespace platform
