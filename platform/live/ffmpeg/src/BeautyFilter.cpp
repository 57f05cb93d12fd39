/*
 * Smooths a picture in place by running it through a small libavfilter graph. make() builds the
 * graph once for a fixed size, as a buffer source, the filter chain and a buffer sink, and hands
 * back an error if a step fails. apply() then pushes one YUV420P picture in, pulls one out and
 * copies the result over the caller's pixels. The graph and the output frame are reused from call
 * to call.
 */
#include "platform/live/BeautyFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <fmt/format.h>

namespace platform::live {

Result<std::unique_ptr<BeautyFilter>> BeautyFilter::make(int width, int height) {
    if (width <= 0 || height <= 0)
        return failure("no picture size");
    // The object owns the graph and the frame from here on, so its destructor frees them on each
    // failure return below.
    std::unique_ptr<BeautyFilter> filter(new BeautyFilter());
    filter->graph_ = avfilter_graph_alloc();
    filter->filtered_ = av_frame_alloc();
    if (!filter->graph_ || !filter->filtered_)
        return failure("out of memory");
    // One thread: the capture thread already keeps a core busy with the encoder.
    filter->graph_->nb_threads = 1;
    const std::string source = fmt::format("video_size={}x{}:pix_fmt={}:time_base=1/15:pixel_aspect=1/1", width, height,
                                           static_cast<int>(AV_PIX_FMT_YUV420P));
    if (avfilter_graph_create_filter(&filter->source_, avfilter_get_by_name("buffer"), "in", source.c_str(), nullptr,
                                     filter->graph_) < 0 ||
        avfilter_graph_create_filter(&filter->sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     filter->graph_) < 0)
        return failure("the filter's ends could not be made");
    // The names are seen from outside the chain: the source's open output feeds the chain's "in",
    // and the chain's "out" feeds the sink.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return failure("out of memory");
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = filter->source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = filter->sink_;
    // The filter keeps the picture's format, so the encoder takes what comes out as it took what went in.
    const std::string chain = std::string(kFilter) + ",format=yuv420p";
    const int parsed = avfilter_graph_parse_ptr(filter->graph_, chain.c_str(), &inputs, &outputs, nullptr);
    // The parser leaves in these lists what it did not link, so they are freed whether it
    // succeeded or not.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (parsed < 0 || avfilter_graph_config(filter->graph_, nullptr) < 0)
        return failure(fmt::format("libavfilter refused \"{}\"", chain));
    return filter;
}

BeautyFilter::~BeautyFilter() {
    av_frame_free(&filtered_);
    avfilter_graph_free(&graph_);
}

bool BeautyFilter::apply(AVFrame& picture) {
    if (picture.format != AV_PIX_FMT_YUV420P)
        return false;
    // The source keeps its own reference to the picture's buffers; the picture itself is left untouched.
    if (av_buffersrc_add_frame_flags(source_, &picture, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
        return false;
    av_frame_unref(filtered_);
    if (av_buffersink_get_frame(sink_, filtered_) < 0)
        return false;
    // av_frame_copy needs equal size and format. The picture is made writable first because its
    // buffers may be shared, and writing into them would change the other holder's pixels.
    const bool same =
        filtered_->width == picture.width && filtered_->height == picture.height && filtered_->format == picture.format;
    const bool copied = same && av_frame_make_writable(&picture) >= 0 && av_frame_copy(&picture, filtered_) >= 0;
    av_frame_unref(filtered_);
    return copied;
}

} // namespace platform::live
