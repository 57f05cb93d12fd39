#pragma once

#include "platform/Result.h"

#include <memory>
#include <string>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace platform::live {

// The capture's skin smoothing: libavfilter's smartblur with a positive threshold, so flat areas (cheeks,
// foreheads) are softened while edges (eyes, mouth, hair) keep their detail. Works on the stream's YUV 4:2:0
// pictures of one size. One thread (the capture's).
class BeautyFilter {
public:
    // The filter graph for pictures of this size, or why libavfilter refuses it.
    static Result<std::unique_ptr<BeautyFilter>> make(int width, int height);
    ~BeautyFilter();
    BeautyFilter(const BeautyFilter&) = delete;
    BeautyFilter& operator=(const BeautyFilter&) = delete;

    // Smooths the picture in place (same size and format); false, leaving it as it was, when filtering failed.
    bool apply(AVFrame& picture);

    // The filter's description, as libavfilter reads it.
    static constexpr const char* kFilter = "smartblur=lr=2:ls=0.8:lt=12";

private:
    BeautyFilter() = default;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr; // owned by the graph
    AVFilterContext* sink_ = nullptr;   // owned by the graph
    AVFrame* filtered_ = nullptr;
};

} // namespace platform::live
