#pragma once

#include <memory>

// Owning handles for cairo and GObject (pango) objects, so every way out of a drawing function lets them go.
// The deleters are defined out of line: this header stays free of the cairo and glib headers.

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _PangoLayout PangoLayout;

namespace ui {

struct CairoDeleter {
    void operator()(cairo_t* context) const;
    void operator()(cairo_surface_t* surface) const;
    void operator()(cairo_pattern_t* pattern) const;
};

using CairoContext = std::unique_ptr<cairo_t, CairoDeleter>;
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoDeleter>;

// g_object_unref for any GObject (a PangoLayout, a PangoContext ...).
struct GObjectDeleter {
    void operator()(void* object) const;
};

template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;
using PangoLayoutPtr = GObjectPtr<PangoLayout>;

} // namespace ui
