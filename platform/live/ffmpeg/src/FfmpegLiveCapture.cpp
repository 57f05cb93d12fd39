/*
 * Makes a live stream from a camera or a test pattern plus sound, encodes it as H.264 and AAC and
 * writes it as FLV to a push address. FfmpegLiveCapture runs one capture thread that ticks at the
 * stream's rate, feeds the preview and hands pictures and samples to the current PublishSession.
 * The session encodes on that same thread and queues packets, which its own sender thread writes
 * to the network. A stop travels the same way: the capture thread flushes the encoders, the sender
 * empties the queue and then tells the finished event. Ended sessions are parked in a retired list
 * and destroyed on the capture thread, because destroying one joins its sender.
 */
#include "CameraFeed.h"
#include "LiveFrames.h"

#include "platform/Result.h"
#include "platform/Settings.h"
#include "platform/live/BeautyFilter.h"
#include "platform/live/FfmpegLiveEngines.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::live {

namespace {

using CaptureClock = std::chrono::steady_clock;

// Wall time is used only for the test pattern; pacing and deadlines use the steady clock, which
// does not jump when the system time is set.
int64_t wallMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string captureAvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

using media::PacketPtr;

// One publishing run: the encoders, the muxer and the queue between the capture thread, which encodes, and the
// sender thread, which connects and writes. Ends with the finished event once a stop has been asked for.
class PublishSession {
public:
    PublishSession(std::string url, LiveStreamParameters p, FfmpegCaptureOptions options,
                   std::function<void(int, std::string)> fail, std::function<void()> started,
                   std::function<void()> finished, std::function<void()> badNetwork)
        : url_(std::move(url)), p_(p), options_(std::move(options)), fail_(std::move(fail)),
          started_(std::move(started)), finished_(std::move(finished)), badNetwork_(std::move(badNetwork)) {}

    // abort_ comes first: it makes interrupt() cut short a blocking network call and keeps send()
    // from telling the finished event. The stop request then wakes the sender from either of its
    // waits, so the join can end. Without startSending() there is no thread to join.
    ~PublishSession() {
        abort_ = true;
        requestStop();
        if (sender_.joinable())
            sender_.join();
    }

    // Ready to encode and send, or why not.
    Result<void> open();
    // Call it once, after open() has succeeded, since send() uses the muxer and the codecs' time
    // bases without checking them.
    void startSending() {
        sender_ = std::thread([this] { send(); });
    }

    // Capture thread.
    void encodeVideo(const detail::BgraFrame& frame, int64_t index);
    // A camera picture already of the stream's size and format.
    void encodeVideo(const AVFrame& picture, int64_t index);
    // Takes any number of samples; what does not fill an encoder frame waits in pendingAudio_ for
    // the next call.
    void encodeAudio(const std::vector<int16_t>& samples);
    // Capture thread: no more media; what is encoded is flushed out.
    void finishEncoding();

    // Only asks: the sender goes on until finishEncoding() has marked the end and the queue is
    // empty. The flag is set under the mutex so that a waiting sender cannot miss it.
    void requestStop() {
        {
            std::lock_guard lock(mutex_);
            stopRequested_ = true;
        }
        cv_.notify_all();
    }
    bool stopRequested() {
        std::lock_guard lock(mutex_);
        return stopRequested_;
    }
    bool failed() const { return failed_; }

private:
    // libavformat calls this during blocking network work, and a result of 1 makes that work fail.
    // A deadline of 0 means there is none.
    static int interrupt(void* opaque) {
        auto* self = static_cast<PublishSession*>(opaque);
        if (self->abort_)
            return 1;
        const auto deadline = self->ioDeadline_.load();
        return deadline != 0 && CaptureClock::now().time_since_epoch().count() > deadline ? 1 : 0;
    }
    // The deadline is kept as a bare tick count of the steady clock, which an atomic can hold and
    // interrupt() can compare directly.
    void armDeadline(double seconds) {
        ioDeadline_ = (CaptureClock::now() +
                       std::chrono::duration_cast<CaptureClock::duration>(std::chrono::duration<double>(seconds)))
                          .time_since_epoch()
                          .count();
    }
    // Queued packets still carry their encoder's units: a video pts of 45 at 1/15 is 3 seconds, an
    // audio pts of 44100 at 1/44100 is 1 second.
    AVRational codecBase(int streamIndex) const {
        return streamIndex == videoStream_->index ? video_->time_base : audio_->time_base;
    }
    void sendPicture(int64_t index);
    void queuePacket(PacketPtr packet, AVCodecContext* codec, AVStream* stream, bool video);
    void drainEncoder(AVCodecContext* codec, AVStream* stream, bool video);
    void send();

    const std::string url_;
    const LiveStreamParameters p_;
    const FfmpegCaptureOptions options_;
    std::function<void(int, std::string)> fail_;
    std::function<void()> started_, finished_, badNetwork_;

    media::OutputFormatPtr format_;
    media::CodecContextPtr video_;
    media::CodecContextPtr audio_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    media::ScalerPtr scale_;
    // One picture and one sound frame are reused for the whole run; each is made writable before
    // it is filled, as an encoder may still hold a reference to its buffers.
    media::FramePtr picture_;
    std::unique_ptr<BeautyFilter> beauty_;
    media::FramePtr sound_;
    std::vector<float> pendingAudio_;
    // Counts samples given to the encoder, which is the audio time base's unit.
    int64_t audioPts_ = 0;
    // These three belong to the capture thread, which also runs queuePacket(), so sendPicture()
    // reads them without the mutex.
    bool needKeyFrame_ = false;
    int64_t lastKeyIndex_ = -1;
    CaptureClock::time_point lastBadNetwork_{};

    std::thread sender_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<PacketPtr> queue_;
    // Seconds of media in the queue, by the video packets' timestamps.
    double queuedFirst_ = -1, queuedLast_ = -1;
    // Both flags are guarded by mutex_. stopRequested_ is the caller's wish; encodingDone_ says
    // that no more packets will be queued.
    bool stopRequested_ = false;
    bool encodingDone_ = false;
    // Capture thread.
    bool encodingFinished_ = false;
    std::atomic<bool> abort_{false};
    // Set by the sender at the first failure; from then on the encode calls return at once, but
    // the session lives until it is stopped.
    std::atomic<bool> failed_{false};
    std::atomic<CaptureClock::rep> ioDeadline_{0};
};

Result<void> PublishSession::open() {
    AVFormatContext* format = nullptr;
    const int made = avformat_alloc_output_context2(&format, nullptr, "flv", url_.c_str());
    // Owned before the check, so that every return below frees the context.
    format_.reset(format);
    if (made < 0 || !format_)
        return failure("no FLV muxer");
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!h264 || !aac)
        return failure("no H.264 or AAC encoder");
    video_.reset(avcodec_alloc_context3(h264));
    audio_.reset(avcodec_alloc_context3(aac));
    if (!video_ || !audio_)
        return failure("out of memory");
    video_->width = p_.videoWidth;
    video_->height = p_.videoHeight;
    video_->time_base = AVRational{1, p_.videoFps};
    video_->framerate = AVRational{p_.videoFps, 1};
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    // The average and the peak rate are the same and the rate buffer holds one second of them,
    // which keeps bursts small on a link of limited speed.
    video_->bit_rate = p_.videoBitrate;
    video_->rc_max_rate = p_.videoBitrate;
    video_->rc_buffer_size = static_cast<int>(p_.videoBitrate);
    // Key frames come every two seconds of wall time (encodeVideo), however many pictures a slow machine made:
    // a viewer starts at a key frame.
    video_->gop_size = p_.videoFps * 10;
    // Without B-frames packets leave the encoder in display order, so the pts values that measure
    // the queue rise steadily.
    video_->max_b_frames = 0;
    video_->thread_count = 2;
    // FLV carries the codec's setup once, ahead of the media, so the encoder must put it in its
    // extradata rather than in the key frames. The flag has to be set before the codec is opened.
    video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The results are not checked: an H.264 encoder that lacks one of these options runs without
    // it.
    av_opt_set(video_->priv_data, "preset", "veryfast", 0);
    av_opt_set(video_->priv_data, "tune", "zerolatency", 0);
    av_opt_set(video_->priv_data, "profile", "main", 0);
    av_opt_set(video_->priv_data, "forced-idr", "1", 0);
    int error = avcodec_open2(video_.get(), h264, nullptr);
    if (error < 0)
        return failure("H.264 encoder: " + captureAvError(error));
    audio_->sample_rate = p_.audioSampleRate;
    av_channel_layout_default(&audio_->ch_layout, p_.audioChannels);
    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio_->bit_rate = p_.audioBitrate;
    audio_->time_base = AVRational{1, p_.audioSampleRate};
    audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    error = avcodec_open2(audio_.get(), aac, nullptr);
    if (error < 0)
        return failure("AAC encoder: " + captureAvError(error));
    videoStream_ = avformat_new_stream(format_.get(), nullptr);
    audioStream_ = avformat_new_stream(format_.get(), nullptr);
    // The parameters are copied only now because opening the encoders fills in the extradata and
    // the frame size.
    if (!videoStream_ || !audioStream_ || avcodec_parameters_from_context(videoStream_->codecpar, video_.get()) < 0 ||
        avcodec_parameters_from_context(audioStream_->codecpar, audio_.get()) < 0)
        return failure("the FLV streams could not be made");
    videoStream_->time_base = video_->time_base;
    audioStream_->time_base = audio_->time_base;
    // It must be in place before send() connects, or neither the deadline nor abort_ could end a
    // hanging connection.
    format_->interrupt_callback = AVIOInterruptCB{&PublishSession::interrupt, this};

    picture_.reset(av_frame_alloc());
    sound_.reset(av_frame_alloc());
    if (!picture_ || !sound_)
        return failure("out of memory");
    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = p_.videoWidth;
    picture_->height = p_.videoHeight;
    sound_->format = AV_SAMPLE_FMT_FLTP;
    // A frame size of 0 means that the encoder takes any length, so 1024 is chosen then.
    sound_->nb_samples = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    sound_->sample_rate = p_.audioSampleRate;
    av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
    // The buffers are sized from the format, dimensions and sample count set above, so this has to
    // come after them.
    if (av_frame_get_buffer(picture_.get(), 0) < 0 || av_frame_get_buffer(sound_.get(), 0) < 0)
        return failure("out of memory");
    if (p_.beautyFilter) {
        // A broadcast without its smoothing is still a broadcast: a filter that cannot be made is said, not fatal.
        auto beauty = BeautyFilter::make(p_.videoWidth, p_.videoHeight);
        if (beauty)
            beauty_ = std::move(beauty).value();
        else
            spdlog::warn("live capture: no beauty filter ({}); publishing the pictures as they are", beauty.error());
    }
    return {};
}

void PublishSession::encodeVideo(const detail::BgraFrame& frame, int64_t index) {
    if (failed_ || frame.width <= 0)
        return;
    // The cached call frees the old context itself when it makes a new one.
    scale_.reset(sws_getCachedContext(scale_.release(), frame.width, frame.height, AV_PIX_FMT_BGRA, p_.videoWidth,
                                      p_.videoHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    // Scaling writes into picture_, whose buffers the encoder may still be reading from the last
    // call; this gives it fresh ones if so.
    if (!scale_ || av_frame_make_writable(picture_.get()) < 0)
        return;
    const uint8_t* source[1] = {frame.pixels.data()};
    // BGRA takes 4 bytes a pixel with no padding between rows: a width of 1280 gives a stride of
    // 5120.
    const int sourceStride[1] = {frame.width * 4};
    sws_scale(scale_.get(), source, sourceStride, 0, frame.height, picture_->data, picture_->linesize);
    sendPicture(index);
}

// The picture is copied rather than passed on, since the smoothing and the timestamp would
// otherwise change a picture that the pacer may hand out again. One of another size or format is
// skipped, as nothing here scales it.
void PublishSession::encodeVideo(const AVFrame& picture, int64_t index) {
    if (failed_ || picture.format != AV_PIX_FMT_YUV420P || picture.width != p_.videoWidth ||
        picture.height != p_.videoHeight || av_frame_make_writable(picture_.get()) < 0 ||
        av_frame_copy(picture_.get(), &picture) < 0)
        return;
    sendPicture(index);
}

void PublishSession::sendPicture(int64_t index) {
    // The result is ignored on purpose: if the filter fails, the picture goes out as it was.
    if (beauty_)
        beauty_->apply(*picture_);
    picture_->pts = index;
    // After media was dropped the viewer can only pick up again from a key frame.
    const bool key =
        std::exchange(needKeyFrame_, false) || lastKeyIndex_ < 0 || index - lastKeyIndex_ >= p_.videoFps * 2;
    if (key)
        lastKeyIndex_ = index;
    picture_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(video_.get(), picture_.get()) >= 0)
        drainEncoder(video_.get(), videoStream_, true);
}

void PublishSession::encodeAudio(const std::vector<int16_t>& samples) {
    if (failed_)
        return;
    // Scales 16-bit samples to the encoder's float range: -32768 becomes -1.0 and 16384 becomes
    // 0.5.
    for (int16_t s : samples)
        pendingAudio_.push_back(static_cast<float>(s) / 32768.0F);
    const size_t frameSize = static_cast<size_t>(sound_->nb_samples);
    size_t used = 0;
    // With 2348 samples pending and frames of 1024, two frames are sent and 300 samples stay for
    // the next call.
    while (pendingAudio_.size() - used >= frameSize) {
        if (av_frame_make_writable(sound_.get()) < 0)
            break;
        // The pending samples are one channel, and makeCapture() admits only mono, so plane 0 is
        // the one filled.
        for (int c = 0; c < p_.audioChannels; ++c)
            std::memcpy(sound_->data[c], pendingAudio_.data() + used, frameSize * sizeof(float));
        used += frameSize;
        // The count moves on even when the encoder refuses a frame or its packet is dropped later,
        // so the sound after a gap keeps its place in time.
        sound_->pts = audioPts_;
        audioPts_ += static_cast<int64_t>(frameSize);
        if (avcodec_send_frame(audio_.get(), sound_.get()) >= 0)
            drainEncoder(audio_.get(), audioStream_, false);
    }
    // Erased once after the loop, so the rest is moved down only one time however many frames were
    // cut.
    pendingAudio_.erase(pendingAudio_.begin(), pendingAudio_.begin() + static_cast<std::ptrdiff_t>(used));
}

// run() calls this on each tick while a stop is under way, so only the first call may act. Null
// frames flush the encoders, and their last packets must be queued before encodingDone_ is set,
// because the sender leaves once the queue is empty and the flag is true. The flag is set after a
// failure too.
void PublishSession::finishEncoding() {
    if (encodingFinished_)
        return;
    encodingFinished_ = true;
    if (!failed_) {
        if (avcodec_send_frame(video_.get(), nullptr) >= 0)
            drainEncoder(video_.get(), videoStream_, true);
        if (avcodec_send_frame(audio_.get(), nullptr) >= 0)
            drainEncoder(audio_.get(), audioStream_, false);
    }
    {
        std::lock_guard lock(mutex_);
        encodingDone_ = true;
    }
    cv_.notify_all();
}

// Takes packets until the encoder wants more input or has been flushed to its end; one frame sent
// may give none or several.
void PublishSession::drainEncoder(AVCodecContext* codec, AVStream* stream, bool video) {
    for (;;) {
        PacketPtr packet(av_packet_alloc());
        if (!packet || avcodec_receive_packet(codec, packet.get()) < 0)
            return;
        queuePacket(std::move(packet), codec, stream, video);
    }
}

void PublishSession::queuePacket(PacketPtr packet, AVCodecContext* codec, AVStream* stream, bool video) {
    packet->stream_index = stream->index;
    // Timestamps stay in the encoder's units until written: the muxer settles its own units with the header.
    const double at = static_cast<double>(packet->pts) * av_q2d(codec->time_base);
    bool slow = false;
    {
        std::lock_guard lock(mutex_);
        // The backlog is the time from the oldest queued packet to this one. With a drop limit of
        // 5 seconds and the oldest at 10.0, a packet at 15.2 is dropped; an empty queue counts as
        // no backlog, so packets are taken again once the sender has caught up.
        const double backlog = queuedFirst_ >= 0 ? at - queuedFirst_ : 0;
        slow = backlog > options_.badNetworkSeconds;
        if (backlog > options_.dropSeconds) {
            // The server takes less than the stream: drop rather than grow without end.
            if (video)
                needKeyFrame_ = true;
            packet.reset();
        } else {
            if (queue_.empty() || queuedFirst_ < 0)
                queuedFirst_ = at;
            queuedLast_ = at;
            queue_.push_back(std::move(packet));
        }
    }
    cv_.notify_all();
    // Told at most once a second, and after mutex_ is released, since the callback runs the
    // receiver's code.
    if (slow && CaptureClock::now() - lastBadNetwork_ >= std::chrono::seconds(1)) {
        lastBadNetwork_ = CaptureClock::now();
        badNetwork_();
    }
}

// The sender thread's whole life: connect, write the header, write packets until the end of
// encoding, close, then wait for the stop. It is the only thread that writes through the muxer.
void PublishSession::send() {
    auto failWith = [this](int code, std::string message) {
        // The exchange lets only the first failure through, so a run reports at most one error.
        if (failed_.exchange(true))
            return;
        spdlog::warn("live capture: {}", message);
        fail_(code, std::move(message));
    };
    AVDictionary* options = nullptr;
    // A live connection cannot be rewound, so the muxer is told not to go back at the end to fill
    // in duration and file size.
    av_dict_set(&options, "flvflags", "no_duration_filesize", 0);
    // One deadline covers both connecting and writing the header.
    armDeadline(options_.ioTimeoutSeconds);
    int error = avio_open2(&format_->pb, url_.c_str(), AVIO_FLAG_WRITE, &format_->interrupt_callback, nullptr);
    if (error >= 0)
        error = avformat_write_header(format_.get(), &options);
    av_dict_free(&options);
    bool connected = error >= 0;
    // A connection that fails after a stop was asked for is no error to the user.
    if (!connected && !stopRequested())
        failWith(kLiveErrorConnect, "the server did not take the stream: " + captureAvError(error));
    if (connected)
        started_();
    // Until the stop: write what the capture thread encodes.
    while (connected) {
        PacketPtr packet;
        {
            std::unique_lock lock(mutex_);
            // Packets still queued when encoding is done are written first; only an empty queue or
            // an abort ends the loop.
            cv_.wait(lock, [this] { return !queue_.empty() || encodingDone_ || abort_; });
            if (queue_.empty() || abort_)
                break;
            packet = std::move(queue_.front());
            queue_.pop_front();
            if (queue_.empty())
                queuedFirst_ = -1;
            else
                queuedFirst_ =
                    static_cast<double>(queue_.front()->pts) * av_q2d(codecBase(queue_.front()->stream_index));
        }
        // Possible only after the header, when the muxer has settled its time base. FLV counts
        // milliseconds, so a pts of 45 at 1/15 becomes 3000.
        av_packet_rescale_ts(packet.get(), codecBase(packet->stream_index),
                             format_->streams[packet->stream_index]->time_base);
        armDeadline(options_.ioTimeoutSeconds);
        // The muxer takes over the packet's data here, even on an error; PacketPtr then frees only
        // the emptied packet.
        error = av_interleaved_write_frame(format_.get(), packet.get());
        if (error < 0) {
            if (!stopRequested())
                failWith(kLiveErrorConnection, "the connection broke: " + captureAvError(error));
            connected = false;
            break;
        }
    }
    if (connected) {
        // A null packet writes out what the muxer still holds back to interleave sound and
        // picture, which must go ahead of the trailer.
        av_interleaved_write_frame(format_.get(), nullptr);
        av_write_trailer(format_.get());
    }
    // pb is null if the connection was never opened. Closing can still send buffered bytes, so it
    // gets a short deadline of its own.
    if (format_->pb) {
        armDeadline(2);
        avio_closep(&format_->pb);
    }
    ioDeadline_ = 0;
    // A broken run still waits for its stop, which the finished event answers.
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return stopRequested_; });
    lock.unlock();
    // Called with the mutex released, for the callback takes the capture's lock and runs the
    // receiver's code. An abort means that the owner is gone, so nothing is told.
    if (!abort_)
        finished_();
}

// The capture object: a thread that makes the pictures and takes the sound at the stream's rate, for the preview
// and, while publishing, for the session's encoders.
class FfmpegLiveCapture final : public LiveCapture {
public:
    FfmpegLiveCapture(std::string url, LiveStreamParameters p, FfmpegCaptureOptions options)
        : url_(std::move(url)), p_(p), options_(std::move(options)) {
        std::unique_ptr<LiveVideoSource> source;
        // A source from the options goes before the setting. An empty device or "pattern" leaves
        // camera_ null, and run() then draws the test pattern.
        if (options_.videoSource) {
            source = options_.videoSource();
        } else {
            const std::string device = Settings::shared().string("live_camera_device", "/dev/video0");
            if (!device.empty() && device != "pattern")
                source = makeV4l2CameraSource(device, p_.captureWidth, p_.captureHeight, p_.videoFps);
        }
        if (source)
            camera_ = std::make_unique<detail::CameraFeed>(std::move(source), p_.videoWidth, p_.videoHeight);
        // Started in the body and last: thread_ is declared ahead of mutex_ and cv_, so starting
        // it in the initializer list would let run() use them before they exist.
        thread_ = std::thread([this] { run(); });
    }

    ~FfmpegLiveCapture() override {
        preview_.stop();
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
        // A session still publishing ends without telling anyone: the object's owner let it go.
        // Let go outside the lock: a sender may still be telling an event, which takes it.
        std::unique_ptr<PublishSession> session;
        // Both locals die at the end of this body, so the senders are joined while the mutex,
        // receiver and handler that their callbacks use still exist.
        std::vector<std::unique_ptr<PublishSession>> old;
        {
            std::lock_guard lock(mutex_);
            session = std::move(session_);
            old.swap(retired_);
        }
    }

    void setEventReceiver(std::weak_ptr<LiveCaptureEvents> receiver) override {
        std::lock_guard lock(mutex_);
        receiver_ = std::move(receiver);
    }
    void setErrorHandler(std::function<void(LiveErrorRef)> handler) override {
        std::lock_guard lock(mutex_);
        errorHandler_ = std::move(handler);
    }
    void startPreview(std::shared_ptr<VideoFrameSink> sink) override {
        preview_.set(std::move(sink));
        std::lock_guard lock(mutex_);
        previewing_ = true;
    }
    void pausePreview() override { previewPaused_ = true; }
    void resumePreview() override { previewPaused_ = false; }
    void switchCamera() override {
        // The pattern looks the same from either side; a camera would be swapped here.
        front_ = !front_;
    }

    bool startLiveStream(LiveErrorRef& error) override {
        std::lock_guard lock(mutex_);
        // The session is parked, not destroyed: this may be running inside the finished event, on
        // that session's own sender thread, which cannot join itself.
        if (session_ && sessionDone_) {
            // Its sender has told the finished event; the capture thread lets it go.
            retired_.push_back(std::move(session_));
            sessionDone_ = false;
            stopping_ = false;
        }
        if (session_) {
            error = makeLiveError(kLiveErrorBusy,
                                  session_->stopRequested() ? "a stop is still under way" : "already publishing");
            return false;
        }
        // The failure, started and finished callbacks run on the sender thread, the bad network
        // one on the capture thread. Each takes mutex_ itself, so none may be called with it held.
        auto session = std::make_unique<PublishSession>(
            url_, p_, options_,
            [this](int code, std::string message) { raiseError(makeLiveError(code, std::move(message))); },
            [this] { tell([](LiveCaptureEvents& r) { r.liveCaptureDidStart(); }); },
            [this] {
                // Done before the event: whoever hears it may start again at once.
                {
                    std::lock_guard lock(mutex_);
                    sessionDone_ = true;
                }
                cv_.notify_all();
                tell([](LiveCaptureEvents& r) { r.liveCaptureDidFinish(); });
            },
            [this] { tell([](LiveCaptureEvents& r) { r.liveCaptureBadNetwork(); }); });
        // Until startSending() the session has no thread, so a failure here or with the sound
        // simply destroys it and leaves the capture ready for another try.
        if (auto opened = session->open(); !opened) {
            error = makeLiveError(kLiveErrorEncoder, opened.error());
            return false;
        }
        // The sound input is started by the first run and kept for later ones; audioStart_ stays
        // the zero of its clock. A failed start resets it, so the next try makes a new one.
        if (!audioStarted_) {
            audio_ = options_.audioInput ? options_.audioInput() : AudioRecorder::makeDefaultInput();
            std::string why;
            if (!audio_ || !audio_->start(AudioFormat{p_.audioSampleRate, p_.audioChannels}, why)) {
                error = makeLiveError(kLiveErrorSource, "no sound: " + why);
                audio_.reset();
                return false;
            }
            audioStarted_ = true;
            audioStart_ = CaptureClock::now();
        }
        // The sender may connect at once, but its events need mutex_, held here, so none is told
        // before the session is stored.
        session->startSending();
        session_ = std::move(session);
        sessionDone_ = false;
        ++sessionNumber_;
        sessionStart_ = CaptureClock::now();
        cv_.notify_all();
        return true;
    }

    // Returns at once. run() sees stopping_ at a later tick and flushes the encoders; the finished
    // event tells when the run is over. A second call does nothing.
    void stopLiveStream() override {
        std::lock_guard lock(mutex_);
        if (!session_ || stopping_)
            return;
        stopping_ = true;
        session_->requestStop();
        cv_.notify_all();
    }

private:
    double elapsedAudio() const { return std::chrono::duration<double>(CaptureClock::now() - audioStart_).count(); }

    // The handler is copied under the lock and called outside it, so it may call back into this
    // object. tell() does the same, and its shared pointer keeps the receiver alive during the
    // call.
    void raiseError(LiveErrorRef error) {
        std::function<void(LiveErrorRef)> handler;
        {
            std::lock_guard lock(mutex_);
            handler = errorHandler_;
        }
        if (handler)
            handler(std::move(error));
    }
    template <class F> void tell(F call) {
        std::shared_ptr<LiveCaptureEvents> receiver;
        {
            std::lock_guard lock(mutex_);
            receiver = receiver_.lock();
        }
        if (receiver)
            call(*receiver);
    }

    void run() {
        const auto frameTime =
            std::chrono::duration_cast<CaptureClock::duration>(std::chrono::duration<double>(1.0 / p_.videoFps));
        const auto start = CaptureClock::now();
        int64_t tick = 0;
        detail::BgraFrame frame;
        std::vector<int16_t> samples;
        for (;;) {
            PublishSession* session = nullptr;
            bool stopping = false, previewing = false;
            uint64_t number = 0;
            CaptureClock::time_point sessionStart;
            {
                std::unique_lock lock(mutex_);
                // The due time is counted from the fixed start, not from the last tick, so small
                // delays do not add up. A finished run or the destructor wakes it early.
                cv_.wait_until(lock, start + tick * frameTime, [this] { return quit_ || sessionDone_; });
                if (quit_)
                    return;
                if (sessionDone_) {
                    // The sender has ended and told the finished event: the run is over.
                    retired_.push_back(std::move(session_));
                    sessionDone_ = false;
                    stopping_ = false;
                    // The tick is unchanged, so the same picture is waited for again; the retired
                    // session is let go at the end of the next full pass.
                    continue;
                }
                // The bare pointer stays good for this pass without the lock: another thread can
                // at most move the session to retired_, which is emptied only at the end of a pass
                // or after this thread is joined.
                session = session_.get();
                number = sessionNumber_;
                sessionStart = sessionStart_;
                stopping = stopping_;
                previewing = previewing_;
            }
            // Catch up by skipping pictures, never by sending a burst.
            const auto now = CaptureClock::now();
            // At 15 pictures a second, if tick 10 finishes waiting 1.05 seconds after the start,
            // the next is max(11, 15) = 15, and 11 to 14 are skipped.
            tick = std::max<int64_t>(tick + 1, (now - start) / frameTime);
            const bool showing = previewing && !previewPaused_;
            const bool wanted = showing || session;
            // The camera's picture of now, if there is a camera; while it opens there is none to show or send.
            CameraPicture picture;
            // Picked on each tick, even when nobody is watching, so a failed camera is noticed
            // early. After a failure the pattern takes over in this same pass and for good.
            if (camera_) {
                if (auto picked = camera_->pick()) {
                    picture = std::move(picked).value();
                } else {
                    spdlog::warn("live capture: {}; publishing the test pattern", picked.error());
                    camera_.reset();
                }
            }
            const bool fromCamera = camera_ != nullptr;
            // Says whether frame holds something new for the preview. The pattern always does; a
            // camera picture only when it differs from the last one shown, as the pacer repeats
            // pictures of a slow camera.
            bool fresh = !fromCamera;
            if (wanted && !fromCamera)
                detail::drawPatternFrame(frame, p_.videoWidth, p_.videoHeight, static_cast<int>(tick), wallMillis());
            else if (showing && picture && picture != previewed_ && previewPicture(*picture, frame)) {
                previewed_ = picture;
                fresh = true;
            }
            if (session && !session->failed()) {
                if (stopping) {
                    session->finishEncoding();
                } else {
                    samples.clear();
                    // Session numbers start at 1 and lastSession_ at 0, so the first run counts as
                    // new too.
                    if (lastSession_ != number) {
                        // A new run starts with the sound of now, not what came since the last run.
                        audio_->take(elapsedAudio(), samples);
                        samples.clear();
                        pendingSamples_.clear();
                        lastIndex_ = -1;
                        lastSession_ = number;
                    }
                    // The index is wall time in picture lengths and becomes the pts, so a slow
                    // machine leaves gaps instead of running late: 2.03 seconds at 15 a second
                    // gives 30. The check below keeps it strictly rising, since two ticks can fall
                    // within one length.
                    const int64_t index = (now - sessionStart) / frameTime;
                    if (index > lastIndex_ && (!fromCamera || picture)) {
                        if (fromCamera)
                            session->encodeVideo(*picture, index);
                        else
                            session->encodeVideo(frame, index);
                        lastIndex_ = index;
                    }
                    const double elapsed = elapsedAudio();
                    audio_->take(elapsed, samples);
                    // The encoder takes the sound in blocks of the stream's size.
                    pendingSamples_.insert(pendingSamples_.end(), samples.begin(), samples.end());
                    const size_t block = static_cast<size_t>(p_.audioSamplesPerFrame);
                    if (pendingSamples_.size() >= block) {
                        // Rounded down to whole blocks: with blocks of 2048 and 5000 samples
                        // pending, 4096 go to the encoder and 904 wait.
                        const size_t whole = pendingSamples_.size() / block * block;
                        std::vector<int16_t> chunk(pendingSamples_.begin(),
                                                   pendingSamples_.begin() + static_cast<std::ptrdiff_t>(whole));
                        pendingSamples_.erase(pendingSamples_.begin(),
                                              pendingSamples_.begin() + static_cast<std::ptrdiff_t>(whole));
                        session->encodeAudio(chunk);
                    }
                }
            } else if (session && stopping) {
                // The run has failed, so nothing is flushed; this only marks the encoding as done.
                session->finishEncoding();
            }
            if (showing && fresh)
                preview_.offer(frame);
            // Old runs are let go here, off the caller's thread: their sender threads have ended.
            std::vector<std::unique_ptr<PublishSession>> old;
            {
                // Only the swap is under the lock. The sessions are destroyed at the end of the
                // pass, where joining a sender that is still telling its event would deadlock if
                // the lock were held.
                std::lock_guard lock(mutex_);
                old.swap(retired_);
            }
        }
    }

    // Capture thread: the camera's picture as the preview's.
    bool previewPicture(const CameraPicture::element_type& picture, detail::BgraFrame& frame) {
        // The size stays the same and only the colours are converted. The cached call keeps the
        // context as long as size and format do not change.
        previewScale_.reset(sws_getCachedContext(
            previewScale_.release(), picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
            picture.width, picture.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!previewScale_)
            return false;
        frame.width = picture.width;
        frame.height = picture.height;
        frame.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 4);
        uint8_t* target[1] = {frame.pixels.data()};
        const int targetStride[1] = {picture.width * 4};
        sws_scale(previewScale_.get(), picture.data, picture.linesize, 0, picture.height, target, targetStride);
        return true;
    }

    const std::string url_;
    const LiveStreamParameters p_;
    const FfmpegCaptureOptions options_;
    detail::SinkSlot preview_;
    // Capture thread (made before it starts): the camera, until it fails and the pattern takes over.
    std::unique_ptr<detail::CameraFeed> camera_;
    // Holding the picture, not just its address, keeps a new one from being allocated in the same
    // place and taken for the old.
    CameraPicture previewed_;
    media::ScalerPtr previewScale_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::weak_ptr<LiveCaptureEvents> receiver_;
    std::function<void(LiveErrorRef)> errorHandler_;
    std::unique_ptr<PublishSession> session_;
    // Ended sessions waiting for the capture thread to destroy them; guarded by mutex_, like
    // session_ and the plain flags below.
    std::vector<std::unique_ptr<PublishSession>> retired_;
    // Set by the sender just before the finished event and cleared by whoever retires the session
    // first, run() or startLiveStream().
    bool sessionDone_ = false;
    bool stopping_ = false;
    bool previewing_ = false;
    bool quit_ = false;
    std::atomic<bool> previewPaused_{false};
    std::atomic<bool> front_{true};
    // Capture thread, and the start under the mutex.
    std::unique_ptr<AudioInput> audio_;
    bool audioStarted_ = false;
    CaptureClock::time_point audioStart_{};
    CaptureClock::time_point sessionStart_{};
    // Samples short of a whole block, kept between ticks and thrown away when a new run starts.
    std::vector<int16_t> pendingSamples_;
    int64_t lastIndex_ = -1;
    uint64_t lastSession_ = 0;
    uint64_t sessionNumber_ = 0;
};

// rfind with position 0 matches only at the start, so the scheme must come first and in lower
// case. Spaces and line breaks are refused wherever they stand.
bool isPushAddress(const std::string& url) {
    return (url.rfind("rtmp://", 0) == 0 || url.rfind("rtmps://", 0) == 0) && url.size() < 2048 &&
           url.find_first_of(" \r\n\t") == std::string::npos;
}

} // namespace

FfmpegLiveCaptureEngine::FfmpegLiveCaptureEngine(FfmpegCaptureOptions options) : options_(std::move(options)) {}

std::shared_ptr<LiveCapture> FfmpegLiveCaptureEngine::makeCapture(const std::string& pushUrl,
                                                                  const LiveStreamParameters& parameters) {
    // The limits keep what the code below relies on: even sides because YUV420P halves its colour
    // planes, a rate and a block size of at least 1 because run() divides by them, and one channel
    // because encodeAudio() handles no more. Anything else gives null.
    if (!isPushAddress(pushUrl) || parameters.videoWidth < 16 || parameters.videoHeight < 16 ||
        parameters.videoWidth > 1920 || parameters.videoHeight > 1920 || parameters.videoWidth % 2 ||
        parameters.videoHeight % 2 || parameters.videoFps < 1 || parameters.videoFps > 60 ||
        parameters.audioChannels != 1 || parameters.audioSamplesPerFrame < 1)
        return nullptr;
    return std::make_shared<FfmpegLiveCapture>(pushUrl, parameters, options_);
}

std::string FfmpegLiveCaptureEngine::version() const {
    // The version is that of the headers compiled against, fixed at build time, not asked of the
    // loaded library.
    return fmt::format("ffmpeg-live-capture 1.0 (libavformat {})", AV_STRINGIFY(LIBAVFORMAT_VERSION));
}

} // namespace platform::live
