/*
 * Releases FFmpeg objects held by smart pointers, with one overload for each type that makes the
 * matching library call.
 */
#include "platform/media/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

void FfmpegDeleter::operator()(AVAudioFifo* fifo) const {
    av_audio_fifo_free(fifo);
}

void FfmpegDeleter::operator()(AVCodecContext* codec) const {
    avcodec_free_context(&codec);
}

void FfmpegDeleter::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

void FfmpegDeleter::operator()(AVIOContext* io) const {
    // avio_context_free leaves the buffer alone, and FFmpeg may have replaced the one first given,
    // so the context's current buffer is freed before it.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

void FfmpegDeleter::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}

void FfmpegDeleter::operator()(SwrContext* resampler) const {
    swr_free(&resampler);
}

void FfmpegDeleter::operator()(SwsContext* scaler) const {
    sws_freeContext(scaler);
}

void InputFormatDeleter::operator()(AVFormatContext* format) const {
    avformat_close_input(&format);
}

void OutputFormatDeleter::operator()(AVFormatContext* format) const {
    // pb is null when no file was opened or it was closed already; formats marked AVFMT_NOFILE do
    // their own input and output.
    if (format->pb && !(format->oformat->flags & AVFMT_NOFILE))
        avio_closep(&format->pb);
    avformat_free_context(format);
}

} // namespace platform::media
