#pragma once

#include <gst/gst.h>

#include <memory>

// Owning holders for GStreamer and GLib objects: each releases its object with the matching unref.
namespace QuorvaneGst {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct MiniObjectUnref {
    void operator()(gpointer object) const { gst_mini_object_unref(GST_MINI_OBJECT_CAST(object)); }
};
using MessagePtr = std::unique_ptr<GstMessage, MiniObjectUnref>;
using CapsPtr = std::unique_ptr<GstCaps, MiniObjectUnref>;

struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct CharFree {
    void operator()(gchar *text) const { g_free(text); }
};
using CharPtr = std::unique_ptr<gchar, CharFree>;

} // namespace QuorvaneGst
