/*
 * Plays a file or a web item with a decoding thread on one side and the main loop on the other.
 * The thread fills a mutex-guarded buffer of samples and pictures; the sound device's callback
 * takes the samples, or a timer on the main loop drains them by its clock when there is no device.
 * The same timer shows pictures that fall due and tells the listener about buffering, end and
 * failure. The thread answers through work posted to the main loop, and every seek bumps a
 * generation so that pieces decoded before it are dropped. Shutdown stops and joins the thread.
 */
#include "platform/media/FfmpegMediaEngine.h"

#include "HttpByteSource.h"
#include "VideoDecoder.h"

#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/VideoFrameSink.h"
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

// 64 MiB, passed to the sound decoder for files; web items pass 0 instead.
constexpr int64_t kExactDurationMaxBytes = 64LL << 20;
// A sample this loud or louder counts as heard (benchmarks).
constexpr int kAudibleLevel = 64;
// Loaded ranges are told again once they grow by this much.
constexpr double kLoadedRangeStep = 0.1;
// How many new bytes must arrive before the decoding thread asks for another loaded-range report.
constexpr int64_t kLoadedBytesStep = 32 * 1024;
// Pictures decoded ahead of the clock: a short queue, as each may hold a full picture's pixels.
constexpr size_t kMaxPictures = 8;
// A picture falls due this close to its time.
constexpr double kPictureSlack = 1e-3;

MediaError mediaError(std::string description) {
    MediaError error;
    error.localizedDescription = std::move(description);
    return error;
}

// The decoded samples between the decoding thread, the sink (main loop or the sound device's thread) and the
// main loop's look at the buffer. Everything under the mutex.
struct DecodeState {
    struct Chunk {
        double start;
        std::vector<int16_t> samples;
        size_t offset = 0; // frames already handed out
    };

    std::mutex mutex;
    std::condition_variable wake;
    AudioFormat format;
    std::deque<Chunk> chunks;
    // Equals the frames left in chunks, so whoever adds, takes or clears chunks must change both
    // under one lock.
    int64_t bufferedFrames = 0;
    double playPosition = 0; // seconds of the next sample to hand out
    uint64_t generation = 0; // bumps with every seek; older pieces are dropped
    std::optional<double> seekRequest;
    bool ended = false;
    // Set when decoding breaks off. The pump reports it once what was decoded before it has been
    // used up.
    std::optional<MediaError> error;
    bool stop = false;
    // Pictures in order, each shown by the main loop once the clock reaches it.
    std::deque<VideoPicture> pictures;
    bool videoWanted = false; // a sink is attached: sound with video opens the pictures too
    bool videoTried = false;  // the thread has opened the pictures, or found none
    bool videoOpen = false;   // the thread decodes pictures
    bool videoEnded = false;
    double videoEnd = 0; // where the last decoded picture stops showing
    // Read without the mutex and also handed to the web sources, so that a shutdown can reach a
    // thread that is busy in a transfer.
    std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);

    double bufferedSeconds() const { return static_cast<double>(bufferedFrames) / format.sampleRate; }

    // Copies up to `frames` frames into out (which may be null to drop them); the count handed out.
    int64_t pull(int16_t* out, int64_t frames) {
        const int channels = format.channels;
        int64_t done = 0;
        while (done < frames && !chunks.empty()) {
            auto& chunk = chunks.front();
            const auto chunkFrames = static_cast<int64_t>(chunk.samples.size() / channels);
            // The front chunk may be larger or smaller than the request. Asked twice for 600
            // frames, a chunk of 1000 gives 600, then its last 400, and the next chunk supplies
            // the remaining 200.
            const int64_t n = std::min<int64_t>(frames - done, chunkFrames - static_cast<int64_t>(chunk.offset));
            if (out)
                std::memcpy(out + done * channels, chunk.samples.data() + chunk.offset * channels,
                            static_cast<size_t>(n * channels) * sizeof(int16_t));
            chunk.offset += static_cast<size_t>(n);
            done += n;
            bufferedFrames -= n;
            // Worked out from the chunk's own start instead of being summed up, so rounding does
            // not build up and a jump in time between chunks is followed.
            playPosition = chunk.start + static_cast<double>(chunk.offset) / format.sampleRate;
            if (static_cast<int64_t>(chunk.offset) >= chunkFrames)
                chunks.pop_front();
        }
        // Room was made, so the decoding thread may have work again.
        if (done > 0)
            wake.notify_all();
        return done;
    }
};

// Runs on the sound device's thread. The output is zeroed first, so what the buffer cannot supply
// plays as silence. The length is in bytes: 4096 bytes of 16-bit stereo are 1024 frames.
void deviceCallback(void* userdata, Uint8* stream, int length) {
    auto* state = static_cast<DecodeState*>(userdata);
    std::memset(stream, 0, static_cast<size_t>(length));
    std::lock_guard lock(state->mutex);
    const int64_t frames = length / static_cast<int>(sizeof(int16_t) * state->format.channels);
    state->pull(reinterpret_cast<int16_t*>(stream), frames);
}

bool soundDeviceAvailable() {
    // -1 means not tried yet. The first outcome is kept, so a missing device is logged once.
    static int state = -1; // main loop only
    if (state < 0) {
        state = SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : 0;
        if (!state)
            spdlog::info("media: no sound device ({}); audio goes to a null sink", SDL_GetError());
    }
    return state == 1;
}

// What the decoding thread needs, copied for it at the start so that it does not read Core's
// members.
struct Config {
    MediaURL url;
    FfmpegMediaEngine::Options options;
    HttpByteSource::Config web;
};

// ---- the main loop's side of one item

class Core : public std::enable_shared_from_this<Core> {
public:
    Core(MediaURL url, FfmpegMediaEngine::Options options) : url_(std::move(url)), options_(std::move(options)) {}

    // A second shutdown after the one from FfmpegPlayback finds the thread joined and the device
    // closed, and changes nothing.
    ~Core() { shutdown(); }

    // The sink is opened first because it settles the sample format, which the thread then reads
    // to set up its decoder. The listener is kept as a plain pointer and must stay valid until
    // shutdown.
    void start(MediaPlaybackListener& listener) {
        listener_ = &listener;
        openSink();
        Config config;
        config.url = url_;
        config.options = options_;
        // Settings and the shared HTTP client are read here, on the main loop, and only the
        // results travel to the thread.
        if (!url_.isFile()) {
            config.web.policy = CurlTransferPolicy::fromSettings();
            config.web.policy.caFile = HttpClient::shared()->caFile();
            config.web.policy.maxBytes =
                options_.maxBytes > 0
                    ? options_.maxBytes
                    : std::max<int64_t>(
                          1, Settings::shared().integer("media_max_bytes", FfmpegMediaEngine::kDefaultMaxBytes));
            config.web.stallTimeoutSeconds = options_.stallTimeoutSeconds;
            config.web.connectTimeoutSeconds = options_.connectTimeoutSeconds;
            config.web.readAheadBytes = options_.readAheadBytes;
        }
        // The thread shares ownership of the state but holds Core weakly, so a running thread does
        // not keep Core alive.
        thread_ =
            std::thread(&Core::decodeLoop, state_, std::move(config), weak_from_this(), std::ref(RunLoop::main()));
        lastPump_ = RunLoop::main().now();
        pumpTimer_ = RunLoop::main().scheduleTimer(options_.pumpInterval, true,
                                                   weakCall(weak_from_this(), [](Core& self, Timer&) { self.pump(); }),
                                                   RunLoopMode::Common);
    }

    // The listener goes first, so that nothing is reported from here on. The thread is told to
    // stop and woken before the join, which would otherwise wait for a thread that has no reason
    // to end. The device is closed while the state its callback uses still exists.
    void shutdown() {
        listener_ = nullptr;
        if (pumpTimer_)
            pumpTimer_->invalidate();
        pumpTimer_.reset();
        {
            // Changed under the mutex, so that a thread just about to wait cannot miss the
            // wake-up.
            std::lock_guard lock(state_->mutex);
            state_->stop = true;
            state_->abort->store(true);
        }
        state_->wake.notify_all();
        if (device_) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        if (thread_.joinable())
            thread_.join();
    }

    // Zero pauses and anything else plays. Going from one playing rate to another does not restart
    // the time measured for the first audible sample.
    void setRate(double rate) {
        const bool wasPlaying = rate_ != 0;
        rate_ = rate;
        if (!wasPlaying && rate_ != 0) {
            // The clock starts from now, so the time between the last pump and this call is not
            // counted as played.
            lastPump_ = RunLoop::main().now();
            playStartedAt_ = lastPump_;
            heardReported_ = false;
        }
        updateDevice();
    }

    // Moves the position at once and leaves the decoding to the thread. The completion gets true
    // after decoding has gone on from the new place, and false when the item is not ready, when a
    // newer seek replaces this one, or when the decoder cannot go there.
    void seek(double seconds, std::function<void(bool)> completion) {
        if (!ready_) {
            if (completion)
                RunLoop::main().post([completion = std::move(completion)] { completion(false); });
            return;
        }
        // Posted rather than called, so that a completion that seeks again does not re-enter this
        // function halfway through.
        if (pendingSeek_)
            RunLoop::main().post([old = std::move(pendingSeek_)] { old(false); });
        // NaN and infinity become 0. With a duration of 10, a seek to 12 goes to 10 and one to -3
        // goes to 0; a duration of 0 or less sets no upper limit.
        double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        if (duration_ > 0)
            target = std::min(target, duration_);
        {
            std::lock_guard lock(state_->mutex);
            state_->seekRequest = target;
            // From here on a piece still being decoded carries an older generation and is thrown
            // away. The buffers, the position and the end flags change under the same lock, so
            // that no reader sees old samples with the new position.
            ++state_->generation;
            seekGeneration_ = state_->generation;
            state_->chunks.clear();
            state_->bufferedFrames = 0;
            // Makes currentSeconds show the target right away; the first piece of sound then
            // replaces it with its real start.
            state_->playPosition = target;
            state_->ended = false;
            state_->pictures.clear();
            state_->videoEnded = false;
        }
        state_->wake.notify_all();
        pendingSeek_ = std::move(completion);
        endReported_ = false;
    }

    // Locked because the sound device's thread moves the position.
    double currentSeconds() const {
        std::lock_guard lock(state_->mutex);
        return state_->playPosition;
    }

    void setVideoSink(std::shared_ptr<VideoFrameSink> sink) {
        videoSink_ = std::move(sink);
        {
            std::lock_guard lock(state_->mutex);
            // For an item with sound this makes the thread open the pictures. Once open, they go
            // on being decoded after the sink is removed, and present drops them.
            state_->videoWanted = videoSink_ != nullptr;
        }
        state_->wake.notify_all();
    }

    // Arrives after the first piece has been decoded. The listener is looked at again after each
    // call to it, because a callback may shut the playback down.
    void onReady(double duration, bool videoOnly) {
        if (!listener_ || ready_ || failed_)
            return;
        ready_ = true;
        videoOnly_ = videoOnly;
        duration_ = duration;
        listener_->playbackReady(duration);
        if (!listener_)
            return;
        bufferEmpty_ = false;
        likely_ = true;
        listener_->playbackBufferChanged(false, true);
        // A file is on disk in full, so its whole duration counts as loaded from the start.
        if (url_.isFile() && listener_) {
            loadedEnd_ = duration;
            listener_->playbackLoadedRangeChanged({0, duration});
        }
        updateDevice();
        // Shows a first picture that is due now instead of waiting for the next timer tick.
        pump();
    }

    // Reports at once, unlike an error stored in the state, which waits for the buffer to run dry.
    // Only the first failure is told.
    void onFailed(const MediaError& error) {
        if (!listener_ || failed_)
            return;
        failed_ = true;
        updateDevice();
        listener_->playbackFailed(error);
    }

    void onSeekApplied(uint64_t generation, bool ok) {
        // A report for a seek that has been replaced carries an older number and is ignored.
        if (generation != seekGeneration_ || !pendingSeek_)
            return;
        auto completion = std::move(pendingSeek_);
        // Cleared before the call, since the completion may start another seek and store its own.
        pendingSeek_ = nullptr;
        completion(ok);
    }

private:
    // Decides between the sound device and the null sink. The automatic choice wants a device only
    // with a real clock and a setting other than "null". Without a device the format stays 44100
    // Hz stereo.
    void openSink() {
        state_->format = AudioFormat{44100, 2};
        bool wantDevice = options_.output == FfmpegMediaEngine::Output::Device;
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
        // Only the frequency may differ from the request, and the decoder is then set to the
        // device's rate. SDL opens the device paused, so the callback does not run while the
        // format is still being stored.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0) {
            spdlog::info("media: the sound device did not open ({}); audio goes to a null sink", SDL_GetError());
            return;
        }
        state_->format = AudioFormat{have.freq, have.channels};
    }

    void updateDevice() {
        // While paused the device takes no samples, so the position stands still.
        if (device_)
            SDL_PauseAudioDevice(device_, ready_ && !failed_ && rate_ != 0 ? 0 : 1);
    }

    // The null sink's share of the clock, then a look at the buffer: end, failure, starvation, loaded range.
    void pump() {
        if (!listener_ || !ready_ || failed_)
            return;
        const double now = RunLoop::main().now();
        if (videoOnly_) {
            pumpPictures(now);
            return;
        }
        int64_t buffered = 0;
        bool ended = false;
        std::optional<MediaError> error;
        std::optional<VideoPicture> due;
        {
            std::unique_lock lock(state_->mutex);
            if (!device_ && rate_ != 0) {
                // Fractions of a frame are carried over so that they are not lost: a step of
                // 0.0333 s at 44100 Hz is worth 1468.53 frames, of which 1468 are due now and 0.53
                // wait for the next pump.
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
            if (RunLoop::main().clock().isManual())
                waitForPictures(lock, state_->playPosition);
            // Pictures follow the sound: the position as moved by the hand-out above, or by the
            // device's thread, decides what is due.
            due = takeDuePicture(state_->playPosition);
            // Copied under the lock and acted on after it, because the listener and the sink may
            // call seek or currentSeconds, which take the same mutex.
            buffered = state_->bufferedFrames;
            ended = state_->ended;
            error = state_->error;
        }
        lastPump_ = now;
        if (due)
            present(*due);
        if (!listener_)
            return;
        // Sound decoded before the error is still played out first.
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
            // Near the end less than the wanted lead may be left to decode, so an ended stream
            // counts as likely to keep up.
            const bool likely = ended || seconds >= options_.likelyToKeepUpSeconds;
            if (empty != bufferEmpty_ || likely != likely_) {
                // A stall is the change from some sound to none while playing; staying empty is
                // not told again.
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

    // A file without sound: the clock runs over the pictures' times, no further than what has been decoded.
    void pumpPictures(double now) {
        std::optional<VideoPicture> due;
        bool ended = false;
        std::optional<MediaError> error;
        size_t queued = 0;
        double position = 0;
        double end = 0;
        {
            std::unique_lock lock(state_->mutex);
            position = state_->playPosition;
            if (rate_ != 0) {
                // The item's clock moves by the loop time passed since the last pump.
                const double target = position + std::max(0.0, now - lastPump_);
                if (RunLoop::main().clock().isManual())
                    waitForPictures(lock, target);
                // A starved stream holds its last picture rather than running past it.
                const double limit = state_->videoEnded         ? state_->videoEnd
                                     : state_->pictures.empty() ? position
                                                                : state_->pictures.back().time;
                // Never moves backwards, and stops at the newest decoded picture: from 1.00 with a
                // target of 1.10 and a newest picture at 1.07, the position becomes 1.07. After
                // the stream's end the limit is videoEnd, which gives the last picture its full
                // time.
                position = std::max(position, std::min(target, limit));
                state_->playPosition = position;
            }
            due = takeDuePicture(position);
            ended = state_->videoEnded;
            error = state_->error;
            queued = state_->pictures.size();
            end = state_->videoEnd;
        }
        lastPump_ = now;
        if (due)
            present(*due);
        if (!listener_)
            return;
        if (queued == 0 && error) {
            failed_ = true;
            listener_->playbackFailed(*error);
            return;
        }
        // An empty queue is not enough: the last picture must also have been shown to its end.
        if (ended && queued == 0 && position >= end - kPictureSlack) {
            if (!endReported_ && rate_ != 0) {
                endReported_ = true;
                listener_->playbackReachedEnd();
            }
            return;
        }
        if (!url_.isFile()) {
            const bool empty = queued == 0 && !ended;
            // Half the queue, 4 pictures, serves here as the measure that seconds of buffered
            // sound give elsewhere.
            const bool likely = ended || queued >= kMaxPictures / 2;
            if (empty != bufferEmpty_ || likely != likely_) {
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

    // Under the state's mutex (held by lock): under a manual clock the decoder is waited for until a picture
    // lies beyond the position (or no more can come), so what shows does not depend on the machine's speed.
    void waitForPictures(std::unique_lock<std::mutex>& lock, double position) {
        // Measured in real time, because the loop's manual clock does not advance while this
        // blocks. The timed wait releases the mutex, without which the decoding thread could not
        // add a picture.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // True only while waiting can help. An error, a stop, a stream short of bytes, the end of
        // the pictures or a full queue would each leave nothing to wait for.
        auto behind = [&] {
            if (state_->error || state_->stop || (web_ && web_->isWaitingForBytes()))
                return false;
            // A sink just attached: the pictures are being opened.
            if (state_->videoWanted && !state_->videoTried)
                return true;
            return state_->videoOpen && !state_->videoEnded && state_->pictures.size() < kMaxPictures &&
                   (state_->pictures.empty() || state_->pictures.back().time <= position);
        };
        while (behind() && std::chrono::steady_clock::now() < deadline)
            state_->wake.wait_for(lock, std::chrono::milliseconds(20));
    }

    // Under the state's mutex: the latest picture due at the position; those it replaces are dropped unseen.
    std::optional<VideoPicture> takeDuePicture(double position) {
        std::optional<VideoPicture> due;
        // With pictures at 0.00, 0.04 and 0.08 and a position of 0.05, the first two leave the
        // queue and the second is returned.
        while (!state_->pictures.empty() && state_->pictures.front().time <= position + kPictureSlack) {
            due = std::move(state_->pictures.front());
            state_->pictures.pop_front();
        }
        // Taking a picture makes room, for which the decoding thread may be waiting.
        if (due)
            state_->wake.notify_all();
        return due;
    }

    void present(VideoPicture& picture) {
        // Without a sink the picture is dropped, while the clock and the queue go on as usual.
        if (!videoSink_ || picture.bgra.empty())
            return;
        VideoFrame frame;
        frame.width = picture.width;
        frame.height = picture.height;
        frame.pixels = std::move(picture.bgra);
        // The sink may be taken away by what it does.
        auto sink = videoSink_;
        sink->videoFrame(std::move(frame));
    }

    // Under the state's mutex (held by lock).
    void waitForDecoder(std::unique_lock<std::mutex>& lock, int64_t frames) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Half the decode-ahead is enough, even if the step asks for more: the thread stops
        // filling at the full amount, so waiting for a larger step would only run into the
        // deadline.
        while (state_->bufferedFrames < frames && !state_->ended && !state_->error && !state_->stop &&
               state_->bufferedSeconds() < options_.decodeAheadSeconds / 2 && !(web_ && web_->isWaitingForBytes()) &&
               std::chrono::steady_clock::now() < deadline)
            state_->wake.wait_for(lock, std::chrono::milliseconds(20));
    }

    // Under the state's mutex.
    void handOut(int64_t frames, double now) {
        // Once the first audible sample has been found, or when nobody asks for it, the samples
        // are dropped without a copy.
        if (heardReported_ || !options_.firstAudibleSample) {
            state_->pull(nullptr, frames);
            return;
        }
        scratch_.resize(static_cast<size_t>(frames * state_->format.channels));
        const int64_t got = state_->pull(scratch_.data(), frames);
        for (int64_t i = 0; i < got * state_->format.channels; ++i) {
            if (std::abs(scratch_[static_cast<size_t>(i)]) >= kAudibleLevel) {
                heardReported_ = true;
                // lastPump_ still holds the previous pump's time here, which is where this
                // hand-out begins. The index counts single samples: 882 in stereo is frame 441, or
                // 0.01 s at 44100 Hz.
                const double at = (lastPump_ - playStartedAt_) +
                                  static_cast<double>(i / state_->format.channels) / state_->format.sampleRate;
                // Posted because the state's mutex is held here, and the hook might call something
                // that takes it.
                RunLoop::main().post([hook = options_.firstAudibleSample, at] { hook(at); });
                break;
            }
        }
        (void)now;
    }

    // Estimates in seconds how far the item has loaded. With size and duration known it is the
    // share of bytes received, so 3 MB of 12 MB in an item of 200 s give 50 s; otherwise it is the
    // position plus the buffered sound.
    void reportLoadedRange() {
        if (!listener_ || !ready_ || failed_)
            return;
        const int64_t total = web_ ? web_->totalBytes() : -1;
        double end = 0;
        if (total > 0 && duration_ > 0 && web_) {
            end = duration_ * static_cast<double>(std::min(web_->receivedEnd(), total)) / static_cast<double>(total);
        } else {
            std::lock_guard lock(state_->mutex);
            end = state_->playPosition + state_->bufferedSeconds();
        }
        // Small growth is held back, except for the step that reaches the full duration, which
        // might be shorter than the limit.
        if (std::fabs(end - loadedEnd_) >= kLoadedRangeStep ||
            (duration_ > 0 && end >= duration_ && loadedEnd_ < end)) {
            loadedEnd_ = end;
            listener_->playbackLoadedRangeChanged({0, end});
        }
    }

    // The weak reference is made strong inside the posted work, on the loop. If the decoding
    // thread held the last strong one, Core would be destroyed there and the thread would have to
    // join itself.
    static void post(const std::weak_ptr<Core>& core, RunLoop& loop, std::function<void(Core&)> work) {
        loop.post([core, work = std::move(work)] {
            if (auto self = core.lock())
                work(*self);
        });
    }

    // The decoding thread: opens the source, then keeps the buffer filled ahead of the play position.
    static void decodeLoop(std::shared_ptr<DecodeState> state, Config config, std::weak_ptr<Core> core, RunLoop& loop) {
        // Declared ahead of the sound decoder that reads from it, so it is destroyed after it.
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
            post(core, loop, [web](Core& self) { self.web_ = web; });
            if (!stream->open()) {
                // An open cut short by shutdown is not a failure to report.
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
        // Pictures come from a decoder of their own: over the same bytes when there is no sound, else over a
        // second reading of the item, opened once a sink wants them.
        std::unique_ptr<VideoDecoder> video;
        std::unique_ptr<ByteSource> videoSource;
        const bool hasAudio = decoder.open(*source, options);
        // Without sound there is no second reading to open later, so the question of pictures
        // counts as settled.
        bool videoTried = !hasAudio;
        {
            std::lock_guard lock(state->mutex);
            state->videoTried = videoTried;
        }
        bool videoOnly = false;
        if (!hasAudio) {
            // When the item has neither sound nor pictures, the sound decoder's reason is
            // reported; it is replaced only if there were pictures that failed to open.
            std::string reason = decoder.failureReason();
            auto pictures = state->abort->load() ? nullptr : std::make_unique<VideoDecoder>();
            const auto opened = pictures ? pictures->open(*source) : VideoDecoder::Open::NoVideo;
            if (opened == VideoDecoder::Open::Video) {
                video = std::move(pictures);
                videoOnly = true;
                std::lock_guard lock(state->mutex);
                state->videoOpen = true;
            } else {
                if (opened == VideoDecoder::Open::Failed)
                    reason = pictures->failureReason();
                if (!state->abort->load())
                    post(core, loop, [reason](Core& self) { self.onFailed(mediaError(reason)); });
                // The main loop may hold a pointer to the web source, so the source is kept alive
                // until shutdown asks the thread to stop.
                std::unique_lock lock(state->mutex);
                state->wake.wait(lock, [&] { return state->stop; });
                return;
            }
        }
        const double decodeAhead = config.options.decodeAheadSeconds;
        // Readiness, or a failure in its place, is told once and only after a first decode, so
        // opening the source alone does not make an item ready.
        bool readyPosted = false;
        // The loaded range follows the bytes as they arrive, not the play clock.
        int64_t toldReceived = 0;
        // Steps keep a fast transfer from flooding the loop with posts. The last bytes seldom fill
        // a whole step, so reaching the total is told as well.
        auto tellReceived = [&] {
            if (!web)
                return;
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
        // Each round picks one job under the mutex: a stop, then a seek, then opening the
        // pictures, then a picture, then a piece of sound. The job itself runs unlocked, so that
        // decoding does not hold up the sound device or the main loop. Pictures may go before
        // sound because their queue is short and soon full.
        for (;;) {
            uint64_t generation = 0;
            std::optional<double> seekTo;
            bool openVideo = false;
            bool videoTurn = false;
            double position = 0;
            {
                std::unique_lock lock(state->mutex);
                for (;;) {
                    if (state->stop || state->seekRequest)
                        break;
                    if (!videoTried && state->videoWanted) {
                        openVideo = true;
                        break;
                    }
                    const bool audioNeeds =
                        hasAudio && state->bufferedSeconds() < decodeAhead && !state->ended && !state->error;
                    videoTurn = video && !state->videoEnded && !state->error && state->pictures.size() < kMaxPictures;
                    if (audioNeeds || videoTurn)
                        break;
                    // True when neither sound nor pictures are left to decode, in which case the
                    // transfer is not pumped any further.
                    const bool done =
                        (!hasAudio || state->ended || state->error) && (!video || state->videoEnded || state->error);
                    if (web && !done) {
                        // Nothing to decode: let the transfer read ahead meanwhile.
                        lock.unlock();
                        web->pump(0.05);
                        tellReceived();
                        lock.lock();
                    } else {
                        // Seeks, a new sink, hand-outs and shutdown cut this sleep short; the time
                        // limit makes the conditions be checked again in any case.
                        state->wake.wait_for(lock, std::chrono::milliseconds(100));
                    }
                }
                if (state->stop)
                    return;
                if (state->seekRequest) {
                    seekTo = state->seekRequest;
                    state->seekRequest.reset();
                    openVideo = false;
                    videoTurn = false;
                }
                // Read in the same lock as the seek request, so the two belong together. After the
                // work it is compared with the current value to tell whether the result is still
                // wanted.
                generation = state->generation;
                position = state->playPosition;
            }
            if (openVideo) {
                // One try for each item: a second reading that fails or holds no pictures is not
                // attempted again.
                videoTried = true;
                // Told to the main loop's clock, which waits for the pictures meanwhile, whatever comes of it.
                struct Tried {
                    DecodeState& state;
                    ~Tried() {
                        {
                            std::lock_guard lock(state.mutex);
                            state.videoTried = true;
                        }
                        state.wake.notify_all();
                    }
                } tried{*state};
                auto second = openSecondReading(config, state);
                if (!second)
                    continue;
                auto pictures = std::make_unique<VideoDecoder>();
                const auto result = pictures->open(*second);
                if (state->abort->load())
                    return;
                if (result == VideoDecoder::Open::Failed) {
                    // A picture no phone records, or one that cannot be decoded, fails the item as a whole.
                    const auto reason = pictures->failureReason();
                    post(core, loop, [reason](Core& self) { self.onFailed(mediaError(reason)); });
                    continue;
                }
                // The sound may be well under way, so the pictures are first brought to the
                // position read at the start of this round. If they cannot get there, the item
                // goes on without them.
                if (result != VideoDecoder::Open::Video || (position > 0 && !pictures->seek(position)))
                    continue;
                video = std::move(pictures);
                videoSource = std::move(second);
                // This lock is destroyed before tried, which was declared earlier and whose
                // destructor takes the same mutex. In the other order the thread would block
                // itself.
                std::lock_guard lock(state->mutex);
                state->videoOpen = true;
                continue;
            }
            if (seekTo) {
                bool ok = !hasAudio || decoder.seek(*seekTo);
                bool videoLost = false;
                if (ok && video && !video->seek(*seekTo)) {
                    // With sound the sound goes on; without, the seek failed.
                    ok = !videoOnly;
                    videoLost = true;
                }
                if (!ok) {
                    // The completion hears of the failure right away, since no piece from the new
                    // place will follow.
                    post(core, loop, [generation](Core& self) { self.onSeekApplied(generation, false); });
                    continue;
                }
                {
                    std::lock_guard lock(state->mutex);
                    // If another seek has come in meanwhile, the state already belongs to that one
                    // and is left alone. Clearing the error lets decoding resume after an earlier
                    // failure.
                    if (state->generation == generation) {
                        state->error.reset();
                        if (videoLost)
                            state->videoEnded = true;
                    }
                }
                // Not reported yet: success is told once the next piece has been decoded and
                // accepted, so the completion runs with something there to play.
                seekToReport = generation;
                hasSeekToReport = true;
                // The first piece after a seek is the sound's, which says the seek is done; without sound, a
                // picture's.
                videoTurn = videoOnly;
            }
            if (videoTurn) {
                VideoPicture picture;
                const auto result = video->decode(picture);
                if (state->abort->load())
                    return;
                tellReceived();
                std::string reason;
                {
                    std::lock_guard lock(state->mutex);
                    // The picture is from before a seek, so it is dropped and the next round takes
                    // up the request.
                    if (state->generation != generation || state->seekRequest)
                        continue;
                    if (result == VideoDecoder::Result::Picture) {
                        // A picture at 4.96 with an interval of 0.04 moves the end to 5.00. The
                        // maximum keeps an earlier time from pulling it back.
                        state->videoEnd = std::max(state->videoEnd, picture.time + video->frameInterval());
                        state->pictures.push_back(std::move(picture));
                    } else {
                        state->videoEnded = true;
                        // A stream that ended properly lasts at least as long as its stated
                        // duration, so the last picture may stay up longer than one interval.
                        if (result == VideoDecoder::Result::End)
                            state->videoEnd = std::max(state->videoEnd, video->duration());
                        // Without sound a broken picture stream fails the item; with it, the sound plays on.
                        if (result == VideoDecoder::Result::Error && videoOnly) {
                            reason = video->failureReason();
                            state->error = mediaError(reason);
                        }
                    }
                    state->wake.notify_all();
                }
                if (!readyPosted && videoOnly) {
                    readyPosted = true;
                    // The first result decides: a picture makes the item ready, while an end or an
                    // error without any picture fails it.
                    if (result == VideoDecoder::Result::Picture) {
                        const double duration = video->duration();
                        post(core, loop, [duration](Core& self) { self.onReady(duration, true); });
                    } else {
                        if (reason.empty())
                            reason = "The media contains no picture that can be shown.";
                        post(core, loop, [reason](Core& self) { self.onFailed(mediaError(reason)); });
                    }
                }
                if (hasSeekToReport && videoOnly) {
                    const uint64_t done = seekToReport;
                    hasSeekToReport = false;
                    post(core, loop, [done](Core& self) { self.onSeekApplied(done, true); });
                }
                continue;
            }
            if (!hasAudio)
                continue;
            double start = 0;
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
                // A piece without samples is neither an end nor an error; nothing is queued and
                // the next round decodes on.
                if (result == AudioDecoder::Result::Samples && !samples.empty()) {
                    state->bufferedFrames += static_cast<int64_t>(samples.size() / state->format.channels);
                    // In an empty buffer the piece's own start becomes the position: after a seek
                    // to 12.30 whose first piece starts at 12.28, the position becomes 12.28. With
                    // other sound still queued, pull moves the position instead.
                    if (state->chunks.empty() &&
                        state->bufferedFrames == static_cast<int64_t>(samples.size() / state->format.channels))
                        state->playPosition = start;
                    state->chunks.push_back({start, std::move(samples), 0});
                    // The old vector was moved into the chunk, so the decoder gets a fresh one.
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
            if (!readyPosted) {
                readyPosted = true;
                // Only an error fails the item here. A sound track that ends at once still becomes
                // ready and then reaches its end in the normal way.
                if (result == AudioDecoder::Result::Error) {
                    const auto reason = decoder.failureReason();
                    post(core, loop, [reason](Core& self) { self.onFailed(mediaError(reason)); });
                } else {
                    const double duration = decoder.duration();
                    post(core, loop, [duration](Core& self) { self.onReady(duration, false); });
                }
            }
            // Also sent when the result was the end or an error, so that the completion of a seek
            // to the very end is not left waiting.
            if (hasSeekToReport) {
                const uint64_t done = seekToReport;
                hasSeekToReport = false;
                post(core, loop, [done](Core& self) { self.onSeekApplied(done, true); });
            }
        }
    }

    // The item read a second time, for its pictures beside its sound; nothing when it cannot be.
    static std::unique_ptr<ByteSource> openSecondReading(const Config& config,
                                                         const std::shared_ptr<DecodeState>& state) {
        if (config.url.isFile()) {
            auto file = std::make_unique<FileByteSource>(config.url.path);
            if (!file->isOpen())
                return nullptr;
            return file;
        }
        // A transfer of its own with the same abort flag as the first, so that one shutdown ends
        // both.
        auto stream = std::make_unique<HttpByteSource>(config.url.url, config.web, state->abort);
        if (!stream->open())
            return nullptr;
        return stream;
    }

    MediaURL url_;
    FfmpegMediaEngine::Options options_;
    // Shared with the decoding thread and, as a plain pointer, with the device's callback.
    std::shared_ptr<DecodeState> state_ = std::make_shared<DecodeState>();
    std::thread thread_;
    MediaPlaybackListener* listener_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    TimerRef pumpTimer_;
    HttpByteSource* web_ = nullptr; // owned by the decoding thread, which outlives this pointer's use
    double rate_ = 0;
    // Loop time of the last pump, from which the next one measures how much has played.
    double lastPump_ = 0;
    double playStartedAt_ = 0;
    double frameCredit_ = 0;
    bool heardReported_ = false;
    std::vector<int16_t> scratch_;
    bool ready_ = false;
    bool failed_ = false;
    bool endReported_ = false;
    // This and likely_ hold what the listener was last told, so that only changes are reported.
    bool bufferEmpty_ = false;
    bool likely_ = true;
    double duration_ = 0;
    // Starts below any real position, so that the first report goes out even if nothing has loaded
    // yet.
    double loadedEnd_ = -1;
    // The newest seek's number, kept for the main loop so that it can be compared without the
    // mutex.
    uint64_t seekGeneration_ = 0;
    bool videoOnly_ = false;
    std::shared_ptr<VideoFrameSink> videoSink_;
    std::function<void(bool)> pendingSeek_;
};

// Forwards to a Core held by a shared pointer, because the timer and the posted work need weak
// references to it. The destructor shuts Core down explicitly, since posted work that is running
// may hold it a moment longer and the listener must not be called after this object is gone.
class FfmpegPlayback final : public MediaPlayback {
public:
    FfmpegPlayback(MediaURL url, FfmpegMediaEngine::Options options)
        : core_(std::make_shared<Core>(std::move(url), std::move(options))) {}
    ~FfmpegPlayback() override { core_->shutdown(); }

    void start(MediaPlaybackListener& listener) override { core_->start(listener); }
    void setRate(double rate) override { core_->setRate(rate); }
    void seek(double seconds, std::function<void(bool)> completion) override {
        core_->seek(seconds, std::move(completion));
    }
    double currentSeconds() const override { return core_->currentSeconds(); }
    void setVideoSink(std::shared_ptr<VideoFrameSink> sink) override { core_->setVideoSink(std::move(sink)); }

private:
    std::shared_ptr<Core> core_;
};

} // namespace

FfmpegMediaEngine::FfmpegMediaEngine() = default;

FfmpegMediaEngine::FfmpegMediaEngine(Options options) : options_(std::move(options)) {}

// Each playback gets its own copy of the options, and nothing is opened before its start is
// called.
std::unique_ptr<MediaPlayback> FfmpegMediaEngine::makePlayback(const MediaURL& url) {
    return std::make_unique<FfmpegPlayback>(url, options_);
}

} // namespace platform
