/*
 * Plays a live network stream on a decode thread of its own, with FFmpeg for input and decoding
 * and SDL for sound. The player object is a thin handle: its setters write into a shared core
 * under a mutex, and the decode thread reads them from there. Control runs from preparing, through
 * the first video packet and a wait for permission to play, into the decode loop, which hands
 * pictures to the video slot and sound to the device. An end or an error is reported as events
 * from the decode thread. Releasing stops that thread through an atomic flag, and the core stays
 * alive until the thread has joined.
 */
#include "LiveFrames.h"

#include "platform/RunLoop.h"
#include "platform/live/FfmpegLiveEngines.h"
#include "platform/media/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <SDL.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::live {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string playerAvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

constexpr int kOutputRate = 44100;

// Where the decoded sound goes: the SDL2 device, or nowhere.
class SoundOut {
public:
    // Leaving device_ at 0 is the null sink: play() then drops what it gets, and the decode loop
    // needs no second path for silent running.
    explicit SoundOut(bool device) {
        if (!device)
            return;
        SDL_AudioSpec want{};
        want.freq = kOutputRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        SDL_AudioSpec have{};
        // The audio subsystem is started here only when nothing else in the process has done so.
        // Passing 0 as the allowed changes makes SDL convert to the wanted format itself, so the
        // samples stay 16-bit mono at 44100 Hz and `have` need not be looked at.
        if (SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        // SDL opens a device paused, so without this call the queue would fill and nothing would
        // be heard.
        if (device_ != 0)
            SDL_PauseAudioDevice(device_, 0);
        else
            spdlog::info("live player: no sound device ({}); playing into the null sink", SDL_GetError());
    }
    ~SoundOut() {
        if (device_ != 0)
            SDL_CloseAudioDevice(device_);
    }
    // The limit is in bytes: 44100 / 2 samples of 2 bytes each make 44100 bytes, half a second of
    // mono sound. The test looks at what is queued before this block, so the queue can pass the
    // limit by one block, and a block is dropped whole, not cut.
    void play(const int16_t* samples, int count) {
        // A backlog of more than half a second is dropped: live sound keeps up with the picture.
        if (device_ != 0 && SDL_GetQueuedAudioSize(device_) < kOutputRate / 2 * sizeof(int16_t))
            SDL_QueueAudio(device_, samples, static_cast<Uint32>(count * sizeof(int16_t)));
    }

private:
    SDL_AudioDeviceID device_ = 0;
};

// What the decode thread, the main run loop and the release share; outlives the player object while a release
// runs.
struct PlayerCore {
    PlayerCore(std::string url, FfmpegPlayerOptions options) : url(std::move(url)), options(std::move(options)) {}

    const std::string url;
    const FfmpegPlayerOptions options;
    detail::SinkSlot video;
    std::thread thread;

    // Guards the plain fields from the receiver down to the buffering mode. The atomics further
    // down are read without it, among other places in the callback that FFmpeg calls in the middle
    // of a blocking read.
    std::mutex mutex;
    // Wakes the decode thread out of its wait between the first video packet and the start of
    // playing.
    std::condition_variable cv;
    std::weak_ptr<LivePlayerEvents> receiver;
    // Bit mask of the events the receiver wants; tell() tests one bit of it for each event.
    unsigned events = 0;
    bool autoplay = false;
    bool playRequested = false;
    bool shutDown = false;
    LivePlayerBuffering buffering = LivePlayerBuffering::LowDelay;
    bool outputDevice = false;

    std::atomic<bool> stop{false};
    std::atomic<bool> firstShown{false};
    // Absolute time in steady clock ticks after which a blocking FFmpeg call is broken off; 0
    // means that no limit has been set yet.
    std::atomic<SteadyClock::rep> deadline{0};
    // Tells a call broken off by the deadline from one that failed by itself, as FFmpeg's error
    // code alone does not say which limit was hit. run() picks the timeout error by it.
    std::atomic<bool> timedOut{false};

    // Sets the limit from now on and replaces the one before: arm(2.5) at second 100 lets a call
    // go on until second 102.5.
    void arm(double seconds) {
        deadline = (SteadyClock::now() +
                    std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds)))
                       .time_since_epoch()
                       .count();
    }
    // FFmpeg asks this repeatedly while it blocks, and any value but 0 makes it give the call up.
    // The stop flag is tested first, so a stop that comes after the deadline is not recorded as a
    // timeout.
    static int interrupt(void* opaque) {
        auto* core = static_cast<PlayerCore*>(opaque);
        if (core->stop)
            return 1;
        const auto at = core->deadline.load();
        if (at != 0 && SteadyClock::now().time_since_epoch().count() > at) {
            core->timedOut = true;
            return 1;
        }
        return 0;
    }

    // To the receiver of the moment when it takes the event; nothing but the release's end after a shutdown.
    template <class F> void tell(unsigned event, F call) {
        // The receiver is chosen under the mutex but called after it is let go, so a handler may
        // call back into the player, whose setters take the same mutex. The shared pointer keeps
        // the receiver alive for the length of the call.
        std::shared_ptr<LivePlayerEvents> target;
        {
            std::lock_guard lock(mutex);
            if (shutDown && event != kLivePlayerEventReleaseFinished)
                return;
            if (events & event)
                target = receiver.lock();
        }
        if (target)
            call(*target);
    }

    void run();
    // A player that is being stopped reports no end, since the stop was asked for. Otherwise the
    // stopped state goes out before the finished event, so a handler of the second has already
    // heard the first. A null error is an ordinary end and is not logged.
    void finish(LivePlayerFinishReason reason, LiveErrorRef error) {
        if (stop)
            return;
        if (error)
            spdlog::info("live player: {}", error->message);
        tell(kLivePlayerEventPlaybackState,
             [](LivePlayerEvents& r) { r.livePlayerPlaybackStateChanged(LivePlaybackState::Stopped); });
        tell(kLivePlayerEventFinished, [&](LivePlayerEvents& r) { r.livePlayerFinished(reason, error); });
    }
};

// The input goes last: the decoders were made from its streams.
struct Decoding {
    // Members are destroyed in reverse order, so standing first is what makes the input go last.
    media::InputFormatPtr format;
    media::CodecContextPtr video;
    media::CodecContextPtr audio;
    media::ScalerPtr scale;
    media::ResamplerPtr resample;
    media::PacketPtr packet{av_packet_alloc()};
    media::FramePtr frame{av_frame_alloc()};
};

// Body of the decode thread, run once per player. Each return lets go of the input, the decoders
// and the sound device through the destructors of the locals, so a new exit needs no cleanup of
// its own.
void PlayerCore::run() {
    Decoding d;
    if (!d.packet || !d.frame)
        return finish(LivePlayerFinishReason::Error, makeLiveError(kLiveErrorStream, "out of memory"));
    // Opened through a raw pointer: a failed open frees the context itself.
    AVFormatContext* input = avformat_alloc_context();
    if (!input)
        return finish(LivePlayerFinishReason::Error, makeLiveError(kLiveErrorStream, "out of memory"));
    // Set before the open, so that connecting can also be broken off by a stop or by the deadline.
    input->interrupt_callback = AVIOInterruptCB{&PlayerCore::interrupt, this};
    // The mode is read once, before the input opens; setting it later has no effect on a running
    // stream.
    LivePlayerBuffering mode;
    {
        std::lock_guard lock(mutex);
        mode = buffering;
    }
    AVDictionary* opts = nullptr;
    // Only the live formats and their transports: a play address never reaches files or other protocols.
    av_dict_set(&opts, "protocol_whitelist", "rtmp,rtmps,tcp,tls,http,https,crypto,hls", 0);
    av_dict_set(&opts, "format_whitelist", "flv,live_flv,hls,mpegts", 0);
    av_dict_set(&opts, "probesize", "1000000", 0);
    if (mode == LivePlayerBuffering::LowDelay)
        av_dict_set(&opts, "fflags", "nobuffer", 0);
    arm(options.openTimeoutSeconds);
    int error = avformat_open_input(&input, url.c_str(), nullptr, &opts);
    // The open takes out the entries it used and leaves the rest in the dictionary, so it is freed
    // after success and failure alike.
    av_dict_free(&opts);
    // After a failed open the pointer is null, and this reset then holds nothing that could be
    // freed twice.
    d.format.reset(input);
    if (error < 0) {
        return finish(LivePlayerFinishReason::Error,
                      makeLiveError(timedOut ? kLiveErrorTimeout : kLiveErrorConnect,
                                    "the stream could not be opened: " + playerAvError(error)));
    }
    // Streams may still turn up while packets are read, so this caps what a sender can make the
    // input allocate.
    d.format->max_streams = 8;
    // A live FLV stream names its streams only as their packets come, so nothing waits for a stream analysis: the
    // decoders open on the first packet of each, and the stream must show pictures within the open time.
    auto openDecoder = [&](const AVCodecParameters* parameters, media::CodecContextPtr& codec, bool video) {
        // An unknown codec gives a null decoder and so a null context. Each failure resets the
        // context, so the caller finds either an opened decoder or none.
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        codec.reset(decoder ? avcodec_alloc_context3(decoder) : nullptr);
        if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0) {
            codec.reset();
            return false;
        }
        if (video) {
            // One thread: a live picture of this size decodes in a few milliseconds, and the stream's latency
            // stays free of the frame threads' extra delay.
            codec->thread_count = 1;
            // Bounds every picture the decoder makes, whatever later headers claim.
            codec->max_pixels = static_cast<int64_t>(options.maxWidth) * options.maxHeight;
        }
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
            codec.reset();
            return false;
        }
        return true;
    };
    // A second limit beside the interrupt deadline. The interrupt only breaks off calls that
    // block, while a stream that keeps sending sound without pictures returns from each read in
    // time and is caught by this one.
    const auto openDeadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                       std::chrono::duration<double>(options.openTimeoutSeconds));
    // An index of -1 means that no such stream has been met yet.
    int videoIndex = -1, audioIndex = -1;
    bool prepared = false;
    std::optional<SoundOut> sound;
    std::vector<int16_t> samples;
    for (;;) {
        // Until the first video packet the limit armed for the open stays in force, so opening and
        // finding pictures share one time budget. From then on each read gets a fresh stall time,
        // and the time spent waiting for play() does not count against it.
        if (prepared)
            arm(options.stallTimeoutSeconds);
        error = av_read_frame(d.format.get(), d.packet.get());
        // Tested before the error, because a read broken off by a stop also comes back as an error
        // and must not be reported as a broken stream.
        if (stop)
            return;
        if (error == AVERROR_EOF)
            return prepared ? finish(LivePlayerFinishReason::Ended, nullptr)
                            : finish(LivePlayerFinishReason::Error,
                                     makeLiveError(kLiveErrorStream, "the stream ended before its first picture"));
        if (error < 0)
            return finish(LivePlayerFinishReason::Error,
                          makeLiveError(timedOut ? kLiveErrorTimeout : kLiveErrorConnection,
                                        "the stream broke: " + playerAvError(error)));
        const int index = d.packet->stream_index;
        // The index is checked against the current number of streams on each packet, as that
        // number can grow while reading.
        const AVCodecParameters* parameters =
            index >= 0 && index < static_cast<int>(d.format->nb_streams) ? d.format->streams[index]->codecpar : nullptr;
        // The first video stream met is the one played; packets of further video streams find no
        // decoder below and are dropped.
        if (parameters && parameters->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
            // The size announced by the stream is checked before a decoder is made. It may still
            // be 0 by 0 at this point, which passes, and the size of each decoded picture is
            // checked again later.
            if (parameters->width > options.maxWidth || parameters->height > options.maxHeight ||
                parameters->width < 0 || parameters->height < 0)
                return finish(LivePlayerFinishReason::Error,
                              makeLiveError(kLiveErrorStream, fmt::format("pictures of {}×{} are not played",
                                                                          parameters->width, parameters->height)));
            if (!openDecoder(parameters, d.video, true))
                return finish(LivePlayerFinishReason::Error,
                              makeLiveError(kLiveErrorStream, "no decoder for the pictures"));
            videoIndex = index;
        } else if (parameters && parameters->codec_type == AVMEDIA_TYPE_AUDIO && audioIndex == -1) {
            // A stream whose sound cannot be decoded still shows its pictures.
            audioIndex = openDecoder(parameters, d.audio, false) ? index : -2;
        }
        if (!prepared) {
            if (videoIndex < 0) {
                // Sound that comes before the first video packet is dropped, although its decoder
                // is already open by then.
                av_packet_unref(d.packet.get());
                if (SteadyClock::now() > openDeadline)
                    return finish(LivePlayerFinishReason::Error,
                                  makeLiveError(kLiveErrorStream, "no pictures within the open time"));
                continue;
            }
            prepared = true;
            tell(kLivePlayerEventPrepared, [](LivePlayerEvents& r) { r.livePlayerPrepared(); });
            tell(kLivePlayerEventLoadState,
                 [](LivePlayerEvents& r) { r.livePlayerLoadStateChanged(LivePlayerLoadState::PlaythroughOK); });
            {
                // The video packet that ended the preparation stays in d.packet during this wait
                // and is decoded right after it, so the opening picture is not lost. The predicate
                // is tested before sleeping, so an earlier play() or autoplay passes straight
                // through.
                std::unique_lock lock(mutex);
                cv.wait(lock, [this] { return autoplay || playRequested || stop; });
            }
            if (stop)
                return;
            tell(kLivePlayerEventPlaybackState,
                 [](LivePlayerEvents& r) { r.livePlayerPlaybackStateChanged(LivePlaybackState::Playing); });
            // The device is opened only once playing starts, so a player that is merely prepared
            // does not hold one.
            sound.emplace(outputDevice);
        }
        AVCodecContext* codec = d.packet->stream_index == videoIndex   ? d.video.get()
                                : d.packet->stream_index == audioIndex ? d.audio.get()
                                                                       : nullptr;
        if (!codec) {
            av_packet_unref(d.packet.get());
            continue;
        }
        // Damaged data costs this one packet and the stream plays on. EAGAIN is let through too:
        // the loop below takes the frames out until the decoder has no more to give, which makes
        // room again.
        error = avcodec_send_packet(codec, d.packet.get());
        av_packet_unref(d.packet.get());
        if (error < 0 && error != AVERROR(EAGAIN) && error != AVERROR_INVALIDDATA)
            return finish(LivePlayerFinishReason::Error,
                          makeLiveError(kLiveErrorStream, "undecodable: " + playerAvError(error)));
        while (avcodec_receive_frame(codec, d.frame.get()) >= 0) {
            if (codec == d.video.get()) {
                const int w = d.frame->width, h = d.frame->height;
                // The decoder's pixel limit bounds the area, not the sides. With a limit of 1920
                // by 1080, which is 2,073,600 pixels, a picture of 4000 by 500 has only 2,000,000
                // and would pass there, but its width fails here.
                if (w <= 0 || h <= 0 || w > options.maxWidth || h > options.maxHeight) {
                    av_frame_unref(d.frame.get());
                    return finish(LivePlayerFinishReason::Error,
                                  makeLiveError(kLiveErrorStream, "a picture outside the bounds"));
                }
                // The cached call frees the old context itself when it makes a new one.
                d.scale.reset(sws_getCachedContext(d.scale.release(), w, h, static_cast<AVPixelFormat>(d.frame->format),
                                                   w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
                // Without a scaler for this pixel format the picture is skipped, and sound and
                // later pictures go on.
                if (d.scale) {
                    detail::BgraFrame picture;
                    picture.width = w;
                    picture.height = h;
                    // Four bytes a pixel with no padding between rows: 1280 by 720 takes 3,686,400
                    // bytes at a stride of 5120. The cast comes first so that the product is
                    // worked out in size_t.
                    picture.pixels.resize(static_cast<size_t>(w) * h * 4);
                    uint8_t* target[1] = {picture.pixels.data()};
                    const int stride[1] = {w * 4};
                    sws_scale(d.scale.get(), d.frame->data, d.frame->linesize, 0, h, target, stride);
                    if (options.onFrame)
                        options.onFrame(picture.pixels.data(), w, h);
                    // Handed on before the event, so the screen side has the picture when it hears of it.
                    video.offer(std::move(picture));
                    // The exchange hands back the old value, so the event goes out for the first
                    // converted picture and for no later one.
                    if (!firstShown.exchange(true))
                        tell(kLivePlayerEventFirstVideoFrame,
                             [](LivePlayerEvents& r) { r.livePlayerFirstVideoFrameShown(); });
                }
            } else {
                // Made from the first decoded sound frame, which carries the real sample format,
                // rate and channel layout. When that fails the pointer stays empty, this frame's
                // sound is dropped and the next frame tries again.
                if (!d.resample) {
                    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                    SwrContext* made = nullptr;
                    const int set = swr_alloc_set_opts2(
                        &made, &mono, AV_SAMPLE_FMT_S16, kOutputRate, &d.frame->ch_layout,
                        static_cast<AVSampleFormat>(d.frame->format), d.frame->sample_rate, 0, nullptr);
                    d.resample.reset(made);
                    if (set < 0 || !d.resample || swr_init(d.resample.get()) < 0)
                        d.resample.reset();
                }
                if (d.resample && d.frame->nb_samples > 0 && d.frame->nb_samples < 1 << 16) {
                    // An upper bound for the output, including samples the resampler still holds
                    // back. At 48000 Hz, 1024 samples come to about 941 at 44100 Hz; the count
                    // that was really written is the return value of the conversion, and only that
                    // many are played.
                    const int room = swr_get_out_samples(d.resample.get(), d.frame->nb_samples);
                    samples.resize(static_cast<size_t>(std::max(room, 0)));
                    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
                    const int made =
                        swr_convert(d.resample.get(), out, room, const_cast<const uint8_t**>(d.frame->extended_data),
                                    d.frame->nb_samples);
                    if (made > 0)
                        sound->play(samples.data(), made);
                }
            }
            av_frame_unref(d.frame.get());
            // One packet can yield several frames, so the flag is looked at after each of them and
            // not only after the next read.
            if (stop)
                return;
        }
    }
}

class FfmpegLivePlayer final : public LivePlayer {
public:
    FfmpegLivePlayer(std::string url, FfmpegPlayerOptions options)
        : core_(std::make_shared<PlayerCore>(std::move(url), std::move(options))) {
        // Under a manually driven main clock no sound device is opened, whatever the machine has.
        // The value is set before the decode thread exists, which is why it is read there without
        // the mutex.
        core_->outputDevice =
            core_->options.output == FfmpegPlayerOptions::Output::Automatic && !RunLoop::main().clock().isManual();
    }

    // Without a shutdown before it, this waits for the decode thread, because that thread uses the
    // core through a raw pointer. No release event is sent on this path.
    ~FfmpegLivePlayer() override {
        bool shutDown;
        {
            std::lock_guard lock(core_->mutex);
            shutDown = core_->shutDown;
        }
        if (shutDown)
            return; // the release joins the thread
        core_->stop = true;
        core_->cv.notify_all();
        core_->video.stop();
        if (core_->thread.joinable())
            core_->thread.join();
    }

    void setVideoSink(std::shared_ptr<VideoFrameSink> sink) override { core_->video.set(std::move(sink)); }
    void setEventReceiver(std::weak_ptr<LivePlayerEvents> receiver, unsigned events) override {
        // Receiver and mask change under one lock, so tell() cannot match one receiver with the
        // mask of another.
        std::lock_guard lock(core_->mutex);
        core_->receiver = std::move(receiver);
        core_->events = events;
    }
    void setScalingMode(LivePlayerScaling mode) override { scaling_ = mode; }
    void setBuffering(LivePlayerBuffering buffering) override {
        std::lock_guard lock(core_->mutex);
        core_->buffering = buffering;
    }
    // Only opens the wait before playing. Turning it off once playback has begun does not pause
    // anything.
    void setShouldAutoplay(bool autoplay) override {
        {
            std::lock_guard lock(core_->mutex);
            core_->autoplay = autoplay;
        }
        core_->cv.notify_all();
    }
    // Decoding runs in software here: the hardware decoder event is never raised.
    void setHardwareDecoder(bool) override {}
    // The player has no notion of the background: it plays on.
    void setPauseInBackground(bool) override {}

    void prepareToPlay() override {
        // A second call finds the thread joinable and does nothing, and a stopped player cannot be
        // started again.
        if (core_->thread.joinable() || core_->stop)
            return;
        core_->thread = std::thread([core = core_.get()] { core->run(); });
    }
    void play() override {
        {
            std::lock_guard lock(core_->mutex);
            // The request is kept, so play() may come before prepareToPlay() or while the stream
            // is still opening.
            core_->playRequested = true;
        }
        core_->cv.notify_all();
    }

    void shutdown() override {
        {
            std::lock_guard lock(core_->mutex);
            // Only the first call goes on, so there is one release thread, one join and one
            // release event.
            if (core_->shutDown)
                return;
            // Set before the stop flag: by the time the decode thread sees the stop, tell()
            // already holds back everything but the release event.
            core_->shutDown = true;
        }
        core_->stop = true;
        core_->cv.notify_all();
        core_->video.stop();
        // The release ends once the decode thread has joined and let go of the connection and the decoders.
        std::thread([core = core_] {
            if (core->thread.joinable())
                core->thread.join();
            // Sent from the release thread, after the join, so the decode thread's events all come
            // before it.
            core->tell(kLivePlayerEventReleaseFinished, [](LivePlayerEvents& r) { r.livePlayerReleaseFinished(); });
        }).detach();
    }

private:
    std::shared_ptr<PlayerCore> core_;
    LivePlayerScaling scaling_ = LivePlayerScaling::AspectFill;
};

// Takes a URL that begins with one of the four schemes in lower case, is shorter than 2048
// characters and has no blanks or line breaks. Searching backwards from position 0 can match only
// at the start, so a scheme further inside the text does not count.
bool isPullAddress(const std::string& url) {
    for (const char* scheme : {"rtmp://", "rtmps://", "http://", "https://"})
        if (url.rfind(scheme, 0) == 0)
            return url.size() < 2048 && url.find_first_of(" \r\n\t") == std::string::npos;
    return false;
}

} // namespace

FfmpegLivePlayerEngine::FfmpegLivePlayerEngine(FfmpegPlayerOptions options) : options_(std::move(options)) {}

// A refused address gives a null player. Each player gets its own copy of the options, so it does
// not depend on the engine afterwards.
std::shared_ptr<LivePlayer> FfmpegLivePlayerEngine::makePlayer(const std::string& pullUrl) {
    if (!isPullAddress(pullUrl))
        return nullptr;
    return std::make_shared<FfmpegLivePlayer>(pullUrl, options_);
}

std::string FfmpegLivePlayerEngine::version() const {
    // The number comes from the headers this was built with, not from the library loaded at run
    // time.
    return fmt::format("ffmpeg-live-player 1.0 (libavcodec {})", AV_STRINGIFY(LIBAVCODEC_VERSION));
}

} // namespace platform::live
