/*
 * Gives back what an owning handle holds, with the release call that fits the object's type;
 * unique_ptr runs these only for a non-null pointer.
 */
#include "GstHandles.h"

#include <gst/gst.h>

namespace platform::rtc::media {

void GstDeleter::operator()(GstBus* bus) const {
    gst_object_unref(bus);
}

// Caps, messages and samples are mini objects, not GstObjects, so gst_object_unref must not be
// used on them.
void GstDeleter::operator()(GstCaps* caps) const {
    gst_caps_unref(caps);
}

void GstDeleter::operator()(GstClock* clock) const {
    gst_object_unref(clock);
}

void GstDeleter::operator()(GstElement* element) const {
    gst_object_unref(element);
}

void GstDeleter::operator()(GstElementFactory* factory) const {
    gst_object_unref(factory);
}

void GstDeleter::operator()(GstMessage* message) const {
    gst_message_unref(message);
}

void GstDeleter::operator()(GstPad* pad) const {
    gst_object_unref(pad);
}

void GstDeleter::operator()(GstSample* sample) const {
    gst_sample_unref(sample);
}

// A GError has no reference count: it is freed outright.
void GstDeleter::operator()(GError* error) const {
    g_error_free(error);
}

} // namespace platform::rtc::media
