#pragma once

#include <memory>

// Owning handles for the GStreamer and GLib objects the call engine holds, so every way out of a function lets
// them go. The deleters are defined out of line: this header stays free of the GStreamer headers.

typedef struct _GstBuffer GstBuffer;
typedef struct _GstBus GstBus;
typedef struct _GstCaps GstCaps;
typedef struct _GstClock GstClock;
typedef struct _GstElement GstElement;
typedef struct _GstElementFactory GstElementFactory;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;
typedef struct _GstSample GstSample;
typedef struct _GError GError;

namespace platform::rtc::media {

struct GstDeleter {
    void operator()(GstBus* bus) const;
    void operator()(GstCaps* caps) const;
    void operator()(GstClock* clock) const;
    void operator()(GstElement* element) const;
    void operator()(GstElementFactory* factory) const;
    void operator()(GstMessage* message) const;
    void operator()(GstPad* pad) const;
    void operator()(GstSample* sample) const;
    void operator()(GError* error) const;
};

using GstBusPtr = std::unique_ptr<GstBus, GstDeleter>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstDeleter>;
using GstClockPtr = std::unique_ptr<GstClock, GstDeleter>;
using GstElementPtr = std::unique_ptr<GstElement, GstDeleter>;
using GstElementFactoryPtr = std::unique_ptr<GstElementFactory, GstDeleter>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstDeleter>;
using GstPadPtr = std::unique_ptr<GstPad, GstDeleter>;
using GstSamplePtr = std::unique_ptr<GstSample, GstDeleter>;
using GErrorPtr = std::unique_ptr<GError, GstDeleter>;

} // namespace platform::rtc::media
