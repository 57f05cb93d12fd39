/*
 * Re-encodes a movie file into a QuickTime movie with H.264 video and, when the source has audio
 * it can decode, AAC sound, using libav. reencoderForFile probes the source first; start then puts
 * run on a serial queue, where packets pass through decoder, scaler or resampler and encoder into
 * a temporary file that is renamed to the destination on success. Progress and completion are
 * posted to the main run loop. cancelled_ is the one signal from the caller to the worker: the
 * read loop polls it, and the posted blocks check it again before calling out.
 */
#include "Base/QBHttpRequest/Upload/MVFFmpegVideoReencoder.h"

#include <platform/Dispatch.h>
#include <platform/RunLoop.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// The buffer starts zeroed and has the size libav asks for, so the returned text is terminated.
std::string avError(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof(buffer));
    return buffer;
}

// Clockwise degrees a player turns the stored picture by: 0, 90, 180, 270, or -1 for any other angle.
int displayRotation(const AVStream* stream) {
    // A stream with no matrix, or one shorter than its nine 32-bit entries, counts as upright.
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    // libav reports the angle counterclockwise, hence the minus sign: a reported -90 becomes 90
    // clockwise, and a reported 90 becomes -90, which the wrap below turns into 270.
    double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    // libav gives NaN for a matrix that cannot be inverted; such a matrix is treated as no
    // rotation.
    if (std::isnan(angle))
        return 0;
    angle = std::fmod(angle, 360.0);
    if (angle < 0)
        angle += 360.0;
    // Half a degree of slack absorbs fixed-point rounding. 360 is in the list so that 359.7 still
    // matches and is returned as 0 through the modulo.
    for (int quarter : {0, 90, 180, 270, 360})
        if (std::fabs(angle - quarter) < 0.5)
            return quarter % 360;
    return -1;
}

// Copies one plane turned clockwise by degrees (90, 180 or 270); w and h are the source plane's size.
void rotatePlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int degrees) {
    // Walks the source and computes each pixel's target, so for 90 and 270 the destination must be
    // h wide and w high. With w = 4, h = 2 and 90 degrees, the pixel at (0,0) goes to (1,0), the
    // top right corner, and (3,1) goes to (0,3), the bottom left.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int dx = x, dy = y;
            if (degrees == 90) {
                dx = h - 1 - y;
                dy = x;
            } else if (degrees == 180) {
                dx = w - 1 - x;
                dy = h - 1 - y;
            } else if (degrees == 270) {
                dx = y;
                dy = w - 1 - x;
            }
            // Strides are used rather than widths because libav may pad rows for alignment.
            dst[dy * dstStride + dx] = src[y * srcStride + x];
        }
    }
}

} // namespace

// Everything libav owns during one run; freed in one place whatever way the run ends.
struct MVFFmpegVideoReencoder::Job {
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVCodecContext* videoDecoder = nullptr;
    AVCodecContext* videoEncoder = nullptr;
    AVCodecContext* audioDecoder = nullptr;
    AVCodecContext* audioEncoder = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* scaled = nullptr;
    AVFrame* rotated = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    AVPacket* encoded = nullptr;
    // Stream indexes in the input; -1 means no such stream was chosen.
    int videoIn = -1, audioIn = -1;
    AVStream* videoOut = nullptr;
    AVStream* audioOut = nullptr;
    // Result of displayRotation: a quarter turn is applied to the pixels, while -1 means the
    // matrix is passed on instead.
    int rotation = 0;
    // Timestamp of the last picture sent to the encoder. AV_NOPTS_VALUE means none was sent yet,
    // which run also uses to detect a movie without frames.
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    // Samples handed to the AAC encoder so far, which is also the timestamp of its next frame.
    int64_t audioPts = 0;
    bool headerWritten = false;

    // Runs after a failure at any step, so any member may still be null; the libav free calls used
    // here accept that.
    ~Job() {
        av_packet_free(&packet);
        av_packet_free(&encoded);
        av_frame_free(&frame);
        av_frame_free(&scaled);
        av_frame_free(&rotated);
        av_frame_free(&audioFrame);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&resampler);
        sws_freeContext(scaler);
        avcodec_free_context(&videoDecoder);
        avcodec_free_context(&videoEncoder);
        avcodec_free_context(&audioDecoder);
        avcodec_free_context(&audioEncoder);
        if (output) {
            // avformat_free_context does not close the file handle, so it is closed first. After a
            // successful run the handle is already closed and null.
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
        avformat_close_input(&input);
    }
};

MVFFmpegVideoReencoder::MVFFmpegVideoReencoder(std::filesystem::path source, std::filesystem::path destination)
    : source_(std::move(source)), destination_(std::move(destination)) {}

MVFFmpegVideoReencoder::~MVFFmpegVideoReencoder() = default;

std::variant<std::shared_ptr<MVVideoReencoder>, std::string>
MVFFmpegVideoReencoder::reencoderForFile(const std::filesystem::path& source,
                                         const std::filesystem::path& destination) {
    // Opens the source only to look for a video stream and closes it again; run opens it afresh.
    // No decoder is asked for here, so a file can pass this check and still fail in run when its
    // codec has no decoder.
    AVFormatContext* input = nullptr;
    bool hasVideo = false;
    if (avformat_open_input(&input, source.c_str(), nullptr, nullptr) == 0) {
        if (avformat_find_stream_info(input, nullptr) >= 0)
            hasVideo = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
        avformat_close_input(&input);
    }
    if (!hasVideo)
        return std::string("Compress video failed no videoTrack");
    // Checked up front so the caller hears about a libav built without x264 before any work is
    // queued.
    if (!avcodec_find_encoder_by_name("libx264"))
        return std::string("Compress video failed no encoder");
    return std::shared_ptr<MVVideoReencoder>(std::make_shared<MVFFmpegVideoReencoder>(source, destination));
}

void MVFFmpegVideoReencoder::start(Progress progress, Completion completion) {
    // One run per object: started_ is not cleared when the run ends, so a second call is ignored
    // along with its callbacks.
    if (started_)
        return;
    started_ = true;
    progress_ = std::move(progress);
    completion_ = std::move(completion);
    running_ = true;
    queue_ = platform::DispatchQueue::serial("MVFFmpegVideoReencoder");
    // The queued block owns the object, so the caller may drop its reference while the work goes
    // on.
    auto self = shared_from_this();
    queue_->async([self] { self->run(); });
}

void MVFFmpegVideoReencoder::cancel() {
    // Only raises the flag. The worker notices it between packets and cleans up itself, and the
    // completion passed to start is then not called.
    cancelled_ = true;
}

// On the main run loop: a cancel that got there before this report wins, and takes the finished file with it.
void MVFFmpegVideoReencoder::finish(Status status, const std::string& error) {
    auto self = shared_from_this();
    platform::RunLoop::main().post([self, status, error] {
        // Both callbacks are cleared whatever the outcome, so that objects they captured are not
        // held by this one. The completion is moved to a local first and called from there.
        auto completion = std::move(self->completion_);
        self->completion_ = nullptr;
        self->progress_ = nullptr;
        if (self->cancelled_) {
            // The rename has already happened for a completed run, so the destination has to be
            // removed here. For the other outcomes run has already dealt with the temporary file.
            if (status == Status::Completed) {
                std::error_code ec;
                std::filesystem::remove(self->destination_, ec);
            }
            return;
        }
        if (completion)
            completion(status, status == Status::Failed ? error : std::string());
    });
}

void MVFFmpegVideoReencoder::run() {
    // Written beside the destination, so the final rename stays within one folder and a
    // half-written movie never appears under the final name.
    const std::filesystem::path temporary = destination_.string() + ".tmp";
    std::string error;
    // Below zero so that the first report passes the one percent step even at fraction 0.
    double lastReported = -1.0;
    {
        // The inner scope matters: Job must be destroyed, and its files closed, before the
        // temporary file is renamed or removed below.
        Job job;
        // Returns an empty text on success, else why it failed.
        auto work = [&]() -> std::string {
            int rc = avformat_open_input(&job.input, source_.c_str(), nullptr, nullptr);
            if (rc < 0)
                return "Cannot open the video: " + avError(rc);
            if ((rc = avformat_find_stream_info(job.input, nullptr)) < 0)
                return "Cannot read the video: " + avError(rc);
            const AVCodec* videoCodec = nullptr;
            // Passing videoCodec makes libav consider only streams it has a decoder for.
            job.videoIn = av_find_best_stream(job.input, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
            if (job.videoIn < 0 || !videoCodec)
                return "Compress video failed no videoTrack";
            // This count becomes the channel count of the AAC track, although only one audio
            // stream is decoded.
            int audioTracks = 0;
            for (unsigned i = 0; i < job.input->nb_streams; ++i)
                if (job.input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                    ++audioTracks;
            const AVCodec* audioCodec = nullptr;
            if (audioTracks > 0)
                job.audioIn = av_find_best_stream(job.input, AVMEDIA_TYPE_AUDIO, -1, job.videoIn, &audioCodec, 0);
            // Audio without a usable decoder is left out and the movie is made silent, rather than
            // failing the run.
            if (job.audioIn < 0)
                audioCodec = nullptr;

            AVStream* videoStream = job.input->streams[job.videoIn];
            job.videoDecoder = avcodec_alloc_context3(videoCodec);
            if (!job.videoDecoder)
                return "Out of memory";
            avcodec_parameters_to_context(job.videoDecoder, videoStream->codecpar);
            if ((rc = avcodec_open2(job.videoDecoder, videoCodec, nullptr)) < 0)
                return "Cannot decode the video: " + avError(rc);
            const int width = job.videoDecoder->width, height = job.videoDecoder->height;
            if (width <= 0 || height <= 0)
                return "The video has no picture size";
            job.rotation = displayRotation(videoStream);
            // -1 is folded to 0 here: the pixels stay as stored and the matrix is copied to the
            // output further down.
            const int applied = job.rotation > 0 ? job.rotation : 0;
            const bool swapped = applied == 90 || applied == 270;

            // The container is named explicitly because the path ends in ".tmp", from which libav
            // could not guess it.
            if ((rc = avformat_alloc_output_context2(&job.output, nullptr, "mov", temporary.c_str())) < 0)
                return "Cannot make the movie: " + avError(rc);

            const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
            if (!h264)
                return "Compress video failed no encoder";
            job.videoEncoder = avcodec_alloc_context3(h264);
            if (!job.videoEncoder)
                return "Out of memory";
            AVCodecContext* venc = job.videoEncoder;
            // A quarter turn swaps the sides: 1920x1080 turned by 90 is encoded as 1080x1920.
            venc->width = swapped ? height : width;
            venc->height = swapped ? width : height;
            venc->pix_fmt = AV_PIX_FMT_YUV420P;
            venc->sample_aspect_ratio = job.videoDecoder->sample_aspect_ratio;
            // Sharing the input stream's time base lets decoded timestamps go to the encoder
            // unconverted; drain rescales them for the muxer.
            venc->time_base = videoStream->time_base;
            venc->framerate = av_guess_frame_rate(job.input, videoStream, nullptr);
            // The target is the lower of the cap and the source's own rate, since spending more
            // bits than the source has gains nothing. A source rate of 0 means unknown and leaves
            // the cap.
            int64_t bitRate = maxVideoBitRate;
            if (videoStream->codecpar->bit_rate > 0 && videoStream->codecpar->bit_rate < bitRate)
                bitRate = videoStream->codecpar->bit_rate;
            // A small, nearly empty rate-control buffer keeps short movies from running over the cap too:
            // average-rate control alone overshoots on the first seconds.
            venc->bit_rate = bitRate;
            venc->rc_max_rate = bitRate;
            // In bits: for a rate of 1000000 the buffer is 500000, half a second of video, and it
            // starts at 125000, a quarter full.
            venc->rc_buffer_size = static_cast<int>(bitRate / 2);
            venc->rc_initial_buffer_occupancy = static_cast<int>(bitRate / 8);
            venc->level = 40;
            // The profile is an option private to the encoder, so it is set through priv_data, and
            // it has to be set before avcodec_open2.
            av_opt_set(venc->priv_data, "profile", "high", 0);
            // Such containers store the codec headers once in the file header, so the encoder must
            // produce them when it is opened instead of repeating them in the packets.
            if (job.output->oformat->flags & AVFMT_GLOBALHEADER)
                venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if ((rc = avcodec_open2(venc, h264, nullptr)) < 0)
                return "Cannot start the H.264 encoder: " + avError(rc);
            job.videoOut = avformat_new_stream(job.output, nullptr);
            if (!job.videoOut)
                return "Out of memory";
            // Copied after the open, when the codec headers exist; the muxer needs them for the
            // file header.
            avcodec_parameters_from_context(job.videoOut->codecpar, venc);
            job.videoOut->time_base = venc->time_base;
            if (job.rotation < 0) {
                // An angle that is not a quarter turn stays a flag for the player.
                size_t size = 0;
                // Only this case carries the matrix over. Copying it after the pixels were turned
                // would make players turn the picture twice.
                const uint8_t* matrix = av_stream_get_side_data(videoStream, AV_PKT_DATA_DISPLAYMATRIX, &size);
                uint8_t* copy = av_stream_new_side_data(job.videoOut, AV_PKT_DATA_DISPLAYMATRIX, size);
                if (copy && matrix)
                    std::memcpy(copy, matrix, size);
            }

            if (audioCodec) {
                AVStream* audioStream = job.input->streams[job.audioIn];
                job.audioDecoder = avcodec_alloc_context3(audioCodec);
                if (!job.audioDecoder)
                    return "Out of memory";
                avcodec_parameters_to_context(job.audioDecoder, audioStream->codecpar);
                if ((rc = avcodec_open2(job.audioDecoder, audioCodec, nullptr)) < 0)
                    return "Cannot decode the audio: " + avError(rc);
                const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
                if (!aac)
                    return "No AAC encoder";
                job.audioEncoder = avcodec_alloc_context3(aac);
                if (!job.audioEncoder)
                    return "Out of memory";
                AVCodecContext* aenc = job.audioEncoder;
                // One channel per audio track of the source.
                av_channel_layout_default(&aenc->ch_layout, audioTracks);
                aenc->sample_rate = kAudioSampleRate;
                aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
                aenc->bit_rate = kAudioBitRate;
                // One tick is one sample, so audioPts can serve directly as a timestamp.
                aenc->time_base = AVRational{1, kAudioSampleRate};
                if (job.output->oformat->flags & AVFMT_GLOBALHEADER)
                    aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                if ((rc = avcodec_open2(aenc, aac, nullptr)) < 0)
                    return "Cannot start the AAC encoder: " + avError(rc);
                job.audioOut = avformat_new_stream(job.output, nullptr);
                if (!job.audioOut)
                    return "Out of memory";
                avcodec_parameters_from_context(job.audioOut->codecpar, aenc);
                job.audioOut->time_base = aenc->time_base;
                AVChannelLayout inLayout{};
                // Some files give a channel count without an order, or no count at all. The
                // resampler needs a real layout, so the default one for that count is used: 2
                // becomes stereo, 0 is raised to 1.
                if (job.audioDecoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
                    job.audioDecoder->ch_layout.nb_channels <= 0)
                    av_channel_layout_default(&inLayout, std::max(1, job.audioDecoder->ch_layout.nb_channels));
                else
                    av_channel_layout_copy(&inLayout, &job.audioDecoder->ch_layout);
                rc = swr_alloc_set_opts2(&job.resampler, &aenc->ch_layout, aenc->sample_fmt, aenc->sample_rate,
                                         &inLayout, job.audioDecoder->sample_fmt, job.audioDecoder->sample_rate, 0,
                                         nullptr);
                av_channel_layout_uninit(&inLayout);
                if (rc < 0 || (rc = swr_init(job.resampler)) < 0)
                    return "Cannot convert the audio: " + avError(rc);
                // The AAC encoder takes frames of a fixed size while the resampler yields varying
                // amounts, so samples are collected here. 1024 is only the starting capacity; the
                // FIFO grows when written to.
                job.fifo = av_audio_fifo_alloc(aenc->sample_fmt, aenc->ch_layout.nb_channels, 1024);
                job.audioFrame = av_frame_alloc();
                if (!job.fifo || !job.audioFrame)
                    return "Out of memory";
            }

            job.frame = av_frame_alloc();
            job.scaled = av_frame_alloc();
            job.rotated = av_frame_alloc();
            job.packet = av_packet_alloc();
            job.encoded = av_packet_alloc();
            if (!job.frame || !job.scaled || !job.rotated || !job.packet || !job.encoded)
                return "Out of memory";
            job.scaled->format = AV_PIX_FMT_YUV420P;
            job.scaled->width = width;
            job.scaled->height = height;
            if ((rc = av_frame_get_buffer(job.scaled, 0)) < 0)
                return "Out of memory";
            // The rotated frame gets a buffer only when it is used.
            if (applied) {
                job.rotated->format = AV_PIX_FMT_YUV420P;
                job.rotated->width = venc->width;
                job.rotated->height = venc->height;
                if ((rc = av_frame_get_buffer(job.rotated, 0)) < 0)
                    return "Out of memory";
            }

            if ((rc = avio_open(&job.output->pb, temporary.c_str(), AVIO_FLAG_WRITE)) < 0)
                return "Cannot write the movie: " + avError(rc);
            // Both output streams must exist by now. This call may replace their time bases with
            // ones the container prefers, which is why drain reads out->time_base for each packet.
            if ((rc = avformat_write_header(job.output, nullptr)) < 0)
                return "Cannot write the movie: " + avError(rc);
            job.headerWritten = true;

            auto drain = [&](AVCodecContext* enc, AVStream* out) -> int {
                int r;
                while ((r = avcodec_receive_packet(enc, job.encoded)) >= 0) {
                    // For example, 300 in units of 1/600 becomes 45000 in units of 1/90000; both
                    // are half a second.
                    av_packet_rescale_ts(job.encoded, enc->time_base, out->time_base);
                    job.encoded->stream_index = out->index;
                    // The muxer takes over the packet's data and leaves the packet blank, so it
                    // can be reused for the next round without an unref.
                    if ((r = av_interleaved_write_frame(job.output, job.encoded)) < 0)
                        return r;
                }
                // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both
                // end the loop normally.
                return (r == AVERROR(EAGAIN) || r == AVERROR_EOF) ? 0 : r;
            };

            auto encodeVideo = [&](AVFrame* decoded) -> int {
                // The encoder may still hold a reference to the previous picture's buffer. This
                // gives the frame a fresh buffer in that case, so that queued pictures are not
                // overwritten.
                int r = av_frame_make_writable(job.scaled);
                if (r < 0)
                    return r;
                // The context is rebuilt only when the decoded size or pixel format changes. A
                // change in mid-stream is scaled back to the opening size, which the encoder was
                // fixed to.
                job.scaler = sws_getCachedContext(job.scaler, decoded->width, decoded->height,
                                                  static_cast<AVPixelFormat>(decoded->format), width, height,
                                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (!job.scaler)
                    return AVERROR(EINVAL);
                sws_scale(job.scaler, decoded->data, decoded->linesize, 0, decoded->height, job.scaled->data,
                          job.scaled->linesize);
                AVFrame* out = job.scaled;
                if (applied) {
                    if ((r = av_frame_make_writable(job.rotated)) < 0)
                        return r;
                    for (int p = 0; p < 3; ++p) {
                        // Plane 0 is luma at full size; the two chroma planes are half size,
                        // rounded up: 1920x1080 gives 960x540.
                        const int pw = p ? (width + 1) / 2 : width, ph = p ? (height + 1) / 2 : height;
                        rotatePlane(job.scaled->data[p], job.scaled->linesize[p], pw, ph, job.rotated->data[p],
                                    job.rotated->linesize[p], applied);
                    }
                    out = job.rotated;
                }
                int64_t pts = decoded->best_effort_timestamp;
                // A picture without a timestamp follows the last one by a single tick, or starts
                // at 0. With the last at 100, a missing timestamp and a repeated 100 both become
                // 101.
                if (pts == AV_NOPTS_VALUE)
                    pts = job.lastVideoPts == AV_NOPTS_VALUE ? 0 : job.lastVideoPts + 1;
                // x264 refuses timestamps that do not grow.
                if (job.lastVideoPts != AV_NOPTS_VALUE && pts <= job.lastVideoPts)
                    pts = job.lastVideoPts + 1;
                job.lastVideoPts = pts;
                out->pts = pts;
                if ((r = avcodec_send_frame(venc, out)) < 0)
                    return r;
                return drain(venc, job.videoOut);
            };

            auto encodeAudio = [&](bool flush) -> int {
                AVCodecContext* aenc = job.audioEncoder;
                const int frameSize = aenc->frame_size > 0 ? aenc->frame_size : 1024;
                // With a frame size of 1024 and 2500 samples waiting, two frames are sent and 452
                // samples stay for the next call. A flush sends those as a short last frame.
                while (av_audio_fifo_size(job.fifo) >= frameSize || (flush && av_audio_fifo_size(job.fifo) > 0)) {
                    const int n = std::min(frameSize, av_audio_fifo_size(job.fifo));
                    // Drops the frame's reference to the previous buffer, which the encoder may
                    // still hold. It also resets the fields, so they are all set again each time.
                    av_frame_unref(job.audioFrame);
                    job.audioFrame->nb_samples = n;
                    job.audioFrame->format = aenc->sample_fmt;
                    job.audioFrame->sample_rate = aenc->sample_rate;
                    av_channel_layout_copy(&job.audioFrame->ch_layout, &aenc->ch_layout);
                    int r = av_frame_get_buffer(job.audioFrame, 0);
                    if (r < 0)
                        return r;
                    if (av_audio_fifo_read(job.fifo, reinterpret_cast<void**>(job.audioFrame->data), n) < n)
                        return AVERROR(EIO);
                    // Audio time is a running sample count: full frames of 1024 get 0, 1024, 2048.
                    job.audioFrame->pts = job.audioPts;
                    job.audioPts += n;
                    if ((r = avcodec_send_frame(aenc, job.audioFrame)) < 0)
                        return r;
                    if ((r = drain(aenc, job.audioOut)) < 0)
                        return r;
                }
                return 0;
            };

            auto resample = [&](AVFrame* decoded) -> int {
                // An upper bound that includes samples the resampler still holds from earlier
                // calls. A null frame asks for just those held samples at the end of the stream.
                const int maxOut = swr_get_out_samples(job.resampler, decoded ? decoded->nb_samples : 0);
                if (maxOut <= 0)
                    return 0;
                uint8_t** buffer = nullptr;
                int r = av_samples_alloc_array_and_samples(&buffer, nullptr, job.audioEncoder->ch_layout.nb_channels,
                                                           maxOut, job.audioEncoder->sample_fmt, 0);
                if (r < 0)
                    return r;
                int got = swr_convert(job.resampler, buffer, maxOut,
                                      decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                                      decoded ? decoded->nb_samples : 0);
                if (got > 0 && av_audio_fifo_write(job.fifo, reinterpret_cast<void**>(buffer), got) < got)
                    got = AVERROR(ENOMEM);
                // The samples of all channels share one block that starts at buffer[0]. It has to
                // be freed before the pointer array that leads to it.
                av_freep(&buffer[0]);
                av_freep(&buffer);
                return got < 0 ? got : 0;
            };

            const double duration = job.input->duration > 0 ? job.input->duration / double(AV_TIME_BASE) : 0.0;
            auto report = [&](int64_t pts, AVRational base) {
                // Without a known duration no fraction can be computed, so the caller gets only
                // the final 1.0.
                if (duration <= 0 || pts == AV_NOPTS_VALUE)
                    return;
                double fraction = std::clamp(pts * av_q2d(base) / duration, 0.0, 1.0);
                // Limits the posts to steps of one percent: after 0.10, a fraction of 0.105 is
                // dropped and 0.12 is sent.
                if (fraction - lastReported < 0.01)
                    return;
                lastReported = fraction;
                auto self = shared_from_this();
                // progress_ is read on the main run loop, where finish also clears it, and the
                // flag is tested there so that a cancel silences reports already queued.
                platform::RunLoop::main().post([self, fraction] {
                    if (!self->cancelled_ && self->progress_)
                        self->progress_(static_cast<float>(fraction));
                });
            };

            // Decodes what the decoder has ready; flushing empties it at the end.
            auto pump = [&](AVCodecContext* dec, bool video) -> int {
                int r;
                while ((r = avcodec_receive_frame(dec, job.frame)) >= 0) {
                    // A picture is encoded at once, while sound goes through the resampler into
                    // the FIFO and is encoded only in full frames until the flush.
                    r = video ? encodeVideo(job.frame) : (resample(job.frame) < 0 ? -1 : encodeAudio(false));
                    if (video)
                        report(job.frame->best_effort_timestamp, videoStream->time_base);
                    av_frame_unref(job.frame);
                    if (r < 0)
                        return r;
                }
                return (r == AVERROR(EAGAIN) || r == AVERROR_EOF) ? 0 : r;
            };

            // The flag is tested once per packet, so a cancel takes effect after the packet in
            // hand.
            while (!cancelled_) {
                rc = av_read_frame(job.input, job.packet);
                if (rc == AVERROR_EOF)
                    break;
                if (rc < 0)
                    return "Cannot read the video: " + avError(rc);
                AVCodecContext* dec = nullptr;
                bool video = job.packet->stream_index == job.videoIn;
                if (video)
                    dec = job.videoDecoder;
                else if (job.audioDecoder && job.packet->stream_index == job.audioIn)
                    dec = job.audioDecoder;
                // Packets of other streams, such as subtitles or further audio tracks, are read
                // and dropped.
                if (dec) {
                    rc = avcodec_send_packet(dec, job.packet);
                    // A damaged packet is skipped like players do; the rest of the movie still counts.
                    if (rc >= 0 || rc == AVERROR_INVALIDDATA)
                        rc = pump(dec, video);
                }
                // Released before the error check, so both outcomes leave the packet empty for
                // reuse.
                av_packet_unref(job.packet);
                if (rc < 0)
                    return "Re-encoding failed: " + avError(rc);
            }
            // Empty text here does not mean success: the status below is taken from the flag
            // first.
            if (cancelled_)
                return {};

            // A null packet starts the flush: the decoder may still hold pictures it was
            // reordering, and pump collects them.
            avcodec_send_packet(job.videoDecoder, nullptr);
            if ((rc = pump(job.videoDecoder, true)) < 0)
                return "Re-encoding failed: " + avError(rc);
            if (job.lastVideoPts == AV_NOPTS_VALUE)
                return "The video has no frames";
            // The encoder keeps pictures back as well; a null frame makes it release them to
            // drain.
            avcodec_send_frame(venc, nullptr);
            if ((rc = drain(venc, job.videoOut)) < 0)
                return "Re-encoding failed: " + avError(rc);
            if (job.audioDecoder) {
                // The stages are emptied in the order the sound flows: decoder, resampler, FIFO,
                // then encoder. Flushing a later stage first would cut off the end of the sound.
                avcodec_send_packet(job.audioDecoder, nullptr);
                if ((rc = pump(job.audioDecoder, false)) < 0 || (rc = resample(nullptr)) < 0 ||
                    (rc = encodeAudio(true)) < 0)
                    return "Re-encoding failed: " + avError(rc);
                avcodec_send_frame(job.audioEncoder, nullptr);
                if ((rc = drain(job.audioEncoder, job.audioOut)) < 0)
                    return "Re-encoding failed: " + avError(rc);
            }
            // Writes the index that makes the movie playable, so it must come after the last
            // packet of both streams.
            if ((rc = av_write_trailer(job.output)) < 0)
                return "Cannot finish the movie: " + avError(rc);
            // Closed here rather than left to ~Job, because the last buffered write can still fail
            // and the destructor ignores the result.
            if ((rc = avio_closep(&job.output->pb)) < 0)
                return "Cannot finish the movie: " + avError(rc);
            return {};
        };
        error = work();
        if (error.empty() && !cancelled_ && !job.headerWritten)
            error = "Re-encoding failed";
    }

    std::error_code ec;
    Status status = Status::Completed;
    // A cancel outranks an error, so a failure during a cancelled run is not reported as one.
    if (cancelled_) {
        status = Status::Cancelled;
    } else if (!error.empty()) {
        status = Status::Failed;
    } else {
        std::filesystem::rename(temporary, destination_, ec);
        if (ec) {
            status = Status::Failed;
            error = "Cannot move the movie into place: " + ec.message();
        }
    }
    // The temporary file may not exist if the run failed early; the error code overload keeps that
    // from throwing.
    if (status != Status::Completed)
        std::filesystem::remove(temporary, ec);
    // The last picture starts before the movie ends: in ten seconds at 30 frames per second it is
    // near 9.97, a fraction of about 0.997. The closing 1.0 is posted ahead of finish, whose block
    // clears progress_.
    if (status == Status::Completed && lastReported < 1.0) {
        auto self = shared_from_this();
        platform::RunLoop::main().post([self] {
            if (!self->cancelled_ && self->progress_)
                self->progress_(1.0f);
        });
    }
    finish(status, error);
    running_ = false;
}
