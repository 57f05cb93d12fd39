/*
 * Re-encodes a movie into a MOV file with H.264 video and, when the source has audio that can be
 * decoded, AAC audio. The factory probes the source; start() then queues run() on a serial queue,
 * where a Job opens the codecs and moves packets through decoder, scaler or resampler, encoder and
 * muxer into a temporary file. Only a finished file is renamed to the destination. Progress and
 * completion are posted to the main run loop, where the cancel flag is checked once more. An
 * instance serves one run, since a second start() is ignored.
 */
#include "Reencoder/MVFFmpegVideoReencoder.h"

#include <platform/Dispatch.h>
#include <platform/Result.h>
#include <platform/RunLoop.h>
#include <platform/media/FfmpegHandles.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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

std::string avError(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof(buffer));
    return buffer;
}

// Clockwise degrees a player turns the stored picture by: 0, 90, 180, 270, or -1 for any other angle.
int displayRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    // libav reports the angle counter-clockwise, hence the minus sign. A reported 90 becomes -90
    // here and 270 after the wrap below.
    double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    // A matrix that cannot be read as a rotation yields NaN and counts as no turn.
    if (std::isnan(angle))
        return 0;
    angle = std::fmod(angle, 360.0);
    if (angle < 0)
        angle += 360.0;
    // Half a degree of tolerance absorbs rounding in the matrix. 360 is in the list so that 359.8
    // matches and comes back as 0 instead of falling through to -1.
    for (int quarter : {0, 90, 180, 270, 360})
        if (std::fabs(angle - quarter) < 0.5)
            return quarter % 360;
    return -1;
}

// Copies one plane turned clockwise by degrees (90, 180 or 270); w and h are the source plane's size.
void rotatePlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int degrees) {
    // For a plane 4 wide and 2 high turned by 90, the pixel at (0,0) lands at (1,0), the top right
    // of a plane 2 wide and 4 high. By 270 it lands at (0,3), the bottom left. For these two turns
    // the destination must therefore have width and height exchanged. Strides are separate because
    // rows may be padded.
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
            dst[dy * dstStride + dx] = src[y * srcStride + x];
        }
    }
}

using Step = platform::Result<void>;

// A libav return code as a step: below zero fails with the text and libav's reason.
Step check(int rc, const char* what) {
    if (rc < 0)
        return platform::failure(what + avError(rc));
    return {};
}

Step present(const void* allocated) {
    if (!allocated)
        return platform::failure("Out of memory");
    return {};
}

} // namespace

// Everything libav owns during one run, freed in one place whatever way the run ends, and the run's steps.
struct MVFFmpegVideoReencoder::Job {
    Job(const MVFFmpegVideoReencoder& owner, std::filesystem::path temporary)
        : owner(owner), temporary(std::move(temporary)) {}
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    const MVFFmpegVideoReencoder& owner;
    const std::filesystem::path temporary;
    std::function<void(double)> onProgress;

    platform::media::InputFormatPtr input;
    platform::media::OutputFormatPtr output;
    platform::media::CodecContextPtr videoDecoder;
    platform::media::CodecContextPtr videoEncoder;
    platform::media::CodecContextPtr audioDecoder;
    platform::media::CodecContextPtr audioEncoder;
    platform::media::ScalerPtr scaler;
    platform::media::ResamplerPtr resampler;
    platform::media::AudioFifoPtr fifo;
    platform::media::FramePtr frame;
    platform::media::FramePtr scaled;
    platform::media::FramePtr rotated;
    platform::media::FramePtr audioFrame;
    platform::media::PacketPtr packet;
    platform::media::PacketPtr encoded;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    int videoIn = -1, audioIn = -1;
    int audioTracks = 0;
    AVStream* videoStream = nullptr;
    AVStream* videoOut = nullptr;
    AVStream* audioOut = nullptr;
    int width = 0, height = 0;
    int rotation = 0;
    // The quarter turn put into the pixels (0 when none).
    int applied = 0;
    double duration = 0;
    double lastReported = -1.0;
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    int64_t audioPts = 0;
    bool headerWritten = false;

    bool cancelled() const { return owner.cancelled_; }

    // The whole re-encode into the temporary file; a cancel ends it early as a success with nothing written.
    Step run() {
        // The order matters: the video encoder copies size and time base from the opened decoder
        // and stream, the rotated frame takes its size from the encoder, and both output streams
        // must exist before the header is written.
        MV_TRY(openInput());
        MV_TRY(openVideoDecoder());
        AVFormatContext* made = nullptr;
        MV_TRY(
            check(avformat_alloc_output_context2(&made, nullptr, "mov", temporary.c_str()), "Cannot make the movie: "));
        output.reset(made);
        MV_TRY(openVideoEncoder());
        if (audioCodec)
            MV_TRY(openAudio());
        MV_TRY(allocateFrames());
        MV_TRY(check(avio_open(&output->pb, temporary.c_str(), AVIO_FLAG_WRITE), "Cannot write the movie: "));
        MV_TRY(check(avformat_write_header(output.get(), nullptr), "Cannot write the movie: "));
        headerWritten = true;
        MV_TRY(transcode());
        if (cancelled())
            return {};
        return flushAndFinish();
    }

    Step openInput() {
        // A failed open frees the context itself.
        AVFormatContext* opened = nullptr;
        MV_TRY(check(avformat_open_input(&opened, owner.source_.c_str(), nullptr, nullptr), "Cannot open the video: "));
        input.reset(opened);
        MV_TRY(check(avformat_find_stream_info(input.get(), nullptr), "Cannot read the video: "));
        videoIn = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
        if (videoIn < 0 || !videoCodec)
            return platform::failure("Compress video failed no videoTrack");
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                ++audioTracks;
        if (audioTracks > 0)
            audioIn = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, videoIn, &audioCodec, 0);
        // A negative index means no audio stream, or none with a decoder. Clearing the codec makes
        // run() skip openAudio(), so the movie is still made, with the picture only.
        if (audioIn < 0)
            audioCodec = nullptr;
        videoStream = input->streams[videoIn];
        // An unknown duration becomes 0, which turns off the fractional reports in report().
        duration = input->duration > 0 ? input->duration / double(AV_TIME_BASE) : 0.0;
        return {};
    }

    Step openVideoDecoder() {
        videoDecoder.reset(avcodec_alloc_context3(videoCodec));
        MV_TRY(present(videoDecoder.get()));
        avcodec_parameters_to_context(videoDecoder.get(), videoStream->codecpar);
        MV_TRY(check(avcodec_open2(videoDecoder.get(), videoCodec, nullptr), "Cannot decode the video: "));
        width = videoDecoder->width;
        height = videoDecoder->height;
        if (width <= 0 || height <= 0)
            return platform::failure("The video has no picture size");
        rotation = displayRotation(videoStream);
        // The -1 of an odd angle must not reach rotatePlane(), so no turn is applied then;
        // openVideoEncoder() looks at rotation itself to tell that case from an upright picture.
        applied = rotation > 0 ? rotation : 0;
        return {};
    }

    Step openVideoEncoder() {
        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264)
            return platform::failure("Compress video failed no encoder");
        videoEncoder.reset(avcodec_alloc_context3(h264));
        MV_TRY(present(videoEncoder.get()));
        AVCodecContext* venc = videoEncoder.get();
        // A quarter turn exchanges the sides: a stored 1920x1080 picture turned by 90 is encoded
        // as 1080x1920.
        const bool swapped = applied == 90 || applied == 270;
        venc->width = swapped ? height : width;
        venc->height = swapped ? width : height;
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        venc->sample_aspect_ratio = videoDecoder->sample_aspect_ratio;
        // Sharing the stream's time base lets encodeVideo() pass decoded timestamps on without
        // rescaling them.
        venc->time_base = videoStream->time_base;
        venc->framerate = av_guess_frame_rate(input.get(), videoStream, nullptr);
        // The owner's maximum is a ceiling, not a target: with a maximum of 2,000,000 a source of
        // 800,000 stays at 800,000. A source that does not state its rate gets the maximum.
        int64_t bitRate = owner.maxVideoBitRate;
        if (videoStream->codecpar->bit_rate > 0 && videoStream->codecpar->bit_rate < bitRate)
            bitRate = videoStream->codecpar->bit_rate;
        // A small, nearly empty rate-control buffer keeps short movies from running over the cap too:
        // average-rate control alone overshoots on the first seconds.
        venc->bit_rate = bitRate;
        venc->rc_max_rate = bitRate;
        // At 2,000,000 bits per second the buffer holds 1,000,000 bits, half a second's worth, and
        // starts with 250,000 in it.
        venc->rc_buffer_size = static_cast<int>(bitRate / 2);
        venc->rc_initial_buffer_occupancy = static_cast<int>(bitRate / 8);
        venc->level = 40;
        av_opt_set(venc->priv_data, "profile", "high", 0);
        // Such a container keeps the codec headers in its own header instead of in the packets.
        // The flag has to be set before the encoder opens, because opening produces those headers
        // and the parameters copied to the stream afterwards carry them.
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        MV_TRY(check(avcodec_open2(venc, h264, nullptr), "Cannot start the H.264 encoder: "));
        videoOut = avformat_new_stream(output.get(), nullptr);
        MV_TRY(present(videoOut));
        avcodec_parameters_from_context(videoOut->codecpar, venc);
        videoOut->time_base = venc->time_base;
        if (rotation < 0) {
            // An angle that is not a quarter turn stays a flag for the player.
            size_t size = 0;
            const uint8_t* matrix = av_stream_get_side_data(videoStream, AV_PKT_DATA_DISPLAYMATRIX, &size);
            uint8_t* copy = av_stream_new_side_data(videoOut, AV_PKT_DATA_DISPLAYMATRIX, size);
            if (copy && matrix)
                std::memcpy(copy, matrix, size);
        }
        return {};
    }

    Step openAudio() {
        AVStream* audioStream = input->streams[audioIn];
        audioDecoder.reset(avcodec_alloc_context3(audioCodec));
        MV_TRY(present(audioDecoder.get()));
        avcodec_parameters_to_context(audioDecoder.get(), audioStream->codecpar);
        MV_TRY(check(avcodec_open2(audioDecoder.get(), audioCodec, nullptr), "Cannot decode the audio: "));
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return platform::failure("No AAC encoder");
        audioEncoder.reset(avcodec_alloc_context3(aac));
        MV_TRY(present(audioEncoder.get()));
        AVCodecContext* aenc = audioEncoder.get();
        // One channel per audio track of the source.
        av_channel_layout_default(&aenc->ch_layout, audioTracks);
        aenc->sample_rate = kAudioSampleRate;
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        aenc->bit_rate = kAudioBitRate;
        aenc->time_base = AVRational{1, kAudioSampleRate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        MV_TRY(check(avcodec_open2(aenc, aac, nullptr), "Cannot start the AAC encoder: "));
        audioOut = avformat_new_stream(output.get(), nullptr);
        MV_TRY(present(audioOut));
        avcodec_parameters_from_context(audioOut->codecpar, aenc);
        audioOut->time_base = aenc->time_base;
        AVChannelLayout inLayout{};
        // The resampler needs a definite channel layout. When the decoder knows only a count, the
        // default for that count is used, so two unspecified channels are taken as stereo; a count
        // of 0 is raised to 1.
        if (audioDecoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || audioDecoder->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout, std::max(1, audioDecoder->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&inLayout, &audioDecoder->ch_layout);
        SwrContext* made = nullptr;
        int rc = swr_alloc_set_opts2(&made, &aenc->ch_layout, aenc->sample_fmt, aenc->sample_rate, &inLayout,
                                     audioDecoder->sample_fmt, audioDecoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        // Ownership is taken before rc is looked at, so the context is freed on the failure path
        // too. The local layout can already be released, as the resampler holds its own copy.
        resampler.reset(made);
        if (rc >= 0)
            rc = swr_init(resampler.get());
        MV_TRY(check(rc, "Cannot convert the audio: "));
        // 1024 samples is only the starting capacity; the queue grows when more is written. It is
        // needed because resampled blocks rarely match the encoder's frame size.
        fifo.reset(av_audio_fifo_alloc(aenc->sample_fmt, aenc->ch_layout.nb_channels, 1024));
        audioFrame.reset(av_frame_alloc());
        if (!fifo || !audioFrame)
            return platform::failure("Out of memory");
        return {};
    }

    Step allocateFrames() {
        frame.reset(av_frame_alloc());
        scaled.reset(av_frame_alloc());
        rotated.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        encoded.reset(av_packet_alloc());
        if (!frame || !scaled || !rotated || !packet || !encoded)
            return platform::failure("Out of memory");
        scaled->format = AV_PIX_FMT_YUV420P;
        // This frame keeps the stored orientation, before any turn; only the rotated frame has the
        // encoder's size.
        scaled->width = width;
        scaled->height = height;
        if (av_frame_get_buffer(scaled.get(), 0) < 0)
            return platform::failure("Out of memory");
        if (applied) {
            rotated->format = AV_PIX_FMT_YUV420P;
            rotated->width = videoEncoder->width;
            rotated->height = videoEncoder->height;
            if (av_frame_get_buffer(rotated.get(), 0) < 0)
                return platform::failure("Out of memory");
        }
        return {};
    }

    // Reads every packet and feeds the decoders, until the end or a cancel.
    Step transcode() {
        while (!cancelled()) {
            int rc = av_read_frame(input.get(), packet.get());
            if (rc == AVERROR_EOF)
                break;
            MV_TRY(check(rc, "Cannot read the video: "));
            AVCodecContext* dec = nullptr;
            bool video = packet->stream_index == videoIn;
            // Packets of other streams leave dec null. For them rc still holds the successful
            // read, so they are dropped without ending the loop.
            if (video)
                dec = videoDecoder.get();
            else if (audioDecoder && packet->stream_index == audioIn)
                dec = audioDecoder.get();
            if (dec) {
                // pump() takes out all ready frames after each packet, so the decoder has room for
                // the next one and does not answer EAGAIN here.
                rc = avcodec_send_packet(dec, packet.get());
                // A damaged packet is skipped like players do; the rest of the movie still counts.
                if (rc >= 0 || rc == AVERROR_INVALIDDATA)
                    rc = pump(dec, video);
            }
            // Released before the check, so the packet's data is let go on the failing path as
            // well.
            av_packet_unref(packet.get());
            MV_TRY(check(rc, "Re-encoding failed: "));
        }
        return {};
    }

    // Empties the decoders and encoders and closes the movie.
    Step flushAndFinish() {
        // A null packet puts the decoder in draining mode, and pump() then receives the frames it
        // held back for reordering. The encoder is flushed the same way, but only after those last
        // frames have reached it.
        avcodec_send_packet(videoDecoder.get(), nullptr);
        MV_TRY(check(pump(videoDecoder.get(), true), "Re-encoding failed: "));
        // Still unset after the flush means that not one picture was encoded, so the run fails
        // rather than leave a movie without video.
        if (lastVideoPts == AV_NOPTS_VALUE)
            return platform::failure("The video has no frames");
        avcodec_send_frame(videoEncoder.get(), nullptr);
        MV_TRY(check(drain(videoEncoder.get(), videoOut), "Re-encoding failed: "));
        if (audioDecoder.get()) {
            avcodec_send_packet(audioDecoder.get(), nullptr);
            int rc = pump(audioDecoder.get(), false);
            // The tail leaves in the order of the chain: the decoder's last frames, the samples
            // held inside the resampler, the final short block in the queue, then the encoder's
            // own delay. Flushing a later stage first would lose what the earlier one still holds.
            if (rc >= 0)
                rc = resample(nullptr);
            if (rc >= 0)
                rc = encodeAudio(true);
            MV_TRY(check(rc, "Re-encoding failed: "));
            avcodec_send_frame(audioEncoder.get(), nullptr);
            MV_TRY(check(drain(audioEncoder.get(), audioOut), "Re-encoding failed: "));
        }
        MV_TRY(check(av_write_trailer(output.get()), "Cannot finish the movie: "));
        // Closed explicitly because buffered output may fail to be written only now, and that
        // error has to fail the run.
        MV_TRY(check(avio_closep(&output->pb), "Cannot finish the movie: "));
        return {};
    }

    int drain(AVCodecContext* enc, AVStream* out) {
        int r;
        while ((r = avcodec_receive_packet(enc, encoded.get())) >= 0) {
            // The muxer may replace the time base requested for a stream when it writes the
            // header, so packets are converted to whatever the stream uses now.
            av_packet_rescale_ts(encoded.get(), enc->time_base, out->time_base);
            encoded->stream_index = out->index;
            // This call takes over the packet's reference even when it fails, which leaves the
            // packet blank for the next receive.
            if ((r = av_interleaved_write_frame(output.get(), encoded.get())) < 0)
                return r;
        }
        // EAGAIN means the encoder wants more input and EOF that it is fully flushed. Both are the
        // normal end of the loop and become 0.
        return (r == AVERROR(EAGAIN) || r == AVERROR_EOF) ? 0 : r;
    }

    int encodeVideo(AVFrame* decoded) {
        // The encoder may still hold a reference to the buffer sent last time. This gives the
        // frame a private buffer in that case, so a picture waiting to be encoded is not
        // overwritten.
        int r = av_frame_make_writable(scaled.get());
        if (r < 0)
            return r;
        // The cached-context call frees the old context whenever it does not hand it back.
        scaler.reset(sws_getCachedContext(scaler.release(), decoded->width, decoded->height,
                                          static_cast<AVPixelFormat>(decoded->format), width, height,
                                          AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler)
            return AVERROR(EINVAL);
        // The source size comes from the decoded frame and the target size is fixed, so a picture
        // size that changes within the stream is scaled back to the size the encoder was opened
        // with.
        sws_scale(scaler.get(), decoded->data, decoded->linesize, 0, decoded->height, scaled->data, scaled->linesize);
        AVFrame* out = scaled.get();
        if (applied) {
            if ((r = av_frame_make_writable(rotated.get())) < 0)
                return r;
            // Plane 0 is brightness at full size; the two colour planes are half as large each
            // way, rounded up. For 1920x1080 they are 960x540.
            for (int p = 0; p < 3; ++p) {
                const int pw = p ? (width + 1) / 2 : width, ph = p ? (height + 1) / 2 : height;
                rotatePlane(scaled->data[p], scaled->linesize[p], pw, ph, rotated->data[p], rotated->linesize[p],
                            applied);
            }
            out = rotated.get();
        }
        // A missing timestamp becomes the last one plus 1, or 0 for the first frame. Timestamps
        // 10, 10 and none are sent as 10, 11 and 12.
        int64_t pts = decoded->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = lastVideoPts == AV_NOPTS_VALUE ? 0 : lastVideoPts + 1;
        // x264 refuses timestamps that do not grow.
        if (lastVideoPts != AV_NOPTS_VALUE && pts <= lastVideoPts)
            pts = lastVideoPts + 1;
        lastVideoPts = pts;
        out->pts = pts;
        if ((r = avcodec_send_frame(videoEncoder.get(), out)) < 0)
            return r;
        return drain(videoEncoder.get(), videoOut);
    }

    int encodeAudio(bool flush) {
        AVCodecContext* aenc = audioEncoder.get();
        const int frameSize = aenc->frame_size > 0 ? aenc->frame_size : 1024;
        // Only full frames are sent until the flush. With 2500 samples queued and a frame size of
        // 1024, two frames go out and 452 samples wait for more; with flush set they leave as a
        // short last frame.
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (flush && av_audio_fifo_size(fifo.get()) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            // Unref drops the previous buffer, which the encoder may still reference, and resets
            // the fields. Format, rate and layout must therefore be set again before a new buffer
            // is requested.
            av_frame_unref(audioFrame.get());
            audioFrame->nb_samples = n;
            audioFrame->format = aenc->sample_fmt;
            audioFrame->sample_rate = aenc->sample_rate;
            av_channel_layout_copy(&audioFrame->ch_layout, &aenc->ch_layout);
            int r = av_frame_get_buffer(audioFrame.get(), 0);
            if (r < 0)
                return r;
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(audioFrame->data), n) < n)
                return AVERROR(EIO);
            // The time base is one sample, so the running sample count is the timestamp: 0, 1024,
            // 2048 and so on.
            audioFrame->pts = audioPts;
            audioPts += n;
            if ((r = avcodec_send_frame(aenc, audioFrame.get())) < 0)
                return r;
            if ((r = drain(aenc, audioOut)) < 0)
                return r;
        }
        return 0;
    }

    int resample(AVFrame* decoded) {
        // An upper bound that includes samples held back from earlier calls. With a null frame it
        // covers just those, and 0 means nothing is left to flush.
        const int maxOut = swr_get_out_samples(resampler.get(), decoded ? decoded->nb_samples : 0);
        if (maxOut <= 0)
            return 0;
        uint8_t** buffer = nullptr;
        int r = av_samples_alloc_array_and_samples(&buffer, nullptr, audioEncoder->ch_layout.nb_channels, maxOut,
                                                   audioEncoder->sample_fmt, 0);
        if (r < 0)
            return r;
        int got = swr_convert(resampler.get(), buffer, maxOut,
                              decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                              decoded ? decoded->nb_samples : 0);
        if (got > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(buffer), got) < got)
            got = AVERROR(ENOMEM);
        // All planes share one allocation that starts at buffer[0], so that is freed first and the
        // array of plane pointers after it.
        av_freep(&buffer[0]);
        av_freep(&buffer);
        return got < 0 ? got : 0;
    }

    void report(int64_t pts, AVRational base) {
        if (duration <= 0 || pts == AV_NOPTS_VALUE)
            return;
        // A timestamp of 450000 in a 1/90000 base is 5 seconds, or 0.5 of a 10-second movie. The
        // clamp covers timestamps before zero or past the stated duration.
        double fraction = std::clamp(pts * av_q2d(base) / duration, 0.0, 1.0);
        // Reports come in steps of at least one percent, which limits the blocks posted to the
        // main loop. The starting value of -1 lets a first fraction of 0 through.
        if (fraction - lastReported < 0.01)
            return;
        lastReported = fraction;
        if (onProgress)
            onProgress(fraction);
    }

    // Decodes what the decoder has ready; flushing empties it at the end.
    int pump(AVCodecContext* dec, bool video) {
        int r;
        // One send can yield several frames or none, so this loops until the decoder asks for
        // input or is empty, and both count as success. Video and audio share the one frame, which
        // is released after each use.
        while ((r = avcodec_receive_frame(dec, frame.get())) >= 0) {
            r = video ? encodeVideo(frame.get()) : (resample(frame.get()) < 0 ? -1 : encodeAudio(false));
            if (video)
                report(frame->best_effort_timestamp, videoStream->time_base);
            av_frame_unref(frame.get());
            if (r < 0)
                return r;
        }
        return (r == AVERROR(EAGAIN) || r == AVERROR_EOF) ? 0 : r;
    }
};

MVFFmpegVideoReencoder::MVFFmpegVideoReencoder(std::filesystem::path source, std::filesystem::path destination)
    : source_(std::move(source)), destination_(std::move(destination)) {}

MVFFmpegVideoReencoder::~MVFFmpegVideoReencoder() = default;

// Probes the file so that a missing video track or encoder is reported before any work is queued.
// The input is closed again on return, and the job opens it anew.
std::variant<std::shared_ptr<MVVideoReencoder>, std::string>
MVFFmpegVideoReencoder::reencoderForFile(const std::filesystem::path& source,
                                         const std::filesystem::path& destination) {
    AVFormatContext* opened = nullptr;
    bool hasVideo = false;
    if (avformat_open_input(&opened, source.c_str(), nullptr, nullptr) == 0) {
        const platform::media::InputFormatPtr input(opened);
        if (avformat_find_stream_info(input.get(), nullptr) >= 0)
            hasVideo = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
    }
    if (!hasVideo)
        return std::string("Compress video failed no videoTrack");
    if (!avcodec_find_encoder_by_name("libx264"))
        return std::string("Compress video failed no encoder");
    return std::shared_ptr<MVVideoReencoder>(std::make_shared<MVFFmpegVideoReencoder>(source, destination));
}

void MVFFmpegVideoReencoder::start(Progress progress, Completion completion) {
    if (started_)
        return;
    started_ = true;
    progress_ = std::move(progress);
    completion_ = std::move(completion);
    running_ = true;
    queue_ = platform::DispatchQueue::serial("MVFFmpegVideoReencoder");
    // The block holds a strong reference, so the object outlives its caller's pointer until the
    // run ends. It must therefore be owned by a shared_ptr, as the factory arranges.
    auto self = shared_from_this();
    queue_->async([self] { self->run(); });
}

void MVFFmpegVideoReencoder::cancel() {
    // Only raises the flag. transcode() looks at it before each packet, so the worker stops
    // shortly afterwards, and callback blocks that run later on the main loop see it and stay
    // silent.
    cancelled_ = true;
}

// On the main run loop: a cancel that got there before this report wins, and takes the finished file with it.
void MVFFmpegVideoReencoder::finish(Status status, const std::string& error) {
    auto self = shared_from_this();
    platform::RunLoop::main().post([self, status, error] {
        // Both callbacks are taken off the object even after a cancel, which releases whatever
        // they captured.
        auto completion = std::move(self->completion_);
        self->completion_ = nullptr;
        self->progress_ = nullptr;
        if (self->cancelled_) {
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
    // The suffix is added to the full name, so movie.mov is written as movie.mov.tmp in the same
    // directory. The later rename stays within one directory and no half-written movie appears
    // under the final name.
    const std::filesystem::path temporary = destination_.string() + ".tmp";
    std::string error;
    double lastReported = -1.0;
    {
        // The inner scope destroys the job, and with it the libav handles, before the temporary
        // file is renamed or removed. What is needed afterwards is copied out first.
        Job job(*this, temporary);
        job.onProgress = [self = shared_from_this()](double fraction) {
            // Posted because the callback belongs to the main loop, where finish() also clears it;
            // the flag and the pointer are tested there, at the time of the call.
            platform::RunLoop::main().post([self, fraction] {
                if (!self->cancelled_ && self->progress_)
                    self->progress_(static_cast<float>(fraction));
            });
        };
        auto result = job.run();
        if (!result.ok())
            error = std::move(result).error();
        else if (!cancelled_ && !job.headerWritten)
            error = "Re-encoding failed";
        lastReported = job.lastReported;
    }

    std::error_code ec;
    Status status = Status::Completed;
    // A cancel outranks an error, so a run that failed after being cancelled still ends as
    // cancelled.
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
    if (status != Status::Completed)
        std::filesystem::remove(temporary, ec);
    // Supplies the closing 100% when the last frame fell short of it, or when an unknown duration
    // prevented all reports. It is posted ahead of the completion, which finish() posts next.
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

namespace {

class MVFFmpegVideoReencoderLibrary final : public MVVideoReencoderLibrary {
public:
    std::variant<std::shared_ptr<MVVideoReencoder>, std::string>
    reencoderForFile(const std::filesystem::path& source, const std::filesystem::path& destination) override {
        return MVFFmpegVideoReencoder::reencoderForFile(source, destination);
    }
};

} // namespace

// The library's one entry (MVVideoReencoderLibrary::kEntry).
extern "C" __attribute__((visibility("default"))) MVVideoReencoderLibrary* moravin_video_reencoder_library() {
    // Created on the first call and shared by all callers, who must not delete it.
    static MVFFmpegVideoReencoderLibrary library;
    return &library;
}
