#pragma once

#include <gst/gst.h>

#include <memory>

namespace qel {

// Owning handles for GStreamer's reference-counted objects: each releases its one reference
// when it goes out of scope.

struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GstCapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct GstSampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct GstMessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

using GstElementRef = std::unique_ptr<GstElement, GstObjectUnref>;
using GstElementFactoryRef = std::unique_ptr<GstElementFactory, GstObjectUnref>;
using GstBusRef = std::unique_ptr<GstBus, GstObjectUnref>;
using GstCapsRef = std::unique_ptr<GstCaps, GstCapsUnref>;
using GstSampleRef = std::unique_ptr<GstSample, GstSampleUnref>;
using GstMessageRef = std::unique_ptr<GstMessage, GstMessageUnref>;
using GErrorRef = std::unique_ptr<GError, GErrorFree>;
using GCharRef = std::unique_ptr<gchar, GFree>;

// Takes an element fresh from a factory: its floating reference becomes the handle's own, so
// that adding it to a bin later gives the bin a reference of its own.
inline GstElementRef adoptElement(GstElement* element)
{
    if (element)
        gst_object_ref_sink(element);
    return GstElementRef(element);
}

// A GValue that is unset when it goes out of scope.
class GValueHolder {
public:
    explicit GValueHolder(GType type) { g_value_init(&m_value, type); }
    ~GValueHolder() { g_value_unset(&m_value); }
    GValueHolder(const GValueHolder&) = delete;
    GValueHolder& operator=(const GValueHolder&) = delete;
    GValue* get() { return &m_value; }

private:
    GValue m_value = G_VALUE_INIT;
};

} // namespace qel
