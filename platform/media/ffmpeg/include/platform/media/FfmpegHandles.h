#pragma once

#include <memory>

// Owning handles for the ffmpeg objects, so every way out of a function lets them go. The deleters are defined
// out of line: this header stays free of the libav headers.

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace platform::media {

struct FfmpegDeleter {
    void operator()(AVAudioFifo* fifo) const;
    void operator()(AVCodecContext* codec) const;
    void operator()(AVFrame* frame) const;
    // A custom-IO context with its buffer (which the context may have replaced with one of its own).
    void operator()(AVIOContext* io) const;
    void operator()(AVPacket* packet) const;
    void operator()(SwrContext* resampler) const;
    void operator()(SwsContext* scaler) const;
};

// An input opened by avformat_open_input (closed with avformat_close_input). Open into a raw pointer and hand
// it over on success: avformat_open_input frees the context itself when it fails.
struct InputFormatDeleter {
    void operator()(AVFormatContext* format) const;
};

// An output made by avformat_alloc_output_context2: the file it opened (if any) is closed, then it is freed.
// Writing the trailer is the owner's business before that.
struct OutputFormatDeleter {
    void operator()(AVFormatContext* format) const;
};

using AudioFifoPtr = std::unique_ptr<AVAudioFifo, FfmpegDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, FfmpegDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, FfmpegDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FfmpegDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, FfmpegDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, FfmpegDeleter>;
using ScalerPtr = std::unique_ptr<SwsContext, FfmpegDeleter>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;

} // namespace platform::media
