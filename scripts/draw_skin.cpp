// Draws the application's skin images: simple icons of our own, written as "<name>@2x.png".
// Usage: draw_skin <output folder>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kScale = 2;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

Rgb hex(unsigned value) {
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

void setColor(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

struct Icon {
    std::string name;
    double width, height; // points
    std::function<void(cairo_t*, double w, double h)> draw;
};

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
    cairo_move_to(cr, w * 0.75, h * 0.25);
    cairo_line_to(cr, w * 0.25, h * 0.75);
    cairo_stroke(cr);
}

// A small fish: the pull-to-refresh mark.
void fish(cairo_t* cr, double w, double h) {
    setColor(cr, kOrange);
    cairo_save(cr);
    cairo_translate(cr, w * 0.42, h * 0.5);
    cairo_scale(cr, w * 0.3, h * 0.2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_move_to(cr, w * 0.66, h * 0.5);
    cairo_line_to(cr, w * 0.92, h * 0.3);
    cairo_line_to(cr, w * 0.92, h * 0.7);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, w * 0.26, h * 0.45, w * 0.045, 0, 2 * kPi);
    cairo_fill(cr);
}

std::function<void(cairo_t*, double, double)> statusDot(Rgb fill) {
    return [fill](cairo_t* cr, double w, double h) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, w / 2, h / 2, w / 2, 0, 2 * kPi);
        cairo_fill(cr);
        setColor(cr, fill);
        cairo_arc(cr, w / 2, h / 2, w / 2 - 1.5, 0, 2 * kPi);
        cairo_fill(cr);
    };
}

std::function<void(cairo_t*, double, double)> buttonBackground(Rgb fill) {
    return [fill](cairo_t* cr, double w, double h) {
        setColor(cr, fill);
        roundedRect(cr, 0, 0, w, h, 4);
        cairo_fill(cr);
    };
}

// A head and shoulders on a light grey disc.
void defaultHead(cairo_t* cr, double w, double h) {
    setColor(cr, hex(0xE4E4E4));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    setColor(cr, hex(0xB8B8B8));
    cairo_arc(cr, w / 2, h * 0.4, w * 0.18, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, w / 2, h * 0.98);
    cairo_scale(cr, w * 0.34, h * 0.32);
    cairo_arc(cr, 0, 0, 1, kPi, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
}

void house(cairo_t* cr, double w, double h, bool filled) {
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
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
    cairo_move_to(cr, w * 0.22, h * 0.4);
    cairo_line_to(cr, w * 0.22, h * 0.86);
    cairo_line_to(cr, w * 0.78, h * 0.86);
    cairo_line_to(cr, w * 0.78, h * 0.4);
    cairo_stroke(cr);
}

void bubble(cairo_t* cr, double w, double h, bool filled) {
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    roundedRect(cr, w * 0.1, h * 0.16, w * 0.8, h * 0.56, 4);
    cairo_move_to(cr, w * 0.3, h * 0.72);
    cairo_line_to(cr, w * 0.24, h * 0.9);
    cairo_line_to(cr, w * 0.46, h * 0.72);
    if (filled)
        cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void person(cairo_t* cr, double w, double h, bool filled) {
    cairo_set_line_width(cr, 1.8);
    cairo_new_sub_path(cr);
    cairo_arc(cr, w / 2, h * 0.34, w * 0.17, 0, 2 * kPi);
    if (filled)
        cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, w / 2, h * 0.9, w * 0.32, kPi, 2 * kPi);
    cairo_close_path(cr);
    if (filled)
        cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

std::function<void(cairo_t*, double, double)> tabIcon(void (*shape)(cairo_t*, double, double, bool), bool selected) {
    return [shape, selected](cairo_t* cr, double w, double h) {
        setColor(cr, selected ? kOrange : kGrey);
        shape(cr, w, h, selected);
    };
}

// A white rounded panel with a small arrow at the top right, behind the drop-down menu.
void dropdownBackground(cairo_t* cr, double w, double h) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
    roundedRect(cr, 0.5, 6.5, w - 1, h - 7, 5);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    roundedRect(cr, 1, 7, w - 2, h - 8, 4);
    cairo_fill(cr);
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
    cairo_move_to(cr, w * 0.08, h * 0.5);
    cairo_line_to(cr, w * 0.38, h * 0.88);
    cairo_line_to(cr, w * 0.92, h * 0.1);
    cairo_stroke(cr);
}

std::vector<Icon> icons() {
    return {
        {"nav_button_back", 22, 22, backArrow},
        {"nav_button_dismiss", 22, 22, crossMark},
        {"icon_load_fish", 30, 30, fish},
        {"icon_online_status_online", 12, 12, statusDot(hex(0x36C95F))},
        {"icon_online_status_busy", 12, 12, statusDot(hex(0xFF9500))},
        {"icon_online_status_offline", 12, 12, statusDot(hex(0xB4B4B4))},
        {"button_green", 100, 40, buttonBackground(kGreen)},
        {"button_green_hl", 100, 40, buttonBackground(hex(0x029A00))},
        {"button_gray", 100, 40, buttonBackground(hex(0xC8C8C8))},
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
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    int failures = 0;
    for (const auto& icon : icons()) {
        int pw = static_cast<int>(std::ceil(icon.width * kScale));
        int ph = static_cast<int>(std::ceil(icon.height * kScale));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        icon.draw(cr, icon.width, icon.height);
        cairo_destroy(cr);
        std::string path = std::string(argv[1]) + "/" + icon.name + "@2x.png";
        if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
        cairo_surface_destroy(surface);
    }
    return failures == 0 ? 0 : 1;
}
