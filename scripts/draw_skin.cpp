// Draws the application's skin images: simple icons of our own, written as "<name>@2x.png", and the
// full-screen backgrounds the resource folder holds as JPEG files.
// Usage: draw_skin <skin folder> <resource folder>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstddef>
#include <cstdio>
// jpeglib needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pixels per point, on both axes. main() and drawBackground() size each surface with it and scale
// the context by it, so the drawing functions work in points: a 22 by 22 icon fills a 44 by 44
// pixel image. The "@2x" in main()'s file names is a fixed string and does not follow this value,
// so the two have to change together.
constexpr double kScale = 2;
// Cairo takes angles in radians from the positive x axis. With y growing downwards they turn
// clockwise on the picture: -kPi / 2 is the top, 0 the right, kPi / 2 the bottom and kPi the left.
constexpr double kPi = 3.14159265358979323846;

// Channels run from 0 to 1, the range cairo expects, not from 0 to 255. Opacity is not part of the
// colour; it goes to setColor() separately.
struct Rgb {
    double r, g, b;
};

// Splits a 0xRRGGBB number into its three bytes and divides each by 255. 0xFF660E gives r = 255 /
// 255 = 1, g = 102 / 255 = 0.4 and b = 14 / 255, about 0.055. Bits above the lowest 24 are masked
// away.
Rgb hex(unsigned value) {
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

// Replaces the context's current source, a gradient included. It leaves the current path alone and
// counts when a fill or stroke is made, so callers may build the path before or after this call,
// as long as the colour is set before they paint.
void setColor(cairo_t* cr, Rgb c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Appends a closed outline to the path and paints nothing; the caller fills or strokes it. The
// corners go clockwise from the top right, and cairo_arc() itself adds the straight edge from the
// end of one corner to the start of the next. r must not exceed half of w or h, or the corners
// overlap; r equal to h / 2 gives a pill.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path, a point left by an earlier drawing call would be joined to the first
    // corner by a stray line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// One image to write. main() turns the name into the file name and the size into the surface's
// pixel size, then calls draw once.
struct Icon {
    std::string name;
    double width, height; // points
    // Gets a context already scaled to points, with the origin at the top left, and the icon's own
    // width and height. A plain function fits here as well as the lambdas the factory functions
    // return.
    std::function<void(cairo_t*, double w, double h)> draw;
};

// The shared palette. hex() fills these constants before main() starts, so icons() and the drawing
// functions can rely on them.
const Rgb kDark = hex(0x333333);
const Rgb kGrey = hex(0x999999);
const Rgb kOrange = hex(0xFF660E);
const Rgb kGreen = hex(0x02BD00);

// A chevron pointing left.
void backArrow(cairo_t* cr, double w, double h) {
    setColor(cr, kDark);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Both arms belong to one sub-path, so the round join applies at the tip. In a 22 by 22 icon
    // the line runs from (13.64, 4.4) to the tip at (6.6, 11) and back to (13.64, 17.6).
    cairo_move_to(cr, w * 0.62, h * 0.2);
    cairo_line_to(cr, w * 0.3, h * 0.5);
    cairo_line_to(cr, w * 0.62, h * 0.8);
    cairo_stroke(cr);
}

void crossMark(cairo_t* cr, double w, double h) {
    setColor(cr, kDark);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w * 0.25, h * 0.25);
    cairo_line_to(cr, w * 0.75, h * 0.75);
    // The second move starts a separate sub-path, so the diagonals are not connected along the
    // side, and one stroke paints both.
    cairo_move_to(cr, w * 0.75, h * 0.25);
    cairo_line_to(cr, w * 0.25, h * 0.75);
    cairo_stroke(cr);
}

// A small fish: the pull-to-refresh mark.
void fish(cairo_t* cr, double w, double h) {
    setColor(cr, kOrange);
    // The body is an ellipse made by scaling the axes and adding a unit circle. At 30 by 30 its
    // centre is (12.6, 15) and its radii are 9 and 6. The scale is undone before the fill; cairo
    // keeps the path through the restore, since points are transformed when they are added.
    cairo_save(cr);
    cairo_translate(cr, w * 0.42, h * 0.5);
    cairo_scale(cr, w * 0.3, h * 0.2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    // The tail's tip lies inside the body, which reaches to 0.42 + 0.3 = 0.72 of the width, so the
    // two shapes overlap and no gap shows between them.
    cairo_move_to(cr, w * 0.66, h * 0.5);
    cairo_line_to(cr, w * 0.92, h * 0.3);
    cairo_line_to(cr, w * 0.92, h * 0.7);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The eye comes last because it is painted over the body. The colour has been changed to white
    // for it, so anything added after this needs its own setColor().
    cairo_arc(cr, w * 0.26, h * 0.45, w * 0.045, 0, 2 * kPi);
    cairo_fill(cr);
}

std::function<void(cairo_t*, double, double)> statusDot(Rgb fill) {
    // The colour is captured by value because icons() stores the lambda and main() calls it long
    // after this function has returned. The other factory functions keep their arguments the same
    // way.
    return [fill](cairo_t* cr, double w, double h) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, w / 2, h / 2, w / 2, 0, 2 * kPi);
        cairo_fill(cr);
        setColor(cr, fill);
        // The coloured disc is 1.5 points smaller than the white one under it, which leaves a
        // white rim. At 12 by 12 the radii are 6 and 4.5.
        cairo_arc(cr, w / 2, h / 2, w / 2 - 1.5, 0, 2 * kPi);
        cairo_fill(cr);
    };
}

// A five-pointed star: lit, its left half lit, or unlit.
std::function<void(cairo_t*, double, double)> ratingStar(double litPart) {
    return [litPart](cairo_t* cr, double w, double h) {
        // Builds the star's outline in the current path without painting it. It is called twice
        // because the fill of the unlit star uses the path up.
        auto path = [&] {
            // The centre sits 4% of the height below the middle, because a star standing on two
            // points reaches less far down than up. At 30 by 30 the outer radius is 14.5, the
            // inner one 6.525 and the centre's y is 16.2, which puts the top point at 1.7.
            const double cx = w / 2, cy = h / 2 + h * 0.04, outer = std::min(w, h) / 2 - 0.5, inner = outer * 0.45;
            for (int i = 0; i < 10; ++i) {
                const double r = i % 2 == 0 ? outer : inner;
                // Ten corners, 36 degrees apart, start at the top. Even ones lie on the outer
                // circle and odd ones on the inner, so i = 0 is the point at -90 degrees and i = 1
                // the notch at -54.
                const double a = -kPi / 2 + i * kPi / 5;
                if (i == 0)
                    cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
                else
                    cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
            }
            cairo_close_path(cr);
        };
        path();
        setColor(cr, hex(0xDDDDDD));
        cairo_fill(cr);
        // With nothing lit, the grey star is the whole picture.
        if (litPart <= 0)
            return;
        // The lit star is drawn over the grey one through a clip that covers the left part of the
        // icon. For litPart 0.5 and a width of 30 it ends at x = 15; for 1 it lets the whole star
        // through. The save and restore remove the clip again.
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, w * litPart, h);
        cairo_clip(cr);
        path();
        setColor(cr, hex(0xFFB52E));
        cairo_fill(cr);
        cairo_restore(cr);
    };
}

std::function<void(cairo_t*, double, double)> buttonBackground(Rgb fill) {
    return [fill](cairo_t* cr, double w, double h) {
        setColor(cr, fill);
        // The shape fills the icon to its edges, and the 4-point corners do not depend on the
        // size, so the middle can be stretched without changing them.
        roundedRect(cr, 0, 0, w, h, 4);
        cairo_fill(cr);
    };
}

// A slot of the booking grid: a rounded box with a thin border.
std::function<void(cairo_t*, double, double)> reserveBackground(Rgb fill, Rgb border) {
    return [fill, border](cairo_t* cr, double w, double h) {
        setColor(cr, fill);
        // A 1-point line lies half on each side of its path. The half-point inset therefore puts
        // the border between 0 and 1 on every side, and nothing of it is cut off at the image's
        // edge.
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        // The path has to survive the fill, because the border is stroked along the same outline.
        cairo_fill_preserve(cr);
        setColor(cr, border);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
}

// A head and shoulders on a light grey disc.
void defaultHead(cairo_t* cr, double w, double h) {
    // The light grey covers the whole square up to its corners; any rounding of the portrait is
    // left to whoever shows it.
    setColor(cr, hex(0xE4E4E4));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    setColor(cr, hex(0xB8B8B8));
    cairo_arc(cr, w / 2, h * 0.4, w * 0.18, 0, 2 * kPi);
    cairo_fill(cr);
    // The shoulders are the upper half of an ellipse centred close to the bottom edge, from kPi
    // over the top to 2 * kPi. At 70 by 70 the centre is (35, 68.6) and the radii are 23.8 and
    // 22.4, so they rise to y = 46.2. The fill closes the open half along its flat side.
    cairo_save(cr);
    cairo_translate(cr, w / 2, h * 0.98);
    cairo_scale(cr, w * 0.34, h * 0.32);
    cairo_arc(cr, 0, 0, 1, kPi, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
}

// One of the three shapes tabIcon() draws, with bubble() and person(). None of them sets a colour:
// they paint with whatever source the caller has set. The outline is drawn in both states, and
// filled adds a solid body under it.
void house(cairo_t* cr, double w, double h, bool filled) {
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The solid part has its own closed path, because the outline below is made of two open lines,
    // and filling those would close the roof and the walls separately.
    if (filled) {
        cairo_move_to(cr, w * 0.5, h * 0.14);
        cairo_line_to(cr, w * 0.8, h * 0.42);
        cairo_line_to(cr, w * 0.8, h * 0.86);
        cairo_line_to(cr, w * 0.2, h * 0.86);
        cairo_line_to(cr, w * 0.2, h * 0.42);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_move_to(cr, w * 0.12, h * 0.48);
    cairo_line_to(cr, w * 0.5, h * 0.14);
    cairo_line_to(cr, w * 0.88, h * 0.48);
    // The walls start a little above the eaves, at 0.4 against 0.48 of the height, so they meet
    // the sloping roof lines instead of stopping short of them.
    cairo_move_to(cr, w * 0.22, h * 0.4);
    cairo_line_to(cr, w * 0.22, h * 0.86);
    cairo_line_to(cr, w * 0.78, h * 0.86);
    cairo_line_to(cr, w * 0.78, h * 0.4);
    cairo_stroke(cr);
}

// A rounded box and an open pointer in one path. The box ends at 0.16 + 0.56 = 0.72 of the height,
// which is where the pointer's two ends sit, so it hangs from the bottom edge.
void bubble(cairo_t* cr, double w, double h, bool filled) {
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    roundedRect(cr, w * 0.1, h * 0.16, w * 0.8, h * 0.56, 4);
    cairo_move_to(cr, w * 0.3, h * 0.72);
    cairo_line_to(cr, w * 0.24, h * 0.9);
    cairo_line_to(cr, w * 0.46, h * 0.72);
    // Filling first and keeping the path lets the same outline be stroked in both states, so a
    // selected bubble is exactly as large as an unselected one.
    if (filled)
        cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

// The head and the shoulders are painted one after the other, each with an optional fill and then
// a stroke, so the two outlines stay separate shapes.
void person(cairo_t* cr, double w, double h, bool filled) {
    cairo_set_line_width(cr, 1.8);
    cairo_new_sub_path(cr);
    cairo_arc(cr, w / 2, h * 0.34, w * 0.17, 0, 2 * kPi);
    if (filled)
        cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    // The upper half of a circle centred at 0.9 of the height gives the shoulders; closing the
    // path draws the flat line under them, which an open arc would lack.
    cairo_arc(cr, w / 2, h * 0.9, w * 0.32, kPi, 2 * kPi);
    cairo_close_path(cr);
    if (filled)
        cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

// Joins one of the shapes above with a state. The shape is a plain function pointer, so it must be
// a free function with this exact signature; a lambda with captures cannot be passed.
std::function<void(cairo_t*, double, double)> tabIcon(void (*shape)(cairo_t*, double, double, bool), bool selected) {
    return [shape, selected](cairo_t* cr, double w, double h) {
        // The state does two things: it picks orange or grey here and is handed on as the shape's
        // filled flag. The colour has to be set before the call, because the shapes rely on it.
        setColor(cr, selected ? kOrange : kGrey);
        shape(cr, w, h, selected);
    };
}

// A white rounded panel with a small arrow at the top right, behind the drop-down menu.
void dropdownBackground(cairo_t* cr, double w, double h) {
    // A faint black box, half a point larger on each side than the white panel, is painted first
    // and shows round it as a thin shadow. In a 60 by 60 icon the shadow spans 0.5 to 59.5 across
    // and the panel 1 to 59.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
    roundedRect(cr, 0.5, 6.5, w - 1, h - 7, 5);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    roundedRect(cr, 1, 7, w - 2, h - 8, 4);
    cairo_fill(cr);
    // The arrow is placed by fixed distances from the right edge: at a width of 60 it runs from x
    // = 42 to 54 with its tip at 48. Its base lies at 7.5, half a point inside the panel that
    // starts at 7, so no seam shows.
    cairo_move_to(cr, w - 18, 7.5);
    cairo_line_to(cr, w - 12, 1);
    cairo_line_to(cr, w - 6, 7.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A compass: opens the page in the system browser.
void compass(cairo_t* cr, double w, double h) {
    setColor(cr, kDark);
    cairo_set_line_width(cr, 1.8);
    cairo_arc(cr, w / 2, h / 2, w * 0.38, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The needle is a narrow four-cornered shape, symmetrical about the centre: its tips lie at
    // the upper right and lower left, and the two corners near the middle give it its width.
    cairo_move_to(cr, w * 0.66, h * 0.34);
    cairo_line_to(cr, w * 0.55, h * 0.55);
    cairo_line_to(cr, w * 0.34, h * 0.66);
    cairo_line_to(cr, w * 0.45, h * 0.45);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A tray with an arrow leaving it upwards.
void shareMark(cairo_t* cr, double w, double h) {
    setColor(cr, kDark);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The tray's top edge is left open between 0.36 and 0.64 of the width so that the arrow can
    // pass through it. Tray, shaft and arrow head are three sub-paths painted by one stroke.
    cairo_move_to(cr, w * 0.36, h * 0.42);
    cairo_line_to(cr, w * 0.22, h * 0.42);
    cairo_line_to(cr, w * 0.22, h * 0.86);
    cairo_line_to(cr, w * 0.78, h * 0.86);
    cairo_line_to(cr, w * 0.78, h * 0.42);
    cairo_line_to(cr, w * 0.64, h * 0.42);
    cairo_move_to(cr, w * 0.5, h * 0.62);
    cairo_line_to(cr, w * 0.5, h * 0.12);
    cairo_move_to(cr, w * 0.36, h * 0.26);
    cairo_line_to(cr, w * 0.5, h * 0.12);
    cairo_line_to(cr, w * 0.64, h * 0.26);
    cairo_stroke(cr);
}

// A thin grey chevron pointing right: the row's disclosure mark.
void disclosureArrow(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xC7C7CC));
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // At 8 by 13 the line runs from (1.6, 1.3) to the tip at (6.4, 6.5) and back to (1.6, 11.7),
    // which leaves room for half the line width and the round ends inside the image.
    cairo_move_to(cr, w * 0.2, h * 0.1);
    cairo_line_to(cr, w * 0.8, h * 0.5);
    cairo_line_to(cr, w * 0.2, h * 0.9);
    cairo_stroke(cr);
}

// A green tick: the selected row's mark.
void tickMark(cairo_t* cr, double w, double h) {
    setColor(cr, kGreen);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The corner of the tick lies at 0.88 of the height and its end at 0.1, so in the 16 by 12
    // icon it uses nearly the full height while the 2-point line stays inside.
    cairo_move_to(cr, w * 0.08, h * 0.5);
    cairo_line_to(cr, w * 0.38, h * 0.88);
    cairo_line_to(cr, w * 0.92, h * 0.1);
    cairo_stroke(cr);
}

// Centred text in the application's CJK font (the fonts the script's fontconfig file names).
// Balanced: a text that wraps is set in the narrowest width that keeps its number of lines, so its lines come
// out about equally long instead of leaving a word alone on the last one.
void centredText(cairo_t* cr, const std::string& text, double x, double y, double width, double size, Rgb colour,
                 bool bold = false, bool balanced = false) {
    // The layout takes its scale from the context, so the sizes below are in points as in the
    // other drawing code. x is the left edge of the box, while y is the vertical middle of the
    // text and not its top.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei");
    // An absolute size is measured in the context's own units. A size set the ordinary way would
    // also be multiplied by the font resolution, and the text would not match the points the icons
    // are laid out in.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    if (bold)
        pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    // Pango measures lengths in units of 1 / PANGO_SCALE, with PANGO_SCALE being 1024. A width of
    // 260 points becomes 266240.
    int setWidth = static_cast<int>(width * PANGO_SCALE);
    pango_layout_set_width(layout, setWidth);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    // Lines break between words where possible and inside a word only when it is too long for the
    // line by itself. Line breaks written in the text are kept as well.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, text.c_str(), -1);
    // The number of lines at the full width is the target that the search below has to keep.
    const int lines = pango_layout_get_line_count(layout);
    if (balanced && lines > 1) {
        // A binary search for the narrowest fitting width. high is at all times a width known to
        // give no more than the wanted lines; low is the lower limit, raised whenever a trial
        // width needs more. For 260 points and two lines it starts between 133120 and 266240 and
        // needs ten halvings to get the gap below a quarter of a point.
        int low = setWidth / lines, high = setWidth;
        while (high - low > PANGO_SCALE / 4) {
            int middle = (low + high) / 2;
            pango_layout_set_width(layout, middle);
            if (pango_layout_get_line_count(layout) > lines)
                low = middle;
            else
                high = middle;
        }
        // high is used because it is known to fit. The layout has to be set again, since the last
        // width tried may have been one that was too narrow.
        setWidth = high;
        pango_layout_set_width(layout, setWidth);
    }
    // The height is needed to lift the text by half of it, which centres one line or several on y.
    // The horizontal centring comes from the layout's alignment.
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    setColor(cr, colour);
    // A narrower layout stays centred on the given width.
    cairo_move_to(cr, x + (width - static_cast<double>(setWidth) / PANGO_SCALE) / 2, y - textHeight / 2.0);
    pango_cairo_show_layout(cr, layout);
    // The layout holds its own copy of the description, so both objects are released here, each by
    // its own call.
    pango_font_description_free(font);
    g_object_unref(layout);
}

// A question mark in a blue ring: the help next to a course's validity.
std::function<void(cairo_t*, double, double)> questionRing(Rgb colour) {
    return [colour](cairo_t* cr, double w, double h) {
        setColor(cr, colour);
        cairo_set_line_width(cr, 1.2);
        // The radius stops 0.8 points short of the edge. The line adds 0.6 of that on its outer
        // side, so the ring stays inside the image.
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 0.8, 0, 2 * M_PI);
        cairo_stroke(cr);
        // The box begins at x = 0 and has the icon's full width, so the mark is centred both ways.
        // At a height of 16 the letter size is 11.2.
        centredText(cr, "?", 0, h / 2, w, h * 0.7, colour, true);
    };
}

// A quaver: the tab bar's now-playing mark.
void musicNote(cairo_t* cr, double w, double h) {
    setColor(cr, kOrange);
    // The note's head is a circle flattened by scaling the axes. At 14 by 14 it has its centre at
    // (5.04, 10.64) and radii of 2.8 and 2.1, which brings its right side to about 0.56 of the
    // width, just where the stem begins.
    cairo_save(cr);
    cairo_translate(cr, w * 0.36, h * 0.76);
    cairo_scale(cr, w * 0.2, h * 0.15);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.4);
    cairo_move_to(cr, w * 0.55, h * 0.74);
    cairo_line_to(cr, w * 0.55, h * 0.12);
    // The flag continues the stem's own sub-path from its top, so stem and flag are painted as one
    // line.
    cairo_curve_to(cr, w * 0.7, h * 0.22, w * 0.86, h * 0.3, w * 0.8, h * 0.52);
    cairo_stroke(cr);
}

// A newcomer guide's picture: a white dashed bubble whose pointer aims at the feature, with the hint inside.
// pointerX is where the pointer leaves the top edge, as a share of the width.
std::function<void(cairo_t*, double, double)> guideBubble(std::string text, double pointerX) {
    return [text, pointerX](cairo_t* cr, double w, double h) {
        // The strip above the box that the pointer occupies. The box begins at this height, and
        // the text is centred in what is left below it.
        const double top = 14;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 2);
        // Five points drawn, three left out. The dash pattern is part of the context's state and
        // goes on applying to later strokes until it is changed.
        double dash[] = {5, 3};
        cairo_set_dash(cr, dash, 2, 0);
        roundedRect(cr, 2, top, w - 4, h - top - 2, 10);
        cairo_stroke(cr);
        // A dash count of zero switches back to solid lines; without it the pointer would be
        // dashed too.
        cairo_set_dash(cr, nullptr, 0, 0);
        // For a width of 200 and a share of 0.85 the tip is at x = 170, and the pointer's feet
        // stand at 162 and 178 on the box's top edge.
        double px = w * pointerX;
        cairo_move_to(cr, px - 8, top);
        cairo_line_to(cr, px, 1);
        cairo_line_to(cr, px + 8, top);
        cairo_stroke(cr);
        // At 200 by 80 the text is centred at 14 + 66 / 2 = 47, halfway down the box, and wraps in
        // a width of 180, which keeps 10 points free on each side.
        centredText(cr, text, 10, top + (h - top) / 2, w - 20, 15, hex(0xFFFFFF), true);
    };
}

// A round social-kit button: a coloured disc with two overlapping speech bubbles (WeChat) or a small
// round figure (QQ).
void weChatButton(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x2DC100));
    cairo_arc(cr, w / 2, h / 2, w / 2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_save(cr);
    cairo_translate(cr, w * 0.42, h * 0.44);
    cairo_scale(cr, w * 0.22, h * 0.17);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    // The order of painting makes the gap between the two bubbles. A green oval is laid over the
    // first white one, and a smaller white oval over that. At a width of 44 the green one is 0.2 *
    // 1.15 * 44 = 10.12 wide from its centre and the white one 7.92, so a green edge of about 2
    // points remains.
    setColor(cr, hex(0x2DC100));
    cairo_save(cr);
    cairo_translate(cr, w * 0.6, h * 0.58);
    cairo_scale(cr, w * 0.2, h * 0.15);
    cairo_arc(cr, 0, 0, 1.15, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_save(cr);
    cairo_translate(cr, w * 0.6, h * 0.58);
    cairo_scale(cr, w * 0.18, h * 0.14);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
}

void qqButton(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x12B7F5));
    cairo_arc(cr, w / 2, h / 2, w / 2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_save(cr);
    // The figure is a circle stretched upright, with radii of 0.17 of the width and 0.24 of the
    // height, and it is filled after the scale has been undone.
    cairo_translate(cr, w / 2, h * 0.48);
    cairo_scale(cr, w * 0.17, h * 0.24);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    setColor(cr, hex(0xFFCC00));
    // The yellow band is painted last because it crosses the white figure.
    cairo_rectangle(cr, w * 0.34, h * 0.56, w * 0.32, h * 0.06);
    cairo_fill(cr);
}

// The product's mark: an open book under a speech bubble, with the name under it.
std::function<void(cairo_t*, double, double)> productLogo(Rgb colour) {
    return [colour](cairo_t* cr, double w, double h) {
        setColor(cr, colour);
        // Every length below is a share of the shorter side, measured from the centre. The mark
        // therefore keeps its proportions at any size, the line width included: at 120 by 120 the
        // line is 6 points wide, at 60 by 60 it is 3.
        double s = std::min(w, h);
        double cx = w / 2, cy = h / 2;
        cairo_set_line_width(cr, s * 0.05);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The outline starts at the foot of the spine, goes round the left page to the top of the
        // spine, and returns round the right page. The right side repeats the left with the sign
        // of the x offsets turned, so a change to one page needs the same change to the other.
        cairo_move_to(cr, cx, cy + s * 0.28);
        cairo_curve_to(cr, cx - s * 0.14, cy + s * 0.18, cx - s * 0.3, cy + s * 0.18, cx - s * 0.4, cy + s * 0.24);
        cairo_line_to(cr, cx - s * 0.4, cy - s * 0.08);
        cairo_curve_to(cr, cx - s * 0.3, cy - s * 0.14, cx - s * 0.14, cy - s * 0.14, cx, cy - s * 0.04);
        cairo_curve_to(cr, cx + s * 0.14, cy - s * 0.14, cx + s * 0.3, cy - s * 0.14, cx + s * 0.4, cy - s * 0.08);
        cairo_line_to(cr, cx + s * 0.4, cy + s * 0.24);
        cairo_curve_to(cr, cx + s * 0.3, cy + s * 0.18, cx + s * 0.14, cy + s * 0.18, cx, cy + s * 0.28);
        cairo_close_path(cr);
        // The spine is a separate line between the two points where the pages meet, stroked
        // together with the outline.
        cairo_move_to(cr, cx, cy - s * 0.04);
        cairo_line_to(cr, cx, cy + s * 0.28);
        cairo_stroke(cr);
        roundedRect(cr, cx - s * 0.16, cy - s * 0.44, s * 0.32, s * 0.22, s * 0.06);
        cairo_fill(cr);
        // The bubble's body ends 0.44 - 0.22 = 0.22 of the size above the centre. The pointer
        // starts at 0.23, slightly inside it, so the two white fills join without a gap.
        cairo_move_to(cr, cx - s * 0.06, cy - s * 0.23);
        cairo_line_to(cr, cx - s * 0.1, cy - s * 0.15);
        cairo_line_to(cr, cx + s * 0.02, cy - s * 0.23);
        cairo_fill(cr);
    };
}

// A slogan picture: one or two lines of white text.
std::function<void(cairo_t*, double, double)> sloganPicture(std::string text, double size) {
    return [text, size](cairo_t* cr, double w, double h) {
        // The last argument asks for balanced lines, so a sentence that has to wrap is split into
        // lines of similar length. The text is centred on the middle of the height, however many
        // lines it takes.
        centredText(cr, text, 0, h / 2, w, size, hex(0xFFFFFF), true, true);
    };
}

// Full-screen backgrounds: a soft vertical gradient with a few round shapes.
struct Background {
    // The file name only, with its ending; drawBackground() puts the folder in front of it.
    std::string file;
    // The gradient runs from top to bottom, and accent is the colour of the translucent circles
    // over it.
    Rgb top, bottom, accent;
};

// Writes the surface with libjpeg and returns false if the file cannot be opened or closed
// properly. The surface must hold 32-bit pixels with red, green and blue in the lower 24 bits, as
// drawBackground() creates it, and must have been flushed. It stays the caller's to destroy.
bool writeJpeg(cairo_surface_t* surface, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    // The length of a row in bytes comes from cairo, which may pad rows; working it out from the
    // width would be an assumption.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before the compressor is created, because creating it
    // can already report an error. The standard handler prints a message and ends the program on a
    // fatal error, so such errors do not come back as false.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space and overwrite the other settings, so this call
    // comes after the colour space is given and before the quality is set.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row of packed RGB, three bytes a pixel, used again for each line. It is needed because
    // cairo's pixels take four bytes and libjpeg is told to expect three.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    // libjpeg advances next_scanline itself as rows are written, so the loop has no counter of its
    // own.
    while (info.next_scanline < info.image_height) {
        const auto* pixel = reinterpret_cast<const uint32_t*>(data + info.next_scanline * stride);
        for (int x = 0; x < width; ++x) {
            // The pixel is read as one 32-bit number, so the shifts give the right channel on
            // machines of either byte order. A pixel with the colour 0xFF8A3D becomes the bytes
            // FF, 8A, 3D.
            row[x * 3] = (pixel[x] >> 16) & 0xFF;
            row[x * 3 + 1] = (pixel[x] >> 8) & 0xFF;
            row[x * 3 + 2] = pixel[x] & 0xFF;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing writes the data still held back and the end of the image, so it must come before
    // the compressor is destroyed and the file closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing writes out what the stream still buffers, so a full disk may show up only here. That
    // is why its result is the function's result.
    return std::fclose(out) == 0;
}

// Draws one full-screen picture and writes it into the folder. The size is fixed at 375 by 667
// points, which makes 750 by 1334 pixels. A failed write is reported here and returned as false,
// so main() only has to count it.
bool drawBackground(const Background& background, const std::string& folder) {
    const double w = 375, h = 667;
    // A format without alpha, because JPEG cannot store any. Its pixels have the 32-bit layout
    // that writeJpeg() reads.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w * kScale), static_cast<int>(h * kScale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(gradient, 0, background.top.r, background.top.g, background.top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, background.bottom.r, background.bottom.g, background.bottom.b);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    // The context holds its own reference to the gradient once it is set as source, so this one
    // can be given up.
    cairo_pattern_destroy(gradient);
    // Centre x, centre y and radius, in points. Some circles cross the edge on purpose of the
    // layout: the second one reaches to 330 + 110 = 440 on a width of 375 and is cut off by the
    // surface.
    const double circles[][3] = {{40, 90, 70}, {330, 200, 110}, {70, 520, 90}, {320, 610, 60}};
    for (const auto& c : circles) {
        // The source must be set again here, since the gradient is still the current one when the
        // loop starts. At 18% opacity the gradient shows through each circle.
        setColor(cr, background.accent, 0.18);
        cairo_arc(cr, c[0], c[1], c[2], 0, 2 * kPi);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Cairo may hold drawing back; the flush makes sure all of it is in the pixel memory before
    // writeJpeg() reads that memory directly.
    cairo_surface_flush(surface);
    bool ok = writeJpeg(surface, folder + "/" + background.file);
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", background.file.c_str());
    return ok;
}

// The pictures main() writes into the resource folder. After the file name come the top colour,
// the bottom colour and the accent, in that order.
std::vector<Background> backgrounds() {
    return {
        {"guide_background.jpg", hex(0xFF8A3D), hex(0xFF5A1F), hex(0xFFFFFF)},
        {"guide_background_kids.jpg", hex(0x59C7F2), hex(0x7BD88F), hex(0xFFF2A8)},
        {"live_background.jpg", hex(0x3A4256), hex(0x151923), hex(0x8A93A8)},
        {"phone_background.jpg", hex(0x34476B), hex(0x121826), hex(0x6F8FC7)},
    };
}

// The recording level: `level` of ten bars lit, growing wider from the bottom up.
std::function<void(cairo_t*, double, double)> recordingVolume(int level) {
    return [level](cairo_t* cr, double w, double h) {
        // The height is divided into ten equal slots, one for each bar. In the 24 by 60 icon a
        // slot is 6 points high.
        const double gap = h / 10;
        for (int i = 0; i < 10; ++i) {
            // Bar 0 is the lowest. The extra 0.2 of a slot, with a bar height of 0.6, centres the
            // bar in its slot: at a height of 60 bar 0 begins at 55.2 and is 3.6 high, and bar 9
            // begins at 1.2.
            const double y = h - (i + 1) * gap + gap * 0.2;
            // The width grows from 0.3 of the icon's width for the lowest bar to 0.93 for the top
            // one, or from 7.2 to 22.32 points at a width of 24.
            const double width = w * (0.3 + 0.07 * i);
            // Bars at or above the level stay visible at a quarter of the opacity. Level 4 lights
            // bars 0 to 3, and level 10 all of them.
            setColor(cr, hex(0xFFFFFF), i < level ? 1 : 0.25);
            roundedRect(cr, 0, y, width, gap * 0.6, gap * 0.3);
            cairo_fill(cr);
        }
    };
}

// A microphone on its stand, in white.
void recordingMicrophone(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xFFFFFF));
    // The corner radius is half the width of the body, so both ends come out fully round.
    roundedRect(cr, w * 0.3, h * 0.05, w * 0.4, h * 0.55, w * 0.2);
    cairo_fill(cr);
    cairo_set_line_width(cr, w * 0.06);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // With y growing downwards, the arc from 0 to kPi is the lower half of a circle: the holder
    // curving under the body.
    cairo_arc(cr, w * 0.5, h * 0.38, w * 0.32, 0, kPi);
    cairo_stroke(cr);
    cairo_move_to(cr, w * 0.5, h * 0.7);
    cairo_line_to(cr, w * 0.5, h * 0.88);
    cairo_move_to(cr, w * 0.3, h * 0.92);
    cairo_line_to(cr, w * 0.7, h * 0.92);
    cairo_stroke(cr);
}

// A white arrow turning back, for releasing to cancel.
void recordingCancel(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xFFFFFF));
    cairo_set_line_width(cr, w * 0.08);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The arc runs clockwise from about -171 degrees, just above the left side, over the top and
    // the right to 108 degrees below. Its open part is at the lower left.
    cairo_arc(cr, w * 0.5, h * 0.55, w * 0.3, -kPi * 0.95, kPi * 0.6);
    cairo_stroke(cr);
    // The arrow head is a bent line whose corner lies close to the arc's starting point on the
    // left, so the arrow points down there and the movement reads as turning back.
    cairo_move_to(cr, w * 0.08, h * 0.38);
    cairo_line_to(cr, w * 0.2, h * 0.58);
    cairo_line_to(cr, w * 0.38, h * 0.44);
    cairo_stroke(cr);
}

// The red band behind the release-to-cancel text.
void recordingTextBackground(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xD9413A));
    // The band fills the image to its edges and has fixed 3-point corners, so its ends keep their
    // shape if the middle is stretched.
    roundedRect(cr, 0, 0, w, h, 3);
    cairo_fill(cr);
}

// The play and stop buttons of play bars: a green ring with a triangle or a square.
std::function<void(cairo_t*, double, double)> playbackButton(bool stop, Rgb colour) {
    return [stop, colour](cairo_t* cr, double w, double h) {
        // The two points kept free at the edge hold the outer half of the line. The symbol inside
        // is measured from this radius, so ring and symbol grow together: at 30 by 30 the radius
        // is 13 and the stop square's side 10.4.
        const double r = std::min(w, h) / 2 - 2;
        setColor(cr, colour);
        cairo_set_line_width(cr, 1.5);
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
        cairo_stroke(cr);
        if (stop) {
            const double side = r * 0.8;
            cairo_rectangle(cr, (w - side) / 2, (h - side) / 2, side, side);
        } else {
            // The triangle reaches 0.35 of the radius to the left and 0.55 to the right, which
            // puts its centre of mass almost on the ring's centre. For a radius of 13 it spans x =
            // 10.45 to 22.15.
            cairo_move_to(cr, w / 2 - r * 0.35, h / 2 - r * 0.5);
            cairo_line_to(cr, w / 2 + r * 0.55, h / 2);
            cairo_line_to(cr, w / 2 - r * 0.35, h / 2 + r * 0.5);
            cairo_close_path(cr);
        }
        // One fill serves both branches, since each of them leaves a closed shape in the path.
        cairo_fill(cr);
    };
}

// Three quarters of a green ring, turned while a clip loads.
void loadingRing(cairo_t* cr, double w, double h) {
    setColor(cr, kGreen);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The arc goes clockwise from the right through the bottom and the left to the top, so the
    // missing quarter is the upper right one. It is centred in the image, so the ring does not
    // wobble when it is rotated about the middle.
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 2, 0, 1.5 * kPi);
    cairo_stroke(cr);
}

// The voice bubble: a rounded outline, filled when pressed.
std::function<void(cairo_t*, double, double)> soundBubble(bool pressed) {
    return [pressed](cairo_t* cr, double w, double h) {
        // The path is built once, filled and then stroked. Setting another colour in between does
        // not touch it. The inset of one point keeps the line clear of the image's edge.
        roundedRect(cr, 1, 1, w - 2, h - 2, 8);
        setColor(cr, pressed ? hex(0xDFF5DF) : hex(0xFFFFFF));
        cairo_fill_preserve(cr);
        setColor(cr, kGreen);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
}

// A sound wave of one to three arcs opening to the left, from a dot at the right.
std::function<void(cairo_t*, double, double)> soundWave(int arcs) {
    return [arcs](cairo_t* cr, double w, double h) {
        setColor(cr, kGreen);
        // The dot is the common centre of the arcs. It lies to the right of the middle so that the
        // largest arc has room on the left.
        cairo_arc(cr, w * 0.7, h / 2, 1.6, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.6);
        for (int i = 1; i <= arcs; ++i) {
            // Each arc starts a sub-path of its own; otherwise cairo would draw a line from the
            // end of one arc to the start of the next.
            cairo_new_sub_path(cr);
            // The arcs span 135 to 225 degrees, which faces left. Their radii are 5.2, 8.4 and
            // 11.6; at a width of 20 the third one reaches x = 14 - 11.6 = 2.4, still inside the
            // image with half its line width.
            cairo_arc(cr, w * 0.7, h / 2, 2 + i * 3.2, kPi * 0.75, kPi * 1.25);
        }
        cairo_stroke(cr);
    };
}

// One frame of the playing equaliser: four green bars rising and falling out of step.
std::function<void(cairo_t*, double, double)> equaliserFrame(int frame) {
    return [frame](cairo_t* cr, double w, double h) {
        setColor(cr, kGreen);
        // The width is divided into seven bar widths. Bars start at 0.5, 2.2, 3.9 and 5.6 of these
        // units, so the last ends at 6.6 and the gaps are 0.7 of a bar.
        const double barWidth = w / 7;
        for (int bar = 0; bar < 4; ++bar) {
            // One full cycle takes 30 frames, the same number as the loop in icons() produces, and
            // each bar starts 0.29 of a cycle after the one before. The two numbers of frames have
            // to stay equal, or the animation jumps when it starts over.
            const double phase = 2 * kPi * (frame / 30.0 + bar * 0.29);
            // The sine is brought from -1..1 to 0..1 and then to 0.3..1, so a bar never
            // disappears. Odd bars run at double speed; as that is a whole number of cycles in 30
            // frames, the loop still closes. Bar 0 in frame 0 has a sine of 0 and a level of 0.65.
            const double level = 0.3 + 0.7 * (0.5 + 0.5 * std::sin(phase * (1 + bar % 2)));
            const double barHeight = h * level;
            // The rectangle begins at h - barHeight, so the bars stand on the bottom edge and grow
            // upwards.
            cairo_rectangle(cr, barWidth * (0.5 + bar * 1.7), h - barHeight, barWidth, barHeight);
        }
        cairo_fill(cr);
    };
}

// The play mark over a video poster: a white triangle on a dark disc.
std::function<void(cairo_t*, double, double)> posterPlay(double alpha) {
    return [alpha](cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) / 2 - 1;
        // The given opacity applies to the disc alone; the ring and the triangle are drawn in full
        // white, so they stay readable over any picture.
        setColor(cr, hex(0x000000), alpha);
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
        cairo_fill_preserve(cr);
        setColor(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // As in playbackButton(), the triangle extends further to the right than to the left, so
        // that it looks centred in the ring.
        cairo_move_to(cr, w / 2 - r * 0.3, h / 2 - r * 0.45);
        cairo_line_to(cr, w / 2 + r * 0.5, h / 2);
        cairo_line_to(cr, w / 2 - r * 0.3, h / 2 + r * 0.45);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
}

// The slider's thumb: a white dot with a green rim in the middle of its square.
void sliderThumb(cairo_t* cr, double w, double h) {
    // The radius is fixed and does not follow the size. With the 2-point rim the dot measures 16
    // points across in its 30-point square, and the rest stays transparent.
    cairo_arc(cr, w / 2, h / 2, 7, 0, 2 * kPi);
    setColor(cr, hex(0xFFFFFF));
    cairo_fill_preserve(cr);
    setColor(cr, kGreen);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// Half of a tag chip: top and bottom edges, with the rounded outer end or the thin divider between chips.
std::function<void(cairo_t*, double, double)> labelChipHalf(bool left, bool outerEnd) {
    return [left, outerEnd](cairo_t* cr, double w, double h) {
        // The free space above and below the chip's lines. The same value is used by all four
        // pieces, so their edges meet when pieces are placed side by side.
        const double inset = 3.5;
        // Half the distance between the two lines, so the outer end is a true half circle. At a
        // height of 35 the radius is 14.
        const double r = h / 2 - inset;
        setColor(cr, hex(0xDDDDDD));
        cairo_set_line_width(cr, 1);
        // An end piece is one open line: in along the top edge, round the outer end and back along
        // the bottom edge. It is not closed, since a line down the inner side would show where the
        // next piece joins.
        if (outerEnd) {
            const double cx = left ? inset + r : w - inset - r;
            cairo_new_path(cr);
            if (left) {
                cairo_move_to(cr, w, inset);
                cairo_line_to(cr, cx, inset);
                // Both ends go from the top to the bottom of the circle. The left one has to run
                // against the clock to pass through the left side; cairo_arc() would take the way
                // through the right.
                cairo_arc_negative(cr, cx, h / 2, r, -kPi / 2, kPi / 2);
                cairo_line_to(cr, w, h - inset);
            } else {
                cairo_move_to(cr, 0, inset);
                cairo_line_to(cr, cx, inset);
                cairo_arc(cr, cx, h / 2, r, -kPi / 2, kPi / 2);
                cairo_line_to(cr, 0, h - inset);
            }
            cairo_stroke(cr);
            return;
        }
        // A middle piece has just the two straight lines, running over the full width to both
        // neighbours.
        cairo_move_to(cr, 0, inset);
        cairo_line_to(cr, w, inset);
        cairo_move_to(cr, 0, h - inset);
        cairo_line_to(cr, w, h - inset);
        cairo_stroke(cr);
        // The left piece alone draws the divider, so the border between two chips gets one line
        // and not two. At a height of 35 it runs from y = 9.5 to 25.5, clear of both edges, and x
        // = 0.5 keeps its whole width inside the image.
        if (left) {
            cairo_move_to(cr, 0.5, inset + 6);
            cairo_line_to(cr, 0.5, h - inset - 6);
            cairo_stroke(cr);
        }
    };
}

// A small filled triangle pointing down or up.
std::function<void(cairo_t*, double, double)> smallArrow(Rgb colour, bool up) {
    return [colour, up](cairo_t* cr, double w, double h) {
        setColor(cr, colour);
        // The names mean positions in the image. For a downward arrow the flat side is on top and
        // the tip at the bottom; for an upward one the two swap. At a height of 10 they lie at 3
        // and 7.
        const double top = h * 0.3;
        const double bottom = h * 0.7;
        cairo_move_to(cr, w * 0.15, up ? bottom : top);
        cairo_line_to(cr, w * 0.85, up ? bottom : top);
        cairo_line_to(cr, w * 0.5, up ? top : bottom);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
}

// An even fill without edges or corners, so the small image can be stretched to any size without
// any visible change.
std::function<void(cairo_t*, double, double)> solidColour(Rgb colour) {
    return [colour](cairo_t* cr, double w, double h) {
        setColor(cr, colour);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
    };
}

// The signed-teacher flag beside a nickname: an orange ribbon badge with a tick.
void signedTeacherFlag(cairo_t* cr, double w, double h) {
    setColor(cr, kOrange);
    // The corner radius and the tick's line width are shares of the width. At 14 points they come
    // to 3.5 and 1.68.
    roundedRect(cr, 0, 0, w, h, w * 0.25);
    cairo_fill(cr);
    setColor(cr, hex(0xFFFFFF));
    cairo_set_line_width(cr, w * 0.12);
    cairo_move_to(cr, w * 0.25, h * 0.52);
    cairo_line_to(cr, w * 0.43, h * 0.7);
    cairo_line_to(cr, w * 0.75, h * 0.32);
    cairo_stroke(cr);
}

// The photo grid's selection mark: an open white ring on a dark veil, or a green disc with a white tick.
std::function<void(cairo_t*, double, double)> photoSelectMark(bool selected) {
    return [selected](cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) / 2 - 1;
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
        // Selected, the disc is solid green; otherwise it is black at a quarter of the opacity,
        // which keeps the white ring visible on a bright photo. The path is kept for the ring.
        setColor(cr, selected ? kGreen : hex(0x000000), selected ? 1 : 0.25);
        cairo_fill_preserve(cr);
        setColor(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // An open ring has no tick, so the drawing ends here.
        if (!selected)
            return;
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, w * 0.28, h * 0.52);
        cairo_line_to(cr, w * 0.44, h * 0.68);
        cairo_line_to(cr, w * 0.72, h * 0.34);
        cairo_stroke(cr);
    };
}

// The photo browser's tick box: a grey square, or a green one with a white tick.
std::function<void(cairo_t*, double, double)> tickBox(bool selected) {
    return [selected](cairo_t* cr, double w, double h) {
        // The box goes into the path before the state is looked at, and the two branches use it
        // differently: the selected one fills it, the other leaves it to be stroked.
        roundedRect(cr, 1, 1, w - 2, h - 2, 3);
        if (selected) {
            setColor(cr, kGreen);
            cairo_fill(cr);
            setColor(cr, hex(0xFFFFFF));
            cairo_set_line_width(cr, 2);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            // The fill has emptied the path, so it holds nothing but the tick when the stroke
            // after the branches is reached.
            cairo_move_to(cr, w * 0.25, h * 0.5);
            cairo_line_to(cr, w * 0.43, h * 0.7);
            cairo_line_to(cr, w * 0.76, h * 0.3);
        } else {
            setColor(cr, hex(0xB2B2B2));
            cairo_set_line_width(cr, 1.5);
        }
        // A shared last step. It paints the white tick if the box is selected and the grey outline
        // if it is not.
        cairo_stroke(cr);
    };
}

// The grid's first cell: a grey square with a camera, or with a plus.
std::function<void(cairo_t*, double, double)> gridActionCell(bool camera) {
    return [camera](cairo_t* cr, double w, double h) {
        setColor(cr, hex(0xEEEEEE));
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        setColor(cr, hex(0x999999));
        cairo_set_line_width(cr, 2.5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (camera) {
            roundedRect(cr, w * 0.26, h * 0.36, w * 0.48, h * 0.32, 3);
            cairo_stroke(cr);
            // The raised part ends at 0.3 + 0.06 = 0.36 of the height, which is the top edge of
            // the camera's body, so it sits directly on it.
            cairo_rectangle(cr, w * 0.42, h * 0.3, w * 0.16, h * 0.06);
            cairo_fill(cr);
            cairo_arc(cr, w / 2, h * 0.52, w * 0.09, 0, 2 * kPi);
            cairo_stroke(cr);
        } else {
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            // The arms have the same share of height and width, from 0.32 to 0.68, so the plus is
            // even in a square cell.
            cairo_move_to(cr, w / 2, h * 0.32);
            cairo_line_to(cr, w / 2, h * 0.68);
            cairo_move_to(cr, w * 0.32, h / 2);
            cairo_line_to(cr, w * 0.68, h / 2);
            cairo_stroke(cr);
        }
    };
}

// Rays and sparkles around the place of a badge: the decoration of the badge pop-up.
std::function<void(cairo_t*, double, double)> badgeEffect(Rgb ray, Rgb glow) {
    return [ray, glow](cairo_t* cr, double w, double h) {
        const double cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
        // A radial gradient from an inner circle of 0.2 of the radius to the rim. The glow is at
        // 55% up to the inner circle and fades to nothing at the rim, so no hard edge shows.
        cairo_pattern_t* halo = cairo_pattern_create_radial(cx, cy, r * 0.2, cx, cy, r);
        cairo_pattern_add_color_stop_rgba(halo, 0, glow.r, glow.g, glow.b, 0.55);
        cairo_pattern_add_color_stop_rgba(halo, 1, glow.r, glow.g, glow.b, 0);
        cairo_set_source(cr, halo);
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        cairo_fill(cr);
        // The context still refers to the gradient as its source; this only gives up the
        // function's own reference.
        cairo_pattern_destroy(halo);
        const int rays = 12;
        for (int i = 0; i < rays; ++i) {
            const double a = 2 * kPi * i / rays;
            // Half the angle of a ray: 180 / 12 / 2.5 = 6 degrees. Rays are 12 degrees wide and
            // start every 30, which leaves 18 degrees between them.
            const double half = kPi / rays / 2.5;
            // Each ray is a triangle with its point at 0.35 of the radius, leaving the middle
            // free, and its broad end at 0.95.
            cairo_move_to(cr, cx + r * 0.35 * std::cos(a), cy + r * 0.35 * std::sin(a));
            cairo_line_to(cr, cx + r * 0.95 * std::cos(a - half), cy + r * 0.95 * std::sin(a - half));
            cairo_line_to(cr, cx + r * 0.95 * std::cos(a + half), cy + r * 0.95 * std::sin(a + half));
            cairo_close_path(cr);
        }
        // All the rays are in one path and painted by one fill.
        setColor(cr, ray, 0.45);
        cairo_fill(cr);
        // The first two numbers are shares of the width and height; the third is the size in
        // points and does not grow with the icon.
        const double sparkles[][3] = {{0.18, 0.22, 5}, {0.84, 0.2, 4}, {0.88, 0.78, 5}, {0.14, 0.8, 4}};
        setColor(cr, ray, 0.9);
        for (const auto& s : sparkles) {
            const double x = w * s[0], y = h * s[1], d = s[2];
            // Eight corners go round the centre, alternating between the full distance d along an
            // axis and 0.3 * d on both axes between them. This gives a four-pointed star with a
            // narrow waist; for d = 5 the inner corners are 1.5 points off the centre in x and y.
            cairo_move_to(cr, x, y - d);
            cairo_line_to(cr, x + d * 0.3, y - d * 0.3);
            cairo_line_to(cr, x + d, y);
            cairo_line_to(cr, x + d * 0.3, y + d * 0.3);
            cairo_line_to(cr, x, y + d);
            cairo_line_to(cr, x - d * 0.3, y + d * 0.3);
            cairo_line_to(cr, x - d, y);
            cairo_line_to(cr, x - d * 0.3, y - d * 0.3);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    };
}

// A tag's background: a light rounded chip with a thin edge, stretched to the tag's width.
std::function<void(cairo_t*, double, double)> tagChip(Rgb fill, Rgb edge) {
    return [fill, edge](cairo_t* cr, double w, double h) {
        // The half-point inset keeps the 1-point edge inside the image, and the corners have a
        // fixed radius of 4, so the piece between them can be stretched.
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        setColor(cr, fill);
        cairo_fill_preserve(cr);
        setColor(cr, edge);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
}

// The chat button of the teacher page: a green speech bubble with three dots.
void chatBubble(cairo_t* cr, double w, double h) {
    setColor(cr, kGreen);
    cairo_arc(cr, w / 2, h / 2, w / 2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    roundedRect(cr, w * 0.24, h * 0.28, w * 0.52, h * 0.36, h * 0.1);
    cairo_fill(cr);
    // The pointer starts at 0.62 of the height, inside the bubble that ends at 0.28 + 0.36 = 0.64,
    // so the two white shapes run into each other.
    cairo_move_to(cr, w * 0.36, h * 0.62);
    cairo_line_to(cr, w * 0.32, h * 0.76);
    cairo_line_to(cr, w * 0.48, h * 0.62);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The dots have the colour of the disc behind the bubble, so they look like holes in it. They
    // must be painted after the bubble.
    setColor(cr, kGreen);
    for (double x : {0.38, 0.5, 0.62}) {
        cairo_arc(cr, w * x, h * 0.46, w * 0.04, 0, 2 * kPi);
        cairo_fill(cr);
    }
}

// The delete mark on a tag's corner: a grey disc with a white cross.
void deleteBadge(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x929292));
    // The disc touches the edges of the image. The cross ends at 0.32 and 0.68, so its round line
    // ends stay well inside it.
    cairo_arc(cr, w / 2, h / 2, w / 2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w * 0.32, h * 0.32);
    cairo_line_to(cr, w * 0.68, h * 0.68);
    cairo_move_to(cr, w * 0.68, h * 0.32);
    cairo_line_to(cr, w * 0.32, h * 0.68);
    cairo_stroke(cr);
}

// The banner behind the teacher page's and the teacher home's headers: a deep green at the top, where the clear
// bar's white title and buttons sit, fading into a soft wash below, where the header's own dark figures are.
// Both screens stretch it to their header, so the deep part is what lies under a 64-point bar on either.
void profileBanner(cairo_t* cr, double w, double h) {
    // The colour changes little down to 0.4 of the height, then turns light quickly until 0.64. On
    // the 180-point image that is a dark zone down to 72 points and a light one from about 115.
    cairo_pattern_t* wash = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(wash, 0, 0.10, 0.50, 0.25);
    cairo_pattern_add_color_stop_rgb(wash, 0.40, 0.16, 0.58, 0.31);
    cairo_pattern_add_color_stop_rgb(wash, 0.64, 0.78, 0.93, 0.81);
    cairo_pattern_add_color_stop_rgb(wash, 1, 0.92, 0.98, 0.90);
    cairo_set_source(cr, wash);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(wash);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
    // The radius is a share of the height alone, so the shape is a true circle in this image:
    // centre (45, 36) and radius 54 at 375 by 180. The large circle at the lower right follows the
    // same rule with a radius of 63.
    cairo_arc(cr, w * 0.12, h * 0.2, h * 0.3, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_arc(cr, w * 0.88, h * 0.85, h * 0.35, 0, 2 * kPi);
    cairo_fill(cr);
}

// The photo browser's download mark: a white arrow down onto a tray, on a dark disc.
void downloadMark(cairo_t* cr, double w, double h) {
    const double r = std::min(w, h) / 2 - 1;
    setColor(cr, hex(0x000000), 0.45);
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, hex(0xFFFFFF));
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Shaft, arrow head and tray are three sub-paths of one stroke. The head's corner lies 0.01 of
    // the height below the end of the shaft, so the point of the arrow comes from the joined
    // lines.
    cairo_move_to(cr, w / 2, h * 0.26);
    cairo_line_to(cr, w / 2, h * 0.6);
    cairo_move_to(cr, w * 0.36, h * 0.47);
    cairo_line_to(cr, w / 2, h * 0.61);
    cairo_line_to(cr, w * 0.64, h * 0.47);
    cairo_move_to(cr, w * 0.3, h * 0.66);
    cairo_line_to(cr, w * 0.3, h * 0.74);
    cairo_line_to(cr, w * 0.7, h * 0.74);
    cairo_line_to(cr, w * 0.7, h * 0.66);
    cairo_stroke(cr);
}

// A picture that would not load: a grey frame with its landscape torn by a crack, shown on the black of the
// picture browser.
void loadPictureFailed(cairo_t* cr, double w, double h) {
    const Rgb grey = hex(0x8C8C8C);
    setColor(cr, grey);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    roundedRect(cr, w * 0.12, h * 0.2, w * 0.76, h * 0.6, 5);
    cairo_stroke(cr);
    // Sun and hills, left of the crack.
    cairo_arc(cr, w * 0.32, h * 0.36, w * 0.06, 0, 2 * kPi);
    cairo_fill(cr);
    // The landscape ends at 0.54 of the width with a straight side, where the crack passes, so
    // little of it lies to the right of the crack.
    cairo_move_to(cr, w * 0.16, h * 0.72);
    cairo_line_to(cr, w * 0.34, h * 0.5);
    cairo_line_to(cr, w * 0.46, h * 0.62);
    cairo_line_to(cr, w * 0.54, h * 0.54);
    cairo_line_to(cr, w * 0.54, h * 0.76);
    cairo_line_to(cr, w * 0.16, h * 0.76);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The crack: the frame's background cut through from top to bottom.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // With the clear operator a stroke erases what it covers to full transparency, whatever the
    // source colour is. It needs a surface with alpha, which main() provides. The line starts
    // above the frame and ends below it, so it cuts through both edges.
    cairo_set_line_width(cr, 3.5);
    cairo_move_to(cr, w * 0.6, h * 0.14);
    cairo_line_to(cr, w * 0.54, h * 0.38);
    cairo_line_to(cr, w * 0.64, h * 0.52);
    cairo_line_to(cr, w * 0.56, h * 0.86);
    cairo_stroke(cr);
    // The normal operator is put back at once, because anything drawn under the clear one would
    // erase instead of paint.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// An audio post without pictures: a soft square with a microphone and sound waves beside it.
void podcastDefaultImage(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xE9F6E9));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    const double cx = w / 2;
    setColor(cr, kGreen);
    // The corner radius is half the body's width, which makes both ends round.
    roundedRect(cr, cx - w * 0.09, h * 0.24, w * 0.18, h * 0.32, w * 0.09);
    cairo_fill(cr);
    cairo_set_line_width(cr, w * 0.035);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, cx, h * 0.44, w * 0.16, 0, kPi);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, h * 0.6);
    cairo_line_to(cr, cx, h * 0.72);
    cairo_move_to(cr, cx - w * 0.1, h * 0.74);
    cairo_line_to(cr, cx + w * 0.1, h * 0.74);
    cairo_stroke(cr);
    // The waves have the same green as the microphone but are less than half as opaque, so they
    // stay in the background.
    setColor(cr, kGreen, 0.45);
    for (int side : {-1, 1})
        for (double r : {0.26, 0.34}) {
            // Each arc spans 72 degrees and is centred on its side: 144 to 216 degrees on the left
            // and -36 to 36 on the right. Each side gets two arcs, at 0.26 and 0.34 of the width.
            const double start = side < 0 ? kPi * 0.8 : -kPi * 0.2;
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx, h * 0.4, w * r, start, start + kPi * 0.4);
            cairo_stroke(cr);
        }
}

// The bar's "more" button: three dots across.
void moreDots(cairo_t* cr, double w, double h) {
    setColor(cr, kDark);
    for (double x : {0.25, 0.5, 0.75}) {
        // At 22 by 22 the dots have their centres at 5.5, 11 and 16.5 and a radius of 1.76, so
        // there is a clear space between them.
        cairo_arc(cr, w * x, h * 0.5, w * 0.08, 0, 2 * kPi);
        cairo_fill(cr);
    }
}

// The accept-calls button's backgrounds: a pill, filled or outlined.
std::function<void(cairo_t*, double, double)> callsPill(Rgb fill, Rgb stroke) {
    return [fill, stroke](cairo_t* cr, double w, double h) {
        // The radius is half of the inset height, so the ends are half circles: 19 at a height of
        // 40. The 1.5-point line reaches 0.75 points outwards, less than the inset of 1, and is
        // not cut off.
        roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2);
        setColor(cr, fill);
        cairo_fill_preserve(cr);
        setColor(cr, stroke);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    };
}

// The bar's search button: a magnifying glass.
void searchGlass(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x505050));
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The ring is moved towards the upper left, to 0.43 of each side, which leaves the lower right
    // corner for the handle.
    const double r = std::min(w, h) * 0.3;
    const double cx = w * 0.43, cy = h * 0.43;
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_stroke(cr);
    // 0.72 is just over the cosine of 45 degrees, so the handle starts on the ring at its lower
    // right. At 22 by 22 it runs from about (14.2, 14.2) to (18.7, 18.7).
    cairo_move_to(cr, cx + r * 0.72, cy + r * 0.72);
    cairo_line_to(cr, w * 0.85, h * 0.85);
    cairo_stroke(cr);
}

// Chat bubbles: a rounded body with a small tail near the top, on the left or the right. The rows stretch the
// middle, so the tail and corners keep their size.
void chatBubblePath(cairo_t* cr, double w, double h, bool right, double inset) {
    // Both values are fixed in points, since the corners and the tail have to look the same in a
    // bubble of any size. The path needs a height of at least 28 plus the inset, or the lower
    // corner would begin above the end of the tail at 20.
    const double tail = 6;
    const double r = 8;
    // The side with the tail gives up 6 points of width for it. For a right bubble 40 wide with no
    // inset, the body goes from 0 to 34 and the tail's tip lies at 40.
    const double left = (right ? 0 : tail) + inset;
    const double rightEdge = w - (right ? tail : 0) - inset;
    const double top = inset;
    const double bottom = h - inset;
    // Any leftover path is dropped, because callers fill or stroke right after this and should
    // paint the bubble alone. The function sets no colour and paints nothing.
    cairo_new_path(cr);
    cairo_move_to(cr, left + r, top);
    cairo_line_to(cr, rightEdge - r, top);
    cairo_arc(cr, rightEdge - r, top + r, r, -kPi / 2, 0);
    if (right) {
        // The outline goes clockwise, so it passes the right side downwards: the tail leaves the
        // edge at 12, has its tip at 16 and returns at 20. These heights do not move with the
        // inset.
        cairo_line_to(cr, rightEdge, 12);
        cairo_line_to(cr, w - inset, 16);
        cairo_line_to(cr, rightEdge, 20);
    }
    cairo_line_to(cr, rightEdge, bottom - r);
    cairo_arc(cr, rightEdge - r, bottom - r, r, 0, kPi / 2);
    cairo_line_to(cr, left + r, bottom);
    cairo_arc(cr, left + r, bottom - r, r, kPi / 2, kPi);
    if (!right) {
        // The left side is passed upwards, so the same three heights come in the opposite order,
        // from 20 to 12. In the other order the outline would cross itself.
        cairo_line_to(cr, left, 20);
        cairo_line_to(cr, inset, 16);
        cairo_line_to(cr, left, 12);
    }
    cairo_line_to(cr, left, top + r);
    cairo_arc(cr, left + r, top + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The whole bubble, without an inset, in solid black; the area outside it stays transparent. Its
// outline is the one chatBubbleStroke() follows, so the two images belong together and must keep
// the same size.
std::function<void(cairo_t*, double, double)> chatBubbleMask(bool right) {
    return [right](cairo_t* cr, double w, double h) {
        chatBubblePath(cr, w, h, right, 0);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
    };
}

// Half a point of inset puts the 1-point line on the inner side of the shape chatBubbleMask()
// fills. At 40 points wide, a right bubble has its tail's tip at 39.5, so the line is not lost at
// the image's edge along the straight sides.
std::function<void(cairo_t*, double, double)> chatBubbleStroke(bool right, Rgb colour) {
    return [right, colour](cairo_t* cr, double w, double h) {
        chatBubblePath(cr, w, h, right, 0.5);
        setColor(cr, colour);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
}

// A small coloured pill with a word on it: the flags beside a sender's name.
std::function<void(cairo_t*, double, double)> nameFlag(std::string text, Rgb colour) {
    return [text, colour](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0, 0, w, h, h / 2);
        setColor(cr, colour);
        cairo_fill(cr);
        // The letter size follows the height: 9.1 points at a height of 14. The text may use the
        // full width and wraps if it is wider, which is why entries in icons() with longer words
        // are given wider images.
        centredText(cr, text, 0, h / 2, w, h * 0.65, hex(0xFFFFFF), true);
    };
}

// The sound waves of a voice bubble, opening towards the bubble's far side.
std::function<void(cairo_t*, double, double)> chatSoundWave(int arcs, bool right) {
    return [arcs, right](cairo_t* cr, double w, double h) {
        setColor(cr, right ? hex(0x69AB2F) : hex(0x929292));
        // The centre lies near the side the waves start from, a quarter of the width from the
        // edge, leaving the rest of the image for the arcs.
        const double cx = right ? w * 0.75 : w * 0.25;
        cairo_arc(cr, cx, h / 2, 1.6, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.6);
        for (int i = 1; i <= arcs; ++i) {
            // Keeps the arcs apart, as in soundWave(). The radii are the same there too: 5.2, 8.4
            // and 11.6 for one, two and three arcs.
            cairo_new_sub_path(cr);
            if (right)
                cairo_arc(cr, cx, h / 2, 2 + i * 3.2, kPi * 0.75, kPi * 1.25);
            else
                cairo_arc(cr, cx, h / 2, 2 + i * 3.2, -kPi * 0.25, kPi * 0.25);
        }
        cairo_stroke(cr);
    };
}

// The same geometry as loadingRing(), in grey: the two can be exchanged on the screen without a
// shift, as long as a change to one is also made to the other.
void loadingRingGrey(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x929292));
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 2, 0, 1.5 * kPi);
    cairo_stroke(cr);
}

// A solid orange tag with nearly square corners and its word centred in it. At a height of 18 the
// letters are 10.8 points; the image has to be wide enough for the word, because a longer text
// would wrap to a second line.
std::function<void(cairo_t*, double, double)> checkInLogo(std::string text) {
    return [text](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0, 0, w, h, 3);
        setColor(cr, kOrange);
        cairo_fill(cr);
        centredText(cr, text, 0, h / 2, w, h * 0.6, hex(0xFFFFFF), true);
    };
}

// One tile of the check-in share's wave band.
void checkInWave(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xFFF1E6));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    setColor(cr, hex(0xFFB27A));
    cairo_set_line_width(cr, 1.5);
    // The line begins and ends at half the height, so the end of one tile meets the start of the
    // next.
    cairo_move_to(cr, 0, h / 2);
    cairo_curve_to(cr, w / 4, h * 0.15, w / 4, h * 0.15, w / 2, h / 2);
    // The second half repeats the first upside down. Both curves leave and arrive in the direction
    // of their control points, so the slope at the right edge equals the slope at the left one,
    // and repeated tiles show no kink at the seam.
    cairo_curve_to(cr, w * 3 / 4, h * 0.85, w * 3 / 4, h * 0.85, w, h / 2);
    cairo_stroke(cr);
}

// The disc keeps one point free at the edge. The exclamation mark is real text, centred by
// centredText(), with a size of 14 points at a height of 20.
void chatResend(cairo_t* cr, double w, double h) {
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1, 0, 2 * kPi);
    setColor(cr, hex(0xF44F44));
    cairo_fill(cr);
    centredText(cr, "!", 0, h / 2, w, h * 0.7, hex(0xFFFFFF), true);
}

// A plain disc that reaches the image's edges. In an oblong image the shorter side decides its
// size, so it stays round.
void chatUnreadDot(cairo_t* cr, double w, double h) {
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * kPi);
    setColor(cr, hex(0xF44F44));
    cairo_fill(cr);
}

// The mark of a message added to the notes: a small bookmark.
void chatNoteFlag(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, 1, 0);
    cairo_line_to(cr, w - 1, 0);
    cairo_line_to(cr, w - 1, h);
    // The lower edge goes up to 0.7 of the height in the middle, which cuts the notch. In the 11
    // by 13 icon that point is (5.5, 9.1).
    cairo_line_to(cr, w / 2, h * 0.7);
    cairo_line_to(cr, 1, h);
    cairo_close_path(cr);
    setColor(cr, kOrange);
    cairo_fill(cr);
}

// The fill is 80% opaque, so what lies under it shows faintly. Its 4-point corners leave a middle
// of 12 by 12 points in the 20 by 20 image that can be stretched.
void chatBottomTitleBackground(cairo_t* cr, double w, double h) {
    roundedRect(cr, 0, 0, w, h, 4);
    setColor(cr, hex(0xDCDCDC), 0.8);
    cairo_fill(cr);
}

// The settings gear of the "me" tab's bar: a dark ring with eight teeth.
void settingGear(cairo_t* cr, double w, double h) {
    // The ring's radius. At 22 by 22 it is 6.6; the teeth add 3 points and their round ends 1.25,
    // which makes 10.85 and just fits into the half width of 11.
    const double cx = w / 2, cy = h / 2, r = std::min(w, h) * 0.3;
    setColor(cr, hex(0x333333));
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Eight short lines, 45 degrees apart, lead outwards from the ring. They go into one path and
    // are stroked together, before the ring is drawn over their inner ends.
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        cairo_move_to(cr, cx + std::cos(a) * r, cy + std::sin(a) * r);
        cairo_line_to(cr, cx + std::cos(a) * (r + 3), cy + std::sin(a) * (r + 3));
    }
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_stroke(cr);
    // The hub uses the ring's centre and line width. The stroke before it has emptied the path, so
    // no line connects the two circles.
    cairo_arc(cr, cx, cy, r * 0.4, 0, 2 * kPi);
    cairo_stroke(cr);
}

// Gender marks on a round badge: an arrow for male, a cross for female.
std::function<void(cairo_t*, double, double)> genderMark(bool female) {
    return [female](cairo_t* cr, double w, double h) {
        setColor(cr, female ? hex(0xFF6B9A) : hex(0x4DA6FF));
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * kPi);
        cairo_fill(cr);
        setColor(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 1.3);
        const double r = w * 0.18;
        // The ring is moved to make room for the rest of the sign: up for the female one, whose
        // cross hangs below, and to the lower left for the male one, whose arrow points to the
        // upper right.
        const double cx = female ? w / 2 : w * 0.44, cy = female ? h * 0.4 : h * 0.56;
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        cairo_stroke(cr);
        if (female) {
            // The stem starts at the lowest point of the ring and ends at 0.84 of the height, with
            // the bar crossing it at 0.72.
            cairo_move_to(cr, cx, cy + r);
            cairo_line_to(cr, cx, h * 0.84);
            cairo_move_to(cr, cx - w * 0.12, h * 0.72);
            cairo_line_to(cr, cx + w * 0.12, h * 0.72);
        } else {
            // 0.7 of the radius in both directions is about the ring's 45-degree point, so the
            // shaft starts on the ring. At 16 by 16 it runs from about (9.06, 6.94) to (12.16,
            // 3.84), where the two lines of the head also meet.
            cairo_move_to(cr, cx + r * 0.7, cy - r * 0.7);
            cairo_line_to(cr, w * 0.76, h * 0.24);
            cairo_move_to(cr, w * 0.56, h * 0.24);
            cairo_line_to(cr, w * 0.76, h * 0.24);
            cairo_line_to(cr, w * 0.76, h * 0.44);
        }
        cairo_stroke(cr);
    };
}

// A teacher-home tile icon: a coloured disc with one white character.
std::function<void(cairo_t*, double, double)> homeTileIcon(Rgb colour, std::string glyph) {
    return [colour, glyph](cairo_t* cr, double w, double h) {
        setColor(cr, colour);
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * kPi);
        cairo_fill(cr);
        // The character's size is 0.45 of the height: 18 points in the 40-point tiles and 22.5 in
        // the 50-point ones. One character has ample room; a longer word would be wrapped at the
        // disc's full width.
        centredText(cr, glyph, 0, h / 2, w, h * 0.45, hex(0xFFFFFF), true);
    };
}

// The subject grid's more-entry: a soft grey disc with three white dots.
void subjectsMore(cairo_t* cr, double w, double h) {
    const double r = std::min(w, h) / 2;
    setColor(cr, hex(0xC8CDD4));
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, hex(0xFFFFFF));
    // i runs over -1, 0 and 1, which places the dots evenly about the centre. At 44 by 44 they lie
    // at x = 12.76, 22 and 31.24, with a radius of 2.64.
    for (int i = -1; i <= 1; ++i) {
        cairo_arc(cr, w / 2 + i * r * 0.42, h / 2, r * 0.12, 0, 2 * kPi);
        cairo_fill(cr);
    }
}

// A yellow tag whose right end is a point; stretched between its caps.
void yellowTag(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xFFD84D));
    cairo_move_to(cr, 0, 0);
    // The point takes up the last 8 points whatever the width is. In the 30-point image the
    // straight part ends at x = 22, and the stretchable area has to stay to the left of that.
    cairo_line_to(cr, w - 8, 0);
    cairo_line_to(cr, w, h / 2);
    cairo_line_to(cr, w - 8, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A telephone handset in white.
void phoneHandset(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xFFFFFF));
    // The handset is a single thick arc with round ends. The line is 0.22 of the width, so the
    // shape keeps its look at each size it is used in, also at the half size in
    // voiceAnswerButton().
    cairo_set_line_width(cr, w * 0.22);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The centre lies to the upper right, and the arc covers about 99 to 216 degrees, its lower
    // left part. The drawing starts from the context's origin, so a caller that wants it elsewhere
    // has to move the origin first.
    cairo_arc(cr, w * 0.62, h * 0.38, w * 0.42, kPi * 0.55, kPi * 1.2);
    cairo_stroke(cr);
}

// A video camera: a body and its lens wedge, white.
void cameraShape(cairo_t* cr, double x, double y, double w, double h) {
    // Unlike the icon functions, this one takes a position as well as a size and leaves the colour
    // to the caller, so that cameraIcon() and videoSwitchButton() can share it.
    roundedRect(cr, x, y + h * 0.2, w * 0.68, h * 0.6, h * 0.12);
    cairo_fill(cr);
    // The lens wedge starts at 0.72 of the width while the body ends at 0.68, so a narrow gap
    // separates the two.
    cairo_move_to(cr, x + w * 0.72, y + h * 0.5);
    cairo_line_to(cr, x + w, y + h * 0.25);
    cairo_line_to(cr, x + w, y + h * 0.75);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The camera with a small margin: 0.05 of the width at the sides and 0.1 of the height above and
// below.
void cameraIcon(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xFFFFFF));
    cameraShape(cr, w * 0.05, h * 0.1, w * 0.9, h * 0.8);
}

// The call screen's round video switch: a dim ring with the camera to turn it on, a white disc with the camera
// struck through to turn it off; darker while pressed.
std::function<void(cairo_t*, double, double)> videoSwitchButton(bool turnsOff, bool pressed) {
    return [turnsOff, pressed](cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) / 2;
        // White in every case, with the opacity showing the state: 1 and 0.7 when pressed for
        // switching off, 0.2 and 0.35 when pressed for switching on.
        setColor(cr, hex(0xFFFFFF), turnsOff ? (pressed ? 0.7 : 1) : (pressed ? 0.35 : 0.2));
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
        cairo_fill(cr);
        // The camera must stand out from its disc, so it is dark on the nearly solid one and white
        // on the faint one.
        setColor(cr, turnsOff ? hex(0x333333) : hex(0xFFFFFF));
        cameraShape(cr, w * 0.3, h * 0.3, w * 0.4, h * 0.4);
        // The stroke through the camera has the same dark colour and crosses the camera's box from
        // corner to corner.
        if (turnsOff) {
            cairo_set_line_width(cr, w * 0.04);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_move_to(cr, w * 0.3, h * 0.3);
            cairo_line_to(cr, w * 0.7, h * 0.7);
            cairo_stroke(cr);
        }
    };
}

// Answer by voice: a handset in a white ring.
void voiceAnswerButton(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xFFFFFF));
    cairo_set_line_width(cr, 1.5);
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1, 0, 2 * kPi);
    cairo_stroke(cr);
    // phoneHandset() draws from the origin, so the origin is moved to a quarter of each side and
    // the handset gets half the size: in the 44-point button it is drawn in the box from 11 to 33.
    // The restore also takes back the line width and ends it has set.
    cairo_save(cr);
    cairo_translate(cr, w * 0.25, h * 0.25);
    phoneHandset(cr, w * 0.5, h * 0.5);
    cairo_restore(cr);
}

// The money item: a yuan sign in a white ring.
void moneyMark(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xFFFFFF));
    cairo_set_line_width(cr, 1.6);
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1.5, 0, 2 * kPi);
    cairo_stroke(cr);
    // The sign has a fixed size of 12 points, so it does not follow the image if the entry's size
    // in icons() is changed.
    centredText(cr, "¥", 0, h / 2, w, 12, hex(0xFFFFFF), true);
}

// The course photos item: a framed picture with a hill, white.
void photoMark(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xFFFFFF));
    cairo_set_line_width(cr, 1.6);
    roundedRect(cr, w * 0.1, h * 0.2, w * 0.8, h * 0.6, 2);
    cairo_stroke(cr);
    // The hills are one closed shape with a flat base at 0.72 of the height, filled and not
    // stroked, which keeps them clear of the frame that ends at 0.8.
    cairo_move_to(cr, w * 0.18, h * 0.72);
    cairo_line_to(cr, w * 0.42, h * 0.42);
    cairo_line_to(cr, w * 0.6, h * 0.62);
    cairo_line_to(cr, w * 0.7, h * 0.52);
    cairo_line_to(cr, w * 0.82, h * 0.72);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Switch camera: two arrows chasing round a dim disc.
void switchCameraMark(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x000000), 0.35);
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * kPi);
    cairo_fill(cr);
    setColor(cr, hex(0xFFFFFF));
    cairo_set_line_width(cr, 1.6);
    // The arrows' circle is about half as large as the disc. At 30 by 30 its radius is 7.8 against
    // 15.
    const double r = std::min(w, h) * 0.26;
    for (int half = 0; half < 2; ++half) {
        // The two passes differ by half a turn. Each arc covers 126 degrees, from 27 to 153 and
        // from 207 to 333, which leaves a gap of 54 degrees at the left and at the right.
        const double start = kPi * (half ? 1.15 : 0.15);
        cairo_arc(cr, w / 2, h / 2, r, start, start + kPi * 0.7);
        cairo_stroke(cr);
        const double end = start + kPi * 0.7;
        const double x = w / 2 + r * std::cos(end), y = h / 2 + r * std::sin(end);
        cairo_move_to(cr, x - 3 * std::sin(end) * -1, y);
        cairo_line_to(cr, x, y + 3 * (half ? -1 : 1));
        cairo_line_to(cr, x + 3 * (half ? 1 : -1), y);
        cairo_stroke(cr);
    }
}

std::function<void(cairo_t*, double, double)> pillButton(Rgb colour) {
    return [colour](cairo_t* cr, double w, double h) {
        setColor(cr, colour);
        roundedRect(cr, 0, 0, w, h, h / 2);
        cairo_fill(cr);
    };
}

// A plus sign: the messages tab's "+" menu button.
void plusMark(cairo_t* cr, double w, double h) {
    setColor(cr, kDark);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Both arms go from 0.2 to 0.8 and cross in the middle; the separate starting points keep them
    // from being joined at their ends.
    cairo_move_to(cr, w / 2, h * 0.2);
    cairo_line_to(cr, w / 2, h * 0.8);
    cairo_move_to(cr, w * 0.2, h / 2);
    cairo_line_to(cr, w * 0.8, h / 2);
    cairo_stroke(cr);
}

// A grey bell struck through: the do-not-disturb mark of a conversation row.
void quietBell(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xB0B0B0));
    const double cx = w / 2;
    cairo_move_to(cr, cx - 5, h * 0.7);
    // The curve stays below its control points: they lie at 0.2 of the height, but the dome's top
    // comes to about 0.325, which is 5.5 in the 17-point image. The width is fixed at 10 points
    // round the centre.
    cairo_curve_to(cr, cx - 5, h * 0.2, cx + 5, h * 0.2, cx + 5, h * 0.7);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, cx, h * 0.78, 1.5, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.4);
    // The line starts and ends one point outside the bell on each side, so that it is seen on both
    // sides of it although it has the same grey.
    cairo_move_to(cr, cx - 6, h * 0.2);
    cairo_line_to(cr, cx + 6, h * 0.9);
    cairo_stroke(cr);
}

// A narrow upright flag with one character: the group marks beside a conversation's name.
std::function<void(cairo_t*, double, double)> uprightFlag(std::string text, Rgb colour) {
    return [text, colour](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0, 0, w, h, 2);
        setColor(cr, colour);
        cairo_fill(cr);
        // The letter size is taken from the width here, because the flag is narrower than it is
        // high. At 10 by 17 it is 8 points; a size taken from the height would be too wide for one
        // line.
        centredText(cr, text, 0, h / 2, w, w * 0.8, hex(0xFFFFFF), true);
    };
}

// The chat bar's round buttons: an outlined circle with the voice, keyboard or "more" glyph; darker when pressed.
std::function<void(cairo_t*, double, double)> chatBarButton(char glyph, bool pressed) {
    return [glyph, pressed](cairo_t* cr, double w, double h) {
        // Pressing changes the ink alone. The ring and the symbol share it, and the shapes are the
        // same in both states.
        const Rgb ink = pressed ? hex(0x4A4A4A) : hex(0x7F7F7F);
        const double r = std::min(w, h) / 2 - 1.5;
        setColor(cr, ink);
        cairo_set_line_width(cr, 1.5);
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
        cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        if (glyph == 'v') {
            // A speaker's sound: a dot and two arcs.
            cairo_arc(cr, w * 0.36, h / 2, r * 0.12, 0, 2 * kPi);
            cairo_fill(cr);
            // Two arcs, 45 degrees to either side of the horizontal, open to the right of the dot.
            // For the 35-point button the ring's radius is 16, and the arcs' radii are 0.42 and
            // 0.64 of it: 6.72 and 10.24.
            for (double k : {0.3, 0.52}) {
                cairo_arc(cr, w * 0.36, h / 2, r * k + r * 0.12, -kPi / 4, kPi / 4);
                cairo_stroke(cr);
            }
        } else if (glyph == 'k') {
            // A thinner line than the ring's, since the outline and the keys are small.
            cairo_set_line_width(cr, 1.2);
            roundedRect(cr, w * 0.24, h * 0.32, w * 0.52, h * 0.36, 2);
            cairo_stroke(cr);
            // Two rows of four keys. The columns start at 0.3, 0.41, 0.52 and 0.63 of the width,
            // and the last ends at 0.69, inside the frame that reaches to 0.76. The line under
            // them stands for the long key.
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 4; ++col) {
                    cairo_rectangle(cr, w * (0.3 + col * 0.11), h * (0.38 + row * 0.1), w * 0.06, h * 0.05);
                    cairo_fill(cr);
                }
            cairo_move_to(cr, w * 0.36, h * 0.61);
            cairo_line_to(cr, w * 0.64, h * 0.61);
            cairo_stroke(cr);
        } else {
            // Any character other than 'v' and 'k' ends up here and gets a plus; icons() passes
            // '+'.
            cairo_move_to(cr, w / 2, h * 0.3);
            cairo_line_to(cr, w / 2, h * 0.7);
            cairo_move_to(cr, w * 0.3, h / 2);
            cairo_line_to(cr, w * 0.7, h / 2);
            cairo_stroke(cr);
        }
    };
}

// The chat panel's tiles: a rounded white square with a camera (take a photo), a picture (the album) or a red
// packet.
// The in-call compose bar's picture button: the picture glyph alone, to sit in the bar beside the text.
void composePicture(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x7F7F7F));
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    roundedRect(cr, w * 0.12, h * 0.2, w * 0.76, h * 0.6, 3);
    cairo_stroke(cr);
    // The hills are an open line, stroked like the frame. They stand on no base line of their own,
    // since the frame's lower edge is close under them.
    cairo_move_to(cr, w * 0.16, h * 0.74);
    cairo_line_to(cr, w * 0.38, h * 0.46);
    cairo_line_to(cr, w * 0.53, h * 0.62);
    cairo_line_to(cr, w * 0.65, h * 0.5);
    cairo_line_to(cr, w * 0.84, h * 0.74);
    cairo_stroke(cr);
    cairo_arc(cr, w * 0.68, h * 0.34, w * 0.06, 0, 2 * kPi);
    cairo_fill(cr);
}

// Draws the white tile first and then one of three symbols on it: 'p' gives the picture, 'c' the
// camera, and any other character, such as the 'r' in icons(), the packet.
std::function<void(cairo_t*, double, double)> chatPanelTile(char glyph) {
    return [glyph](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, 10);
        setColor(cr, hex(0xFFFFFF));
        cairo_fill_preserve(cr);
        setColor(cr, hex(0xD9D9D9));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        const Rgb ink = hex(0x7F7F7F);
        // Set again for the symbol, because the tile's border has used a line width of 1.
        cairo_set_line_width(cr, 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (glyph == 'p') {
            setColor(cr, ink);
            roundedRect(cr, w * 0.25, h * 0.3, w * 0.5, h * 0.4, 3);
            cairo_stroke(cr);
            cairo_move_to(cr, w * 0.28, h * 0.66);
            cairo_line_to(cr, w * 0.42, h * 0.48);
            cairo_line_to(cr, w * 0.52, h * 0.58);
            cairo_line_to(cr, w * 0.6, h * 0.5);
            cairo_line_to(cr, w * 0.72, h * 0.66);
            cairo_stroke(cr);
            cairo_arc(cr, w * 0.62, h * 0.39, w * 0.04, 0, 2 * kPi);
            cairo_fill(cr);
        } else if (glyph == 'c') {
            setColor(cr, ink);
            roundedRect(cr, w * 0.24, h * 0.36, w * 0.52, h * 0.34, 4);
            cairo_stroke(cr);
            // The raised part of the camera fills the strip from 0.3 to 0.36 of the height and so
            // touches the top edge of the body.
            cairo_rectangle(cr, w * 0.4, h * 0.3, w * 0.2, h * 0.06);
            cairo_fill(cr);
            cairo_arc(cr, w / 2, h * 0.53, w * 0.09, 0, 2 * kPi);
            cairo_stroke(cr);
        } else {
            // The packet has its own colours, so it does not use the grey ink of the other two
            // symbols.
            roundedRect(cr, w * 0.3, h * 0.24, w * 0.4, h * 0.52, 4);
            setColor(cr, hex(0xE8452C));
            cairo_fill(cr);
            cairo_move_to(cr, w * 0.3, h * 0.4);
            // The flap's curve begins and ends at 0.4 of the height, and with control points at
            // 0.48 its lowest point comes to 0.1 + 0.36 = 0.46. That is where the yellow seal has
            // its centre.
            cairo_curve_to(cr, w * 0.4, h * 0.48, w * 0.6, h * 0.48, w * 0.7, h * 0.4);
            setColor(cr, hex(0xC1361F));
            cairo_stroke(cr);
            cairo_arc(cr, w / 2, h * 0.46, w * 0.06, 0, 2 * kPi);
            // The colour is set after the circle has been added and still applies, since it counts
            // at the moment of the fill. The seal is painted last so that it covers the flap's
            // line.
            setColor(cr, hex(0xFFC940));
            cairo_fill(cr);
        }
    };
}

// Two heads: the group screen's member button.
void groupHeads(cairo_t* cr, double w, double h) {
    setColor(cr, kDark);
    cairo_set_line_width(cr, 1.5);
    // Each pass draws one person, a head and the shoulders under it, placed at this share of the
    // width.
    for (double x : {0.38, 0.66}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, w * x, h * 0.36, w * 0.13, 0, 2 * kPi);
        cairo_stroke(cr);
        cairo_new_sub_path(cr);
        // The shoulders cover 207 to 333 degrees, less than a half circle, so their ends stop
        // before they turn straight down.
        cairo_arc(cr, w * x, h * 0.86, w * 0.24, kPi * 1.15, kPi * 1.85);
        cairo_stroke(cr);
    }
}

// The narrow mark beside a group's name: a coloured tag.
std::function<void(cairo_t*, double, double)> groupFlag(Rgb fill) {
    return [fill](cairo_t* cr, double w, double h) {
        // The tag uses the middle 0.6 of the height. In a 10 by 17 image it runs from y = 3.4 to
        // 13.6, and the space above and below stays transparent.
        roundedRect(cr, 0.5, h * 0.2, w - 1, h * 0.6, 2);
        setColor(cr, fill);
        cairo_fill(cr);
        setColor(cr, hex(0xFFFFFF));
        // Two short bars, which stand for lines of writing, are put into one path and filled
        // together.
        cairo_rectangle(cr, w * 0.3, h * 0.38, w * 0.4, h * 0.06);
        cairo_rectangle(cr, w * 0.3, h * 0.56, w * 0.4, h * 0.06);
        cairo_fill(cr);
    };
}

// The edit mark of a weekday in the slot settings: a plus to add slots, a pen to change them.
std::function<void(cairo_t*, double, double)> scheduleMark(bool pen, Rgb colour) {
    return [pen, colour](cairo_t* cr, double w, double h) {
        setColor(cr, colour);
        cairo_set_line_width(cr, 1.6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The two symbols share the colour and the line settings above but no shapes. The plus
        // with its ring is finished here and returns, so the rest of the function is the pen
        // alone.
        if (!pen) {
            cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1, 0, 2 * kPi);
            cairo_stroke(cr);
            cairo_move_to(cr, w / 2, h * 0.28);
            cairo_line_to(cr, w / 2, h * 0.72);
            cairo_move_to(cr, w * 0.28, h / 2);
            cairo_line_to(cr, w * 0.72, h / 2);
            cairo_stroke(cr);
            return;
        }
        // The outline starts at the pen's tip in the lower left, goes up one long side, across the
        // upper end and down the other. The short line after it crosses the shaft near the top and
        // marks off its end.
        cairo_move_to(cr, w * 0.2, h * 0.8);
        cairo_line_to(cr, w * 0.24, h * 0.62);
        cairo_line_to(cr, w * 0.66, h * 0.2);
        cairo_line_to(cr, w * 0.8, h * 0.34);
        cairo_line_to(cr, w * 0.38, h * 0.76);
        cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, w * 0.56, h * 0.3);
        cairo_line_to(cr, w * 0.7, h * 0.44);
        cairo_stroke(cr);
    };
}

// A booking row's cancel button: the word on a light box with an orange border.
std::function<void(cairo_t*, double, double)> cancelReserveButton(std::string text, bool pressed) {
    return [text, pressed](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        // Pressing changes the fill from white to pale orange; the border and the word stay the
        // same.
        setColor(cr, pressed ? hex(0xFFE9DB) : hex(0xFFFFFF));
        cairo_fill_preserve(cr);
        setColor(cr, kOrange);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // The word is set at a fixed 13 points in normal weight, so both language versions look
        // alike in the 60-point wide button.
        centredText(cr, text, 0, h / 2, w, 13, kOrange);
    };
}

// The course tab's more-tile after the group pictures: the words and an arrow on a pale orange card.
std::function<void(cairo_t*, double, double)> courseGroupsMore(std::string text) {
    return [text](cairo_t* cr, double w, double h) {
        setColor(cr, hex(0xFFF1E6));
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        // The arrow is added to the text itself, so words and arrow are centred as one line
        // whatever the length of the words.
        centredText(cr, text + " ›", 0, h / 2, w, 15, kOrange);
    };
}

// The bar button of the teacher's bookings that opens the slot settings: a calendar page with a plus.
void calendarPlus(cairo_t* cr, double w, double h) {
    setColor(cr, kDark);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    roundedRect(cr, w * 0.14, h * 0.2, w * 0.72, h * 0.66, 2);
    cairo_stroke(cr);
    // The remaining lines are separate sub-paths of one stroke: the line under the page's head,
    // two short rings and the plus. The rings go from 0.12 to 0.26 of the height and so cross the
    // page's top edge at 0.2.
    cairo_move_to(cr, w * 0.14, h * 0.38);
    cairo_line_to(cr, w * 0.86, h * 0.38);
    cairo_move_to(cr, w * 0.34, h * 0.12);
    cairo_line_to(cr, w * 0.34, h * 0.26);
    cairo_move_to(cr, w * 0.66, h * 0.12);
    cairo_line_to(cr, w * 0.66, h * 0.26);
    cairo_move_to(cr, w / 2, h * 0.48);
    cairo_line_to(cr, w / 2, h * 0.76);
    cairo_move_to(cr, w * 0.36, h * 0.62);
    cairo_line_to(cr, w * 0.64, h * 0.62);
    cairo_stroke(cr);
}

// A ring over a featured conversation's avatar: the middle stays clear.
void featuredRing(cairo_t* cr, double w, double h) {
    setColor(cr, kOrange);
    cairo_set_line_width(cr, 2.5);
    // The line takes 1.25 points on the outer side, so a radius 1.5 points short of the edge keeps
    // it whole. At 50 by 50 the clear middle is 44.5 points across.
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1.5, 0, 2 * kPi);
    cairo_stroke(cr);
}

// A round rubber stamp, tilted, with its word across a band: a course page's "paused" or "full" mark.
std::function<void(cairo_t*, double, double)> courseStamp(std::string text, Rgb colour) {
    return [text, colour](cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) / 2;
        cairo_save(cr);
        // The origin is moved to the centre before the turn, so the stamp rotates about its
        // middle. From here on, positions are measured from the centre, with negative values to
        // the left and above.
        cairo_translate(cr, w / 2, h / 2);
        // Minus 20 degrees. As positive angles turn clockwise here, the stamp's right side is
        // raised.
        cairo_rotate(cr, -kPi / 9);
        setColor(cr, colour, 0.85);
        cairo_set_line_width(cr, 2);
        cairo_arc(cr, 0, 0, r - 1.5, 0, 2 * kPi);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1);
        cairo_arc(cr, 0, 0, r - 5, 0, 2 * kPi);
        cairo_stroke(cr);
        // The band runs across the whole diameter and is 16 points high, 8 on each side of the
        // middle. It is painted over the two rings.
        cairo_rectangle(cr, -r, -8, 2 * r, 16);
        cairo_fill(cr);
        // size() counts bytes of UTF-8, not characters. "PAUSED" has 6 and "FULL" 4, so both get
        // 11 points, while the three Chinese characters of the other stamps take 9 bytes and get 9
        // points. The text is turned with the stamp because the rotation is still in force.
        centredText(cr, text, -r + 4, 0, 2 * r - 8, text.size() > 6 ? 9 : 11, hex(0xFFFFFF), true);
        cairo_restore(cr);
    };
}

// A live room's role mark on a white row: a coloured pill with its word in white.
std::function<void(cairo_t*, double, double)> liveRoleFlag(std::string text, Rgb colour) {
    return [text, colour](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0, 0, w, h, h / 2);
        setColor(cr, colour);
        cairo_fill(cr);
        // The letters are 9.3 points high at a height of 15. As in nameFlag(), the image's width
        // has to suit the word, or the word wraps.
        centredText(cr, text, 0, h / 2, w, h * 0.62, hex(0xFFFFFF), true);
    };
}

// A live's state tag over its cover, stretched between its rounded ends: a dark chip with an orange edge under
// orange text (upcoming, playback), a solid one under white text (on air, ended); each keeps its text at 3:1 or
// more over any cover.
std::function<void(cairo_t*, double, double)> liveStateTag(Rgb fill, double alpha, bool edged) {
    return [fill, alpha, edged](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        // The opacity applies to the chip's fill alone; the orange edge, where there is one, is
        // drawn solid.
        setColor(cr, fill, alpha);
        // Without an edge the fill may use the path up, and the drawing is done.
        if (!edged) {
            cairo_fill(cr);
            return;
        }
        cairo_fill_preserve(cr);
        setColor(cr, hex(0xFF6600));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
}

// The live chat list's mask: clear at the top, ramping to opaque, then opaque; only its alpha counts.
void liveChatMaskTop(cairo_t* cr, double w, double h) {
    // The ramp ends at 0.9 of the height; below that cairo goes on with the last colour, so the
    // rest is opaque. At a height of 40 the first 36 points fade in.
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 0, h * 0.9);
    cairo_pattern_add_color_stop_rgba(ramp, 0, 1, 1, 1, 0);
    cairo_pattern_add_color_stop_rgba(ramp, 1, 1, 1, 1, 1);
    cairo_set_source(cr, ramp);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(ramp);
}

// The live room bar's white glyphs: people, a red packet, sharing, the keyboard and "more".
std::function<void(cairo_t*, double, double)> liveBarGlyph(char glyph) {
    return [glyph](cairo_t* cr, double w, double h) {
        setColor(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 1.6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (glyph == 'u') {
            cairo_arc(cr, w / 2, h * 0.34, w * 0.18, 0, 2 * kPi);
            cairo_stroke(cr);
            // An arc from 198 to 342 degrees round a point near the lower edge gives the
            // shoulders, left open at the bottom.
            cairo_arc(cr, w / 2, h * 0.95, w * 0.34, kPi * 1.1, kPi * 1.9);
            cairo_stroke(cr);
        } else if (glyph == 'r') {
            roundedRect(cr, w * 0.2, h * 0.12, w * 0.6, h * 0.76, 2);
            cairo_stroke(cr);
            cairo_move_to(cr, w * 0.2, h * 0.36);
            // With ends at 0.36 and control points at 0.5 of the height, the flap's lowest point
            // is at 0.09 + 0.375 = 0.465, almost exactly the centre of the dot drawn on it.
            cairo_curve_to(cr, w * 0.35, h * 0.5, w * 0.65, h * 0.5, w * 0.8, h * 0.36);
            cairo_stroke(cr);
            cairo_arc(cr, w / 2, h * 0.46, w * 0.08, 0, 2 * kPi);
            cairo_fill(cr);
        } else if (glyph == 's') {
            const double r = w * 0.09;
            // Upper right, left and lower right. The line visits them in this order, so it forms
            // an open angle with its corner at the left.
            const double points[3][2] = {{w * 0.72, h * 0.24}, {w * 0.28, h * 0.5}, {w * 0.72, h * 0.76}};
            cairo_move_to(cr, points[0][0], points[0][1]);
            cairo_line_to(cr, points[1][0], points[1][1]);
            cairo_line_to(cr, points[2][0], points[2][1]);
            cairo_stroke(cr);
            // The dots are drawn after the lines and cover their ends and the corner.
            for (const auto& point : points) {
                cairo_arc(cr, point[0], point[1], r, 0, 2 * kPi);
                cairo_fill(cr);
            }
        } else if (glyph == 'k') {
            roundedRect(cr, w * 0.12, h * 0.26, w * 0.76, h * 0.48, 2);
            cairo_stroke(cr);
            // The keys start every 0.15 of the width from 0.22 on; the last one ends at 0.75,
            // inside the frame that reaches to 0.88.
            for (int row = 0; row < 2; ++row)
                for (int key = 0; key < 4; ++key) {
                    cairo_rectangle(cr, w * (0.22 + 0.15 * key), h * (0.36 + 0.12 * row), w * 0.08, h * 0.06);
                    cairo_fill(cr);
                }
            cairo_move_to(cr, w * 0.34, h * 0.64);
            cairo_line_to(cr, w * 0.66, h * 0.64);
            cairo_stroke(cr);
        } else {
            // Reached by any character without a branch of its own; icons() passes 'm' for it. The
            // centres at 0.28, 0.5 and 0.72 are even about the middle.
            for (int dot = 0; dot < 3; ++dot) {
                cairo_arc(cr, w * (0.28 + 0.22 * dot), h / 2, w * 0.07, 0, 2 * kPi);
                cairo_fill(cr);
            }
        }
    };
}

// A purchase row's call button: a green outlined pill with its word; pressed, filled green.
std::function<void(cairo_t*, double, double)> courseCallButton(std::string text, bool pressed) {
    return [text, pressed](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2);
        // Pressing swaps the colours: the pill becomes green and the word white. The outline is
        // green either way, so the button keeps its size.
        setColor(cr, pressed ? kGreen : hex(0xFFFFFF));
        cairo_fill_preserve(cr);
        setColor(cr, kGreen);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        // The text box leaves two points free at each side, so the word does not touch the
        // outline. The size of 13 points does not depend on the button's height.
        centredText(cr, text, 2, h / 2, w - 4, 13, pressed ? hex(0xFFFFFF) : kGreen);
    };
}

// The anchor room's white glyphs: the close cross, the whiteboard picture, the camera switch and the mark over
// the shrunken video.
std::function<void(cairo_t*, double, double)> liveRoomGlyph(char glyph) {
    return [glyph](cairo_t* cr, double w, double h) {
        setColor(cr, hex(0xFFFFFF));
        cairo_set_line_width(cr, 1.8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The cross is drawn with a heavier line than the other symbols. A character that matches
        // none of the branches leaves the image empty, because there is no final else.
        if (glyph == 'x') {
            cairo_set_line_width(cr, 2.2);
            cairo_move_to(cr, w * 0.25, h * 0.25);
            cairo_line_to(cr, w * 0.75, h * 0.75);
            cairo_move_to(cr, w * 0.75, h * 0.25);
            cairo_line_to(cr, w * 0.25, h * 0.75);
            cairo_stroke(cr);
        } else if (glyph == 'p') {
            roundedRect(cr, w * 0.12, h * 0.2, w * 0.76, h * 0.6, 2);
            cairo_stroke(cr);
            cairo_move_to(cr, w * 0.18, h * 0.74);
            cairo_line_to(cr, w * 0.42, h * 0.46);
            cairo_line_to(cr, w * 0.58, h * 0.62);
            cairo_line_to(cr, w * 0.68, h * 0.52);
            cairo_line_to(cr, w * 0.82, h * 0.74);
            cairo_stroke(cr);
            cairo_arc(cr, w * 0.68, h * 0.34, w * 0.06, 0, 2 * kPi);
            cairo_fill(cr);
        } else if (glyph == 'c') {
            roundedRect(cr, w * 0.1, h * 0.3, w * 0.8, h * 0.52, 2);
            cairo_stroke(cr);
            cairo_rectangle(cr, w * 0.36, h * 0.2, w * 0.28, h * 0.1);
            cairo_fill(cr);
            cairo_arc(cr, w / 2, h * 0.56, w * 0.14, kPi * 0.15, kPi * 1.2);
            cairo_stroke(cr);
            cairo_arc(cr, w / 2, h * 0.56, w * 0.14, kPi * 1.15, kPi * 2.2);
            cairo_stroke(cr);
        } else if (glyph == 'z') {
            // Two arrows pointing away from each other, to the upper right and the lower left.
            // Each has a head bent round its corner and a shaft that starts again from that
            // corner, so head and shaft meet exactly. The second is the first turned by half a
            // turn about the centre.
            cairo_move_to(cr, w * 0.56, h * 0.2);
            cairo_line_to(cr, w * 0.8, h * 0.2);
            cairo_line_to(cr, w * 0.8, h * 0.44);
            cairo_move_to(cr, w * 0.8, h * 0.2);
            cairo_line_to(cr, w * 0.56, h * 0.44);
            cairo_move_to(cr, w * 0.44, h * 0.8);
            cairo_line_to(cr, w * 0.2, h * 0.8);
            cairo_line_to(cr, w * 0.2, h * 0.56);
            cairo_move_to(cr, w * 0.2, h * 0.8);
            cairo_line_to(cr, w * 0.44, h * 0.56);
            cairo_stroke(cr);
        }
    };
}

// A rating category against its average: an arrow up (higher), down (lower) or two bars (equal).
std::function<void(cairo_t*, double, double)> rateMark(Rgb colour, int direction) {
    return [colour, direction](cairo_t* cr, double w, double h) {
        setColor(cr, colour);
        // The two bars have equal height and lie at the same distance above and below the middle.
        if (direction == 0) {
            cairo_rectangle(cr, w * 0.15, h * 0.3, w * 0.7, h * 0.14);
            cairo_rectangle(cr, w * 0.15, h * 0.56, w * 0.7, h * 0.14);
            cairo_fill(cr);
            return;
        }
        // The sign of the direction alone counts, not its amount. Up and down share one outline:
        // the head's base stays at half the height, while the tip and the end of the shaft swap
        // between 0.1 and 0.9.
        const bool up = direction > 0;
        cairo_move_to(cr, w * 0.5, up ? h * 0.1 : h * 0.9);
        cairo_line_to(cr, w * 0.9, h * 0.5);
        cairo_line_to(cr, w * 0.62, h * 0.5);
        cairo_line_to(cr, w * 0.62, up ? h * 0.9 : h * 0.1);
        cairo_line_to(cr, w * 0.38, up ? h * 0.9 : h * 0.1);
        cairo_line_to(cr, w * 0.38, h * 0.5);
        cairo_line_to(cr, w * 0.1, h * 0.5);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
}

// The play count's mark: a grey ring with a play triangle.
void playTimesMark(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x999999));
    // The line width is a share of the size, so the ring keeps its look if the entry gets bigger.
    // Radius and half the line add up to 0.47 of the width, just inside the image.
    cairo_set_line_width(cr, w * 0.1);
    cairo_arc(cr, w / 2, h / 2, w * 0.42, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_move_to(cr, w * 0.4, h * 0.3);
    cairo_line_to(cr, w * 0.72, h * 0.5);
    cairo_line_to(cr, w * 0.4, h * 0.7);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The notes' "write" button: a sheet with a pencil across its corner.
void noteCreateMark(cairo_t* cr, double w, double h) {
    setColor(cr, kDark);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The sheet's outline is left open at the upper right, from 0.56 of the width on top to 0.46
    // of the height at the side, so that the pencil does not cross it.
    cairo_move_to(cr, w * 0.56, h * 0.14);
    cairo_line_to(cr, w * 0.18, h * 0.14);
    cairo_line_to(cr, w * 0.18, h * 0.86);
    cairo_line_to(cr, w * 0.82, h * 0.86);
    cairo_line_to(cr, w * 0.82, h * 0.46);
    cairo_move_to(cr, w * 0.42, h * 0.6);
    cairo_line_to(cr, w * 0.46, h * 0.46);
    cairo_line_to(cr, w * 0.78, h * 0.14);
    cairo_line_to(cr, w * 0.88, h * 0.24);
    cairo_line_to(cr, w * 0.56, h * 0.56);
    // This closes the pencil alone, since closing applies to the current sub-path; the sheet stays
    // open.
    cairo_close_path(cr);
    cairo_stroke(cr);
}

// A note's views beside its count: a grey eye.
void noteWatchMark(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x999999));
    cairo_set_line_width(cr, w * 0.09);
    cairo_move_to(cr, w * 0.06, h * 0.5);
    // The upper lid, and the line below it the lower one, mirrored about half the height. The lids
    // do not reach their control points: the upper one comes to about 0.215 of the height.
    cairo_curve_to(cr, w * 0.3, h * 0.12, w * 0.7, h * 0.12, w * 0.94, h * 0.5);
    cairo_curve_to(cr, w * 0.7, h * 0.88, w * 0.3, h * 0.88, w * 0.06, h * 0.5);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_arc(cr, w * 0.5, h * 0.5, w * 0.14, 0, 2 * kPi);
    cairo_fill(cr);
}

// A note's comments beside its count: a grey speech bubble.
void noteReviewMark(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x999999));
    cairo_set_line_width(cr, w * 0.09);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    roundedRect(cr, w * 0.08, h * 0.12, w * 0.84, h * 0.6, w * 0.14);
    cairo_stroke(cr);
    // The pointer starts just inside the box, which ends at 0.12 + 0.6 = 0.72 of the height, and
    // is painted by a stroke of its own after the box.
    cairo_move_to(cr, w * 0.3, h * 0.7);
    cairo_line_to(cr, w * 0.26, h * 0.92);
    cairo_line_to(cr, w * 0.5, h * 0.72);
    cairo_stroke(cr);
}

// The evaluation offer's handset, green.
void greenHandset(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0x02BD00));
    cairo_set_line_width(cr, w * 0.22);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The same arc as in phoneHandset(), so the two handsets match in shape and differ in colour.
    cairo_arc(cr, w * 0.62, h * 0.38, w * 0.42, kPi * 0.55, kPi * 1.2);
    cairo_stroke(cr);
}

// The glow behind the evaluation offer: soft green rays from the middle.
void evaluationChanceEffect(cairo_t* cr, double w, double h) {
    for (int ray = 0; ray < 16; ++ray) {
        // The 16 rays start every 22.5 degrees and are half that wide, so rays and gaps are equal.
        const double angle = ray * kPi / 8;
        setColor(cr, hex(0x02BD00), 0.12);
        cairo_move_to(cr, w / 2, h / 2);
        // The radius is the longer side, which is more than the distance from the centre to a
        // corner: at 270 by 200 it is 270 against about 168. The rays therefore run to the edges
        // and are cut off there. The arc also adds the line from the centre to its own start.
        cairo_arc(cr, w / 2, h / 2, std::max(w, h), angle, angle + kPi / 16);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// The list of all the PNG images: name, width and height in points, and the drawing. Functions
// without settings are named directly, while the factories are called here and return a drawing
// with its settings inside. Nothing is painted until main() calls draw.
std::vector<Icon> icons() {
    std::vector<Icon> list = {
        {"nav_button_back", 22, 22, backArrow},
        {"nav_button_dismiss", 22, 22, crossMark},
        {"button_star_hl", 30, 30, ratingStar(1)},
        {"button_star_half", 30, 30, ratingStar(0.5)},
        {"button_star", 30, 30, ratingStar(0)},
        {"icon_load_fish", 30, 30, fish},
        {"icon_online_status_online", 12, 12, statusDot(hex(0x36C95F))},
        {"icon_online_status_busy", 12, 12, statusDot(hex(0xFF9500))},
        {"icon_online_status_offline", 12, 12, statusDot(hex(0xB4B4B4))},
        {"button_green", 100, 40, buttonBackground(kGreen)},
        {"button_green_hl", 100, 40, buttonBackground(hex(0x029A00))},
        {"button_gray", 100, 40, buttonBackground(hex(0xC8C8C8))},
        {"bg_reserve_selected", 105, 35, reserveBackground(hex(0xFFFFFF), hex(0x02BD00))},
        {"bg_reserve_normal", 105, 35, reserveBackground(hex(0xF5F5F5), hex(0xDCDCDC))},
        {"bg_reserve_hl", 105, 35, reserveBackground(hex(0xE6E6E6), hex(0xC8C8C8))},
        {"icon_schedule_add", 16, 16, scheduleMark(false, kGreen)},
        {"icon_schedule_add_hl", 16, 16, scheduleMark(false, hex(0x029A00))},
        {"icon_schedule_pen", 16, 16, scheduleMark(true, kGreen)},
        {"icon_schedule_pen_hl", 16, 16, scheduleMark(true, hex(0x029A00))},
        {"button_cancel_reserve_cn", 60, 28, cancelReserveButton("取消", false)},
        {"button_cancel_reserve_cn_hl", 60, 28, cancelReserveButton("取消", true)},
        {"button_cancel_reserve_en", 60, 28, cancelReserveButton("Cancel", false)},
        {"button_cancel_reserve_en_hl", 60, 28, cancelReserveButton("Cancel", true)},
        {"icon_course_groups_more_cn", 165, 70, courseGroupsMore("更多专题")},
        {"icon_course_groups_more_en", 165, 70, courseGroupsMore("More topics")},
        {"icon_teacher_add_apointment", 22, 22, calendarPlus},
        {"user_default_head", 70, 70, defaultHead},
        {"tabbar_icon_home", 25, 25, tabIcon(house, false)},
        {"tabbar_icon_home_selected", 25, 25, tabIcon(house, true)},
        {"tabbar_icon_message", 25, 25, tabIcon(bubble, false)},
        {"tabbar_icon_message_selected", 25, 25, tabIcon(bubble, true)},
        {"tabbar_icon_my", 25, 25, tabIcon(person, false)},
        {"tabbar_icon_my_selected", 25, 25, tabIcon(person, true)},
        {"dropdown_bg", 60, 60, dropdownBackground},
        {"icon_safari", 22, 22, compass},
        {"icon_share", 22, 22, shareMark},
        {"cell_arrow_right", 8, 13, disclosureArrow},
        {"cell_select_mark", 16, 12, tickMark},
        {"icon_tabbar_music", 14, 14, musicNote},
        {"icon_new_guide_couse_photo_cn", 200, 80, guideBubble("点这里，查看本节课的课程图片", 0.85)},
        {"icon_new_guide_couse_photo_en", 200, 80, guideBubble("Tap here to see this lesson's pictures", 0.85)},
        {"icon_new_guide_call_white_board_cn", 200, 80, guideBubble("点这里，打开白板一起写写画画", 0.85)},
        {"icon_new_guide_call_white_board_en", 200, 80, guideBubble("Tap here to open the whiteboard", 0.85)},
        {"icon_new_guide_live_white_board_cn", 200, 80, guideBubble("点这里，在直播中使用白板", 0.8)},
        {"icon_new_guide_live_white_board_en", 200, 80, guideBubble("Tap here to use the whiteboard live", 0.8)},
        {"icon_new_guide_teacher_photo_tip_cn", 240, 96, guideBubble("上传几张照片，让学生更了解你", 0.5)},
        {"icon_new_guide_teacher_photo_tip_en", 240, 96,
         guideBubble("Add a few photos so students get to know you", 0.5)},
        {"login_icon_wechat", 44, 44, weChatButton},
        {"login_icon_qq", 44, 44, qqButton},
        {"guide_logo", 120, 120, productLogo(hex(0xFFFFFF))},
        {"guide_logo_en", 120, 120, productLogo(hex(0xFFFFFF))},
        {"guide_logo_kids", 120, 120, productLogo(hex(0xFFF2A8))},
        {"guide_logo_kids_en", 120, 120, productLogo(hex(0xFFF2A8))},
        {"guide_text", 260, 60, sloganPicture("一对一外教，\n随时开口说英语", 22)},
        {"guide_text_en", 260, 60, sloganPicture("Speak English with a real teacher, any time", 18)},
        {"guide_text_kids", 260, 60, sloganPicture("和外教一起，快乐学英语", 22)},
        {"guide_text_kids_en", 260, 60, sloganPicture("Learn English with a friendly teacher", 18)},
        {"icon_recording_volume1", 24, 60, recordingVolume(1)},
        {"icon_recording_volume2", 24, 60, recordingVolume(2)},
        {"icon_recording_volume3", 24, 60, recordingVolume(3)},
        {"icon_recording_volume4", 24, 60, recordingVolume(4)},
        {"icon_recording_volume5", 24, 60, recordingVolume(5)},
        {"icon_recording_volume6", 24, 60, recordingVolume(6)},
        {"icon_recording_volume7", 24, 60, recordingVolume(7)},
        {"icon_recording_volume8", 24, 60, recordingVolume(8)},
        {"icon_recording_volume9", 24, 60, recordingVolume(9)},
        {"icon_recording_volume10", 24, 60, recordingVolume(10)},
        {"icon_recording_mic", 44, 64, recordingMicrophone},
        {"icon_recording_cancel", 60, 60, recordingCancel},
        {"icon_recording_text_bg", 130, 22, recordingTextBackground},
        {"icon_post_play", 30, 30, playbackButton(false, kGreen)},
        {"icon_post_play_hl", 30, 30, playbackButton(false, hex(0x029A00))},
        {"icon_post_stop", 30, 30, playbackButton(true, kGreen)},
        {"icon_post_stop_hl", 30, 30, playbackButton(true, hex(0x029A00))},
        {"icon_loading_green", 20, 20, loadingRing},
        {"button_sound_background", 60, 36, soundBubble(false)},
        {"button_sound_background_hl", 60, 36, soundBubble(true)},
        {"button_sound_voice1", 20, 20, soundWave(1)},
        {"button_sound_voice2", 20, 20, soundWave(2)},
        {"button_sound_voice3", 20, 20, soundWave(3)},
        {"icon_live_play_gray", 50, 50, posterPlay(0.45)},
        {"icon_live_play_gray_hl", 50, 50, posterPlay(0.7)},
        {"icon_play_slider_thumb", 30, 30, sliderThumb},
        {"icon_label_left", 58, 35, labelChipHalf(true, true)},
        {"icon_label_mid_left", 58, 35, labelChipHalf(true, false)},
        {"icon_label_right", 58, 35, labelChipHalf(false, true)},
        {"icon_label_mid_right", 58, 35, labelChipHalf(false, false)},
        {"icon_photo_select", 23, 23, photoSelectMark(false)},
        {"icon_photo_select_hl", 23, 23, photoSelectMark(true)},
        {"icon_arrow_down_green", 10, 10, smallArrow(kGreen, false)},
        {"icon_arrow_down_grey", 10, 10, smallArrow(hex(0x505050), false)},
        {"icon_arrow_up_green", 10, 10, smallArrow(kGreen, true)},
        {"icon_arrow_up_grey", 10, 10, smallArrow(hex(0x505050), true)},
        {"color_00bf2a", 4, 4, solidColour(hex(0x00BF2A))},
        {"color_00ac25", 4, 4, solidColour(hex(0x00AC25))},
        {"icon_teacher_signed", 14, 14, signedTeacherFlag},
        {"icon_box", 20, 20, tickBox(false)},
        {"icon_box_select", 20, 20, tickBox(true)},
        {"icon_take_photo", 90, 90, gridActionCell(true)},
        {"icon_create_post_add", 90, 90, gridActionCell(false)},
        {"icon_user_badge_effect", 150, 150, badgeEffect(hex(0xFF9A1F), hex(0xFFE08A))},
        {"icon_user_badge_effect_gray", 150, 150, badgeEffect(hex(0xB4B4B4), hex(0xE6E6E6))},
        {"icon_label_background", 30, 26, tagChip(hex(0xF7F7F7), hex(0xDDDDDD))},
        {"icon_label_background_hl", 30, 26, tagChip(hex(0xEEEEEE), hex(0xE4E4E4))},
        {"button_chat", 36, 36, chatBubble},
        {"icon_create_post_delete", 15, 15, deleteBadge},
        {"profile_background", 375, 180, profileBanner},
        {"icon_download", 36, 36, downloadMark},
        {"load_pic_failed", 80, 80, loadPictureFailed},
        {"icon_podcast_default_image", 100, 100, podcastDefaultImage},
        {"nav_button_more", 22, 22, moreDots},
        {"button_online", 120, 40, callsPill(kGreen, kGreen)},
        {"button_online_hl", 120, 40, callsPill(hex(0x00A020), hex(0x00A020))},
        {"button_offline", 120, 40, callsPill(hex(0xFFFFFF), hex(0xFF6600))},
        {"button_offline_hl", 120, 40, callsPill(hex(0xF0F0F0), hex(0xFF6600))},
        {"icon_search", 22, 22, searchGlass},
        {"icon_chat_left_mask", 40, 36, chatBubbleMask(false)},
        {"icon_chat_right_mask", 40, 36, chatBubbleMask(true)},
        {"icon_chat_left_stroke", 40, 36, chatBubbleStroke(false, hex(0xD6D6D6))},
        {"icon_chat_right_stroke", 40, 36, chatBubbleStroke(true, hex(0x8FC951))},
        {"icon_chat_right_gray_stroke", 40, 36, chatBubbleStroke(true, hex(0xD6D6D6))},
        {"icon_group_owner", 26, 14, nameFlag("群主", kOrange)},
        {"icon_group_owner_en", 36, 14, nameFlag("Owner", kOrange)},
        {"icon_teacher_flag", 26, 14, nameFlag("老师", hex(0x3FA9F5))},
        {"icon_teacher_flag_en", 42, 14, nameFlag("Teacher", hex(0x3FA9F5))},
        {"icon_vip", 26, 14, nameFlag("VIP", hex(0xE5B33B))},
        {"icon_vip_en", 26, 14, nameFlag("VIP", hex(0xE5B33B))},
        {"icon_chat_left_sound1", 20, 20, chatSoundWave(1, false)},
        {"icon_chat_left_sound2", 20, 20, chatSoundWave(2, false)},
        {"icon_chat_left_sound3", 20, 20, chatSoundWave(3, false)},
        {"icon_chat_right_sound1", 20, 20, chatSoundWave(1, true)},
        {"icon_chat_right_sound2", 20, 20, chatSoundWave(2, true)},
        {"icon_chat_right_sound3", 20, 20, chatSoundWave(3, true)},
        {"icon_loading_grey", 20, 20, loadingRingGrey},
        {"icon_checkin_logo", 48, 18, checkInLogo("打卡")},
        {"icon_checkin_logo_en", 60, 18, checkInLogo("Check-in")},
        {"icon_checkin_wave", 24, 24, checkInWave},
        {"icon_chat_resend", 20, 20, chatResend},
        {"icon_chat_unread", 8, 8, chatUnreadDot},
        {"icon_chat_note_flag", 11, 13, chatNoteFlag},
        {"icon_chat_bottom_title_background", 20, 20, chatBottomTitleBackground},
        {"nav_button_setting", 22, 22, settingGear},
        {"icon_gender_male", 16, 16, genderMark(false)},
        {"icon_gender_female", 16, 16, genderMark(true)},
        {"icon_add_photo", 90, 90, gridActionCell(false)},
        {"icon_teacher_home_live", 40, 40, homeTileIcon(hex(0xFF6B6B), "播")},
        {"icon_teacher_home_apointment", 40, 40, homeTileIcon(hex(0x4DA3FF), "约")},
        {"icon_teacher_home_course", 40, 40, homeTileIcon(hex(0xFFA23F), "课")},
        {"icon_teacher_home_podcast", 40, 40, homeTileIcon(hex(0x9B6BFF), "声")},
        {"icon_teacher_home_group", 40, 40, homeTileIcon(hex(0x2CC39A), "群")},
        {"icon_teacher_home_following", 40, 40, homeTileIcon(hex(0xFF7EB3), "关")},
        {"icon_teacher_home_order", 40, 40, homeTileIcon(hex(0x5C7CFA), "单")},
        {"icon_teacher_home_target", 40, 40, homeTileIcon(hex(0x20B2D8), "标")},
        {"bg_text_border_right_yellow", 30, 16, yellowTag},
        {"icon_call_phone", 16, 16, phoneHandset},
        {"icon_call_video", 16, 16, cameraIcon},
        {"button_phone_change_talk", 44, 44, voiceAnswerButton},
        {"button_phone_video_on", 70, 70, videoSwitchButton(false, false)},
        {"button_phone_video_on_hl", 70, 70, videoSwitchButton(false, true)},
        {"button_phone_video_off", 70, 70, videoSwitchButton(true, false)},
        {"button_phone_video_off_hl", 70, 70, videoSwitchButton(true, true)},
        {"button_switch_camera", 30, 30, switchCameraMark},
        {"icon_money_white", 22, 22, moneyMark},
        {"icon_photo_white", 22, 22, photoMark},
        {"icon_phone_white", 18, 18, phoneHandset},
        {"icon_phone_white", 18, 18, phoneHandset},
        {"icon_question_mark_blue", 16, 16, questionRing(hex(0x2F8CFF))},
        {"icon_question_mark_blue_hl", 16, 16, questionRing(hex(0x1F6FD0))},
        {"nav_button_add", 22, 22, plusMark},
        {"icon_message_podcoat", 50, 50, homeTileIcon(hex(0x9B6BFF), "播")},
        {"icon_message_podcoat_review", 50, 50, homeTileIcon(hex(0xFFA23F), "评")},
        {"icon_group_notice", 50, 50, homeTileIcon(hex(0x2CC39A), "群")},
        // The same rows in the English interface: the subject's first letter.
        {"icon_message_podcoat_en", 50, 50, homeTileIcon(hex(0x9B6BFF), "P")},
        {"icon_message_podcoat_review_en", 50, 50, homeTileIcon(hex(0xFFA23F), "C")},
        {"icon_group_notice_en", 50, 50, homeTileIcon(hex(0x2CC39A), "G")},
        {"icon_message_quiet", 26, 17, quietBell},
        {"icon_group_flag_cn", 10, 17, uprightFlag("群", hex(0x4DA3FF))},
        {"icon_group_flag_en", 10, 17, uprightFlag("G", hex(0x4DA3FF))},
        {"icon_mutex_group_flag_cn", 10, 17, uprightFlag("卡", hex(0xFF8A00))},
        {"icon_mutex_group_flag_en", 10, 17, uprightFlag("C", hex(0xFF8A00))},
        {"chat_button_voice", 35, 35, chatBarButton('v', false)},
        {"chat_button_voice_hl", 35, 35, chatBarButton('v', true)},
        {"chat_button_keyboard", 35, 35, chatBarButton('k', false)},
        {"chat_button_keyboard_hl", 35, 35, chatBarButton('k', true)},
        {"chat_button_more", 35, 35, chatBarButton('+', false)},
        {"chat_button_more_hl", 35, 35, chatBarButton('+', true)},
        {"chat_button_photo", 60, 60, chatPanelTile('c')},
        {"chat_button_image", 60, 60, chatPanelTile('p')},
        {"call_compose_button_image", 30, 30, composePicture},
        {"chat_button_bounus", 60, 60, chatPanelTile('r')},
        {"icon_group", 22, 22, groupHeads},
        {"icon_group_flag_cn", 10, 17, groupFlag(hex(0x4A90E2))},
        {"icon_group_flag_en", 10, 17, groupFlag(hex(0x4A90E2))},
        {"icon_mutex_group_flag_cn", 10, 17, groupFlag(kOrange)},
        {"icon_mutex_group_flag_en", 10, 17, groupFlag(kOrange)},
        {"icon_featured_ring", 50, 50, featuredRing},
        {"icon_course_stop_cn", 60, 60, courseStamp("已暂停", hex(0xF44F44))},
        {"icon_course_stop_en", 60, 60, courseStamp("PAUSED", hex(0xF44F44))},
        {"icon_course_full_cn", 60, 60, courseStamp("已满员", hex(0xFF9500))},
        {"icon_course_full_en", 60, 60, courseStamp("FULL", hex(0xFF9500))},
        {"icon_live_chat_anchor_flag_white_cn", 30, 15, liveRoleFlag("主播", hex(0xFF6A3D))},
        {"icon_live_chat_anchor_flag_white_en", 40, 15, liveRoleFlag("Host", hex(0xFF6A3D))},
        {"icon_live_chat_assistant_flag_white_cn", 40, 15, liveRoleFlag("小助手", hex(0x4DA3FF))},
        {"icon_live_chat_assistant_flag_white_en", 52, 15, liveRoleFlag("Assistant", hex(0x4DA3FF))},
        {"icon_live_chat_anchor_flag_cn", 30, 15, liveRoleFlag("主播", hex(0xFF4E2A))},
        {"icon_live_chat_anchor_flag_en", 40, 15, liveRoleFlag("Host", hex(0xFF4E2A))},
        {"icon_live_chat_assistant_flag_cn", 40, 15, liveRoleFlag("小助手", hex(0x2F8CF0))},
        {"icon_live_chat_assistant_flag_en", 52, 15, liveRoleFlag("Assistant", hex(0x2F8CF0))},
        {"icon_live_chat_mask_top", 10, 40, liveChatMaskTop},
        {"icon_live_state_not_start", 24, 22, liveStateTag(hex(0x000000), 0.78, true)},
        {"icon_live_state_not_start_small", 24, 18, liveStateTag(hex(0x000000), 0.78, true)},
        {"icon_live_state_living", 24, 22, liveStateTag(hex(0xFF4E2A), 1, false)},
        {"icon_live_state_living_small", 24, 18, liveStateTag(hex(0xFF4E2A), 1, false)},
        {"icon_live_state_end", 24, 22, liveStateTag(hex(0x000000), 0.55, false)},
        {"icon_live_state_end_small", 24, 18, liveStateTag(hex(0x000000), 0.55, false)},
        {"icon_live_bar_users", 22, 22, liveBarGlyph('u')},
        {"icon_live_bar_reward", 22, 22, liveBarGlyph('r')},
        {"icon_live_bar_share", 22, 22, liveBarGlyph('s')},
        {"icon_live_bar_keyboard", 22, 22, liveBarGlyph('k')},
        {"icon_live_bar_more", 22, 22, liveBarGlyph('m')},
        {"icon_course_call_cn", 60, 30, courseCallButton("呼叫", false)},
        {"icon_course_call_cn_hl", 60, 30, courseCallButton("呼叫", true)},
        {"icon_course_call_en", 60, 30, courseCallButton("Call", false)},
        {"icon_course_call_en_hl", 60, 30, courseCallButton("Call", true)},
        {"icon_target_chat_cn", 70, 28, courseCallButton("沟通", false)},
        {"icon_target_chat_cn_hl", 70, 28, courseCallButton("沟通", true)},
        {"icon_target_chat_en", 70, 28, courseCallButton("Chat", false)},
        {"icon_target_chat_en_hl", 70, 28, courseCallButton("Chat", true)},
        {"nav_button_dismiss_white_for_live", 22, 22, liveRoomGlyph('x')},
        {"icon_live_camera_switch_white", 22, 22, liveRoomGlyph('c')},
        {"icon_live_zoom_out_white", 22, 22, liveRoomGlyph('z')},
        {"icon_rate_low", 14, 14, rateMark(hex(0x02BD00), -1)},
        {"icon_rate_equal", 14, 14, rateMark(hex(0xFF9900), 0)},
        {"icon_rate_high", 14, 14, rateMark(hex(0xF44F44), 1)},
        {"icon_play_times", 14, 14, playTimesMark},
        {"icon_phone_green", 15, 15, greenHandset},
        {"icon_evaluation_chance_effect", 270, 200, evaluationChanceEffect},
        {"icon_note_create", 22, 22, noteCreateMark},
        {"icon_note_watch", 14, 14, noteWatchMark},
        {"icon_note_review", 14, 14, noteReviewMark},
        {"icon_share_wechat_timeline", 50, 50, homeTileIcon(hex(0x2DC100), "圈")},
        {"icon_share_wechat_timeline_hl", 50, 50, homeTileIcon(hex(0x1F8A00), "圈")},
        {"icon_share_wechat_session", 50, 50, homeTileIcon(hex(0x2DC100), "微")},
        {"icon_share_wechat_session_hl", 50, 50, homeTileIcon(hex(0x1F8A00), "微")},
        {"icon_share_sina", 50, 50, homeTileIcon(hex(0xE6162D), "博")},
        {"icon_share_sina_hl", 50, 50, homeTileIcon(hex(0xA8101F), "博")},
        {"icon_share_qq_Qzone", 50, 50, homeTileIcon(hex(0xFFC000), "空")},
        {"icon_share_qq_Qzone_hl", 50, 50, homeTileIcon(hex(0xC79500), "空")},
        {"icon_share_qq_friend", 50, 50, homeTileIcon(hex(0x12B7F5), "Q")},
        {"icon_share_qq_friend_hl", 50, 50, homeTileIcon(hex(0x0C86B4), "Q")},
        {"icon_share_self", 50, 50, homeTileIcon(hex(0x8FC951), "友")},
        {"icon_share_self_hl", 50, 50, homeTileIcon(hex(0x6A9A38), "友")},
        {"icon_share_copy_link", 50, 50, homeTileIcon(hex(0x9E9E9E), "链")},
        {"icon_share_copy_link_hl", 50, 50, homeTileIcon(hex(0x6E6E6E), "链")},
        // The thumbnail a share carries when its own picture cannot be had: the mark on the brand's orange.
        {"icon_share_logo", 60, 60,
         [](cairo_t* cr, double w, double h) {
             // The orange square fills the image and has corners of 0.18 of its width. It must
             // come first, as the white mark goes on top.
             setColor(cr, kOrange);
             roundedRect(cr, 0, 0, w, h, w * 0.18);
             cairo_fill(cr);
             // productLogo() returns a drawing, which is called at once with the same context and
             // size, so the mark covers the square and both share one centre.
             productLogo(hex(0xFFFFFF))(cr, w, h);
         }},
        {"icon_course_subjects_more", 44, 44, subjectsMore},
        // The program rows' small play buttons and count marks, and the dark strip under an album tile's texts.
        {"icon_post_play_small", 36, 36, playbackButton(false, kGreen)},
        {"icon_post_stop_small", 36, 36, playbackButton(true, kGreen)},
        {"icon_play_num", 14, 14, playTimesMark},
        {"icon_play_video_num", 14, 14,
         [](cairo_t* cr, double w, double h) {
             setColor(cr, hex(0x999999));
             roundedRect(cr, w * 0.08, h * 0.22, w * 0.84, h * 0.56, w * 0.1);
             cairo_fill(cr);
             // The white triangle is painted over the grey box, so it looks like an opening in it
             // although it is solid.
             setColor(cr, hex(0xFFFFFF));
             cairo_move_to(cr, w * 0.4, h * 0.34);
             cairo_line_to(cr, w * 0.64, h * 0.5);
             cairo_line_to(cr, w * 0.4, h * 0.66);
             cairo_close_path(cr);
             cairo_fill(cr);
         }},
        {"bg_dark_tansparent_bar_little", 12, 12,
         [](cairo_t* cr, double w, double h) {
             setColor(cr, hex(0x000000), 0.45);
             // With corners of 4 points in a 12 by 12 image, a middle of 4 by 4 is left that can
             // be stretched.
             roundedRect(cr, 0, 0, w, h, 4);
             cairo_fill(cr);
         }},
    };
    // The names end in 0 to 29 without leading zeros. The number of frames must match the 30 that
    // equaliserFrame() divides by, so that the last frame leads back to the first.
    for (int frame = 0; frame < 30; ++frame)
        list.push_back({"icon_audio_play_eq_" + std::to_string(frame), 15, 15, equaliserFrame(frame)});
    return list;
}

} // namespace

// Draws the icons into the first folder and then the backgrounds into the second. Neither folder
// is created here, so both must exist. The exit code is 0 if everything was written, 1 if any
// image failed and 2 for a wrong number of arguments.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <skin folder> <resource folder>\n", argv[0]);
        return 2;
    }
    // A failed image does not stop the run: the others are still written and each failure is
    // reported, and the count decides the exit code at the end.
    int failures = 0;
    // Icons are written in list order. If a name occurs more than once, each entry writes the same
    // file, and the picture of the last one remains.
    for (const auto& icon : icons()) {
        // Rounding up keeps the last part of a point if a size does not come out in whole pixels;
        // a width of 22 gives exactly 44.
        int pw = static_cast<int>(std::ceil(icon.width * kScale));
        int ph = static_cast<int>(std::ceil(icon.height * kScale));
        // The format has alpha, and a new image surface starts fully transparent, so what a
        // drawing does not paint stays clear.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        // Each icon gets a context of its own. Line width, line ends, dashes and colour left by
        // one drawing therefore cannot reach the next, and the drawing functions need not put them
        // back.
        cairo_t* cr = cairo_create(surface);
        // From here on one unit is one point, which is why draw gets the size in points and not pw
        // and ph.
        cairo_scale(cr, kScale, kScale);
        icon.draw(cr, icon.width, icon.height);
        cairo_destroy(cr);
        std::string path = std::string(argv[1]) + "/" + icon.name + "@2x.png";
        // This fails if the file cannot be created or written. The surface is released afterwards
        // in either case.
        if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
        cairo_surface_destroy(surface);
    }
    // drawBackground() prints its own message, so a failure is only counted here.
    for (const auto& background : backgrounds())
        if (!drawBackground(background, argv[2]))
            ++failures;
    return failures == 0 ? 0 : 1;
}
