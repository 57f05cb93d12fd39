/*
 * Encodes interleaved 16-bit samples into an AAC or MP3 file with FFmpeg. The calls go open, then
 * write as often as needed, then finish; write collects samples in a pending buffer and cuts them
 * into codec-sized frames, which are converted, encoded and muxed in turn. The output grows in a
 * ".tmp" file beside the target, which finish renames into place once it is complete. A failure
 * stores its reason, frees the pipeline and removes that file, after which write and finish return
 * false because the codec is gone.
 */
#include "platform/media/AudioEncoder.h"

#include "platform/media/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <mutex>
#include <system_error>

namespace platform {

// The pipeline of one output file. A non-null codec is what write and finish take as "open".
struct AudioEncoder::Impl {
    Options options;
    std::filesystem::path path;
    std::filesystem::path temporary;
    media::OutputFormatPtr format;
    media::CodecContextPtr codec;
    AVStream* stream = nullptr;
    media::ResamplerPtr swr;
    media::FramePtr frame;
    media::PacketPtr packet;
    // Interleaved samples not yet encoded; after a successful write this holds less than one codec
    // frame.
    std::vector<int16_t> pending;
    // Counted in samples per channel, because the codec's time base is 1/sampleRate.
    int64_t nextPts = 0;
    bool headerWritten = false;
    std::string reason;

    ~Impl() { close(true); }

    // The stream belongs to the format context, so its pointer is only cleared. Resetting the
    // format closes the output file, which has to happen before the file is removed.
    void close(bool removeTemporary) {
        swr.reset();
        frame.reset();
        packet.reset();
        codec.reset();
        stream = nullptr;
        format.reset();
        if (removeTemporary && !temporary.empty()) {
            // The error code overload does not throw, which matters because the destructor comes
            // through here. A file that was never created is no error either.
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
        }
    }

    // Returns false so that a caller can report and leave in one statement. The reason outlives
    // close, which does not touch it.
    bool fail(std::string text) {
        reason = std::move(text);
        close(true);
        return false;
    }

    // Sends one frame, or null to flush, and writes the packets that are ready. An encoder may
    // hold frames back, so one input can give no packet or several; EAGAIN (more input wanted) and
    // EOF (flush complete) both end the loop as success.
    bool drain(AVFrame* input) {
        if (avcodec_send_frame(codec.get(), input) < 0)
            return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // avformat_write_header may have given the stream another time base than the one asked
            // for, so the stamps are converted from the codec's units.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format.get(), packet.get()) < 0)
                return false;
        }
    }

    // Encodes and removes the first frames of pending; the caller makes sure that many are there.
    // The last call, from finish, may pass fewer than the codec's frame size.
    bool encodeFrames(size_t frames) {
        const int channels = options.channels;
        frame->nb_samples = static_cast<int>(frames);
        // The buffer size follows from the sample count, format and channel layout, so all three
        // must be set on the frame before this.
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return false;
        const auto* input = reinterpret_cast<const uint8_t*>(pending.data());
        if (swr_convert(swr.get(), frame->data, static_cast<int>(frames), &input, static_cast<int>(frames)) < 0)
            return false;
        frame->pts = nextPts;
        nextPts += static_cast<int64_t>(frames);
        const bool ok = drain(frame.get());
        av_frame_unref(frame.get());
        // Unreferencing wipes the format, layout and rate together with the buffers, so they are
        // set again for the next frame.
        frame->format = codec->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        frame->sample_rate = codec->sample_rate;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(frames * channels));
        return ok;
    }
};

AudioEncoder::AudioEncoder() : impl_(std::make_unique<Impl>()) {}
AudioEncoder::~AudioEncoder() = default;

const std::string& AudioEncoder::failureReason() const {
    return impl_->reason;
}

bool AudioEncoder::open(const std::filesystem::path& path, const Options& options) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    auto& e = *impl_;
    // Must come before temporary is overwritten: an encoding left unfinished is dropped here
    // together with its own file.
    e.close(true);
    e.options = options;
    e.path = path;
    e.temporary = path;
    // Added to the whole name, so a.mp3 is written as a.mp3.tmp. FFmpeg could not tell the
    // container from that, hence the muxer chosen by name below.
    e.temporary += ".tmp";
    e.pending.clear();
    e.nextPts = 0;
    if (options.channels < 1 || options.channels > 2 || options.sampleRate < 8000)
        return e.fail("unsupported format");
    auto extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    const char* muxer = extension == ".aac"   ? "adts"
                        : extension == ".mp3" ? "mp3"
                        : extension == ".mp4" ? "mp4"
                                              : "ipod";
    const char* encoderName = extension == ".mp3" ? "libmp3lame" : "aac";
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        return e.fail(std::string("no encoder ") + encoderName);
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, muxer, nullptr) < 0 || !output)
        return e.fail("no muxer");
    e.format.reset(output);
    e.codec.reset(avcodec_alloc_context3(encoder));
    e.stream = avformat_new_stream(e.format.get(), nullptr);
    e.frame.reset(av_frame_alloc());
    e.packet.reset(av_packet_alloc());
    if (!e.codec || !e.stream || !e.frame || !e.packet)
        return e.fail("out of memory");
    e.codec->sample_rate = options.sampleRate;
    av_channel_layout_default(&e.codec->ch_layout, options.channels);
    // The encoder's first listed sample format is taken, or planar float when it lists none; the
    // converter set up below bridges from 16-bit.
    e.codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    e.codec->bit_rate = options.bitRate;
    e.codec->time_base = AVRational{1, options.sampleRate};
    // Containers such as MP4 keep the codec's setup data in the file header instead of the stream.
    // The flag has an effect only if set before avcodec_open2.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.codec.get(), encoder, nullptr) < 0)
        return e.fail("the encoder refused the format");
    if (avcodec_parameters_from_context(e.stream->codecpar, e.codec.get()) < 0)
        return e.fail("the encoder refused the format");
    e.stream->time_base = e.codec->time_base;
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, options.channels);
    SwrContext* resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &e.codec->ch_layout, e.codec->sample_fmt, options.sampleRate,
                                         &inLayout, AV_SAMPLE_FMT_S16, options.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    // Owned before the check, so that fail also frees a converter that does not initialise.
    e.swr.reset(resampler);
    if (made < 0 || swr_init(e.swr.get()) < 0)
        return e.fail("no converter");
    e.frame->format = e.codec->sample_fmt;
    av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout);
    e.frame->sample_rate = e.codec->sample_rate;
    if (avio_open(&e.format->pb, e.temporary.c_str(), AVIO_FLAG_WRITE) < 0)
        return e.fail("cannot write " + e.temporary.string());
    if (avformat_write_header(e.format.get(), nullptr) < 0)
        return e.fail("cannot write the header");
    e.headerWritten = true;
    return true;
}

bool AudioEncoder::write(const int16_t* samples, size_t frames) {
    auto& e = *impl_;
    if (!e.codec)
        return false;
    e.pending.insert(e.pending.end(), samples, samples + frames * e.options.channels);
    // A codec without a fixed frame size reports 0, and 1024 is used. With 2500 frames pending and
    // a size of 1024, the loop encodes two frames and leaves 452 for later.
    const auto frameSize = static_cast<size_t>(e.codec->frame_size > 0 ? e.codec->frame_size : 1024);
    while (e.pending.size() / e.options.channels >= frameSize)
        if (!e.encodeFrames(frameSize))
            return e.fail("encoding failed");
    return true;
}

// The order matters: the short last frame, the flush, the trailer, closing the file, and only then
// the rename, so that the final name shows up with complete contents.
bool AudioEncoder::finish() {
    auto& e = *impl_;
    if (!e.codec)
        return false;
    const size_t left = e.pending.size() / e.options.channels;
    if (left > 0 && !e.encodeFrames(left))
        return e.fail("encoding failed");
    if (!e.drain(nullptr) || av_write_trailer(e.format.get()) < 0)
        return e.fail("encoding failed");
    avio_closep(&e.format->pb);
    std::error_code ec;
    std::filesystem::rename(e.temporary, e.path, ec);
    if (ec)
        return e.fail("cannot move the file into place");
    // With the name cleared, later closes, the destructor's included, have nothing to remove.
    e.temporary.clear();
    e.close(false);
    return true;
}

bool AudioEncoder::writeFile(const std::filesystem::path& path, const std::vector<int16_t>& samples,
                             const Options& options, std::string* reason) {
    AudioEncoder encoder;
    // The order of the conditions matters: open has refused a channel count of 0 before it is
    // divided by here.
    const bool ok = encoder.open(path, options) &&
                    encoder.write(samples.data(), samples.size() / static_cast<size_t>(options.channels)) &&
                    encoder.finish();
    if (!ok && reason)
        *reason = encoder.failureReason();
    return ok;
}

} // namespace platform
