// Draws the demo service's covers of lives, courses, podcasts, programs and albums
// (tools/demo_service/fixtures/files/cover_<subject>.png), and its badges (badge_<name>.png): one flat illustration of
// our own per subject, so the demo needs no outside pictures. No titles are drawn: every screen that shows a cover
// prints the title itself. The subject sits in the middle third, so a cover cut to a square or a wide strip still shows
// it. Run through scripts/draw-demo-covers.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 750;
constexpr int kHeight = 420;

struct Rgb {
    double r, g, b;
};

Rgb hex(unsigned v) {
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

void set(cairo_t* cr, Rgb c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void disc(cairo_t* cr, double x, double y, double r, Rgb c, double alpha = 1) {
    set(cr, c, alpha);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_fill(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void box(cairo_t* cr, double x, double y, double w, double h, double r, Rgb c) {
    roundedRect(cr, x, y, w, h, r);
    set(cr, c);
    cairo_fill(cr);
}

// A soft vertical wash, the ground of every cover.
void ground(cairo_t* cr, Rgb top, Rgb bottom) {
    cairo_pattern_t* wash = cairo_pattern_create_linear(0, 0, 0, kHeight);
    cairo_pattern_add_color_stop_rgb(wash, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(wash, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, wash);
    cairo_paint(cr);
    cairo_pattern_destroy(wash);
}

void star(cairo_t* cr, double x, double y, double outer, double inner, Rgb c) {
    for (int i = 0; i < 10; ++i) {
        const double a = -kPi / 2 + i * kPi / 5;
        const double r = i % 2 ? inner : outer;
        i ? cairo_line_to(cr, x + r * std::cos(a), y + r * std::sin(a))
          : cairo_move_to(cr, x + r * std::cos(a), y + r * std::sin(a));
    }
    cairo_close_path(cr);
    set(cr, c);
    cairo_fill(cr);
}

// A quaver: a filled head, a stem and a flag.
void note(cairo_t* cr, double x, double y, double s, Rgb c) {
    set(cr, c);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1.3, 1);
    cairo_arc(cr, 0, 0, s * 0.3, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, s * 0.1);
    cairo_move_to(cr, x + s * 0.34, y);
    cairo_line_to(cr, x + s * 0.34, y - s * 1.2);
    cairo_curve_to(cr, x + s * 0.6, y - s * 1.0, x + s * 0.8, y - s * 0.8, x + s * 0.7, y - s * 0.5);
    cairo_stroke(cr);
}

// A letter block: a rounded cube face with a lighter top and one large letter, as toy blocks have.
void letterBlock(cairo_t* cr, double x, double y, double s, Rgb face, const char* letter) {
    box(cr, x, y, s, s, s * 0.12, face);
    box(cr, x + s * 0.1, y + s * 0.1, s * 0.8, s * 0.8, s * 0.08, hex(0xFFFFFF));
    set(cr, face);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, s * 0.62);
    cairo_text_extents_t e;
    cairo_text_extents(cr, letter, &e);
    cairo_move_to(cr, x + s / 2 - e.width / 2 - e.x_bearing, y + s / 2 - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, letter);
}

// Colours and shapes: a red circle, a blue square, a yellow triangle and a green star on a pale ground.
void shapes(cairo_t* cr) {
    ground(cr, hex(0xEAF6FF), hex(0xD4ECFB));
    disc(cr, 250, 215, 78, hex(0xE84A4A));
    cairo_save(cr);
    cairo_translate(cr, 395, 200);
    cairo_rotate(cr, -0.12);
    box(cr, -68, -68, 136, 136, 14, hex(0x3A7BD5));
    cairo_restore(cr);
    set(cr, hex(0xF5C02E));
    cairo_move_to(cr, 530, 120);
    cairo_line_to(cr, 610, 270);
    cairo_line_to(cr, 450, 270);
    cairo_close_path(cr);
    cairo_fill(cr);
    star(cr, 330, 330, 50, 22, hex(0x3CB371));
    disc(cr, 150, 110, 18, hex(0xA05AD2));
    disc(cr, 620, 340, 22, hex(0xFF8A3D));
}

// A cat's face: ears, a round head, eyes, a nose and whiskers.
void cat(cairo_t* cr, double x, double y, double r, Rgb fur) {
    set(cr, fur);
    for (int side : {-1, 1}) {
        cairo_move_to(cr, x + side * r * 0.85, y - r * 0.2);
        cairo_line_to(cr, x + side * r * 0.7, y - r * 1.15);
        cairo_line_to(cr, x + side * r * 0.15, y - r * 0.8);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    disc(cr, x, y, r, fur);
    for (int side : {-1, 1})
        disc(cr, x + side * r * 0.38, y - r * 0.12, r * 0.13, hex(0x2B2B2B));
    set(cr, hex(0xF27B8A));
    cairo_move_to(cr, x - r * 0.1, y + r * 0.15);
    cairo_line_to(cr, x + r * 0.1, y + r * 0.15);
    cairo_line_to(cr, x, y + r * 0.28);
    cairo_close_path(cr);
    cairo_fill(cr);
    set(cr, hex(0x2B2B2B));
    cairo_set_line_width(cr, 3);
    for (int side : {-1, 1})
        for (double dy : {0.18, 0.32}) {
            cairo_move_to(cr, x + side * r * 0.3, y + r * 0.25);
            cairo_line_to(cr, x + side * r * 1.05, y + r * dy);
        }
    cairo_stroke(cr);
}

// A duck: a round yellow body, a head and an orange beak.
void duck(cairo_t* cr, double x, double y, double s) {
    const Rgb yellow = hex(0xFFD23F);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1.35, 1);
    cairo_arc(cr, 0, 0, s * 0.55, 0, 2 * kPi);
    cairo_restore(cr);
    set(cr, yellow);
    cairo_fill(cr);
    disc(cr, x + s * 0.45, y - s * 0.55, s * 0.36, yellow);
    set(cr, hex(0xFF8C1A));
    cairo_move_to(cr, x + s * 0.75, y - s * 0.6);
    cairo_line_to(cr, x + s * 1.1, y - s * 0.5);
    cairo_line_to(cr, x + s * 0.75, y - s * 0.42);
    cairo_close_path(cr);
    cairo_fill(cr);
    disc(cr, x + s * 0.55, y - s * 0.65, s * 0.06, hex(0x2B2B2B));
    set(cr, hex(0xF0B400));
    cairo_save(cr);
    cairo_translate(cr, x - s * 0.15, y);
    cairo_scale(cr, 1.6, 1);
    cairo_arc(cr, 0, 0, s * 0.22, 0, kPi);
    cairo_restore(cr);
    cairo_fill(cr);
}

// Animal songs: a cat and a duck singing, with notes between them, on a meadow.
void animals(cairo_t* cr) {
    ground(cr, hex(0xFFF4D6), hex(0xFFE6A8));
    set(cr, hex(0x8BCF6A));
    cairo_move_to(cr, 0, 330);
    cairo_curve_to(cr, 200, 300, 550, 300, kWidth, 330);
    cairo_line_to(cr, kWidth, kHeight);
    cairo_line_to(cr, 0, kHeight);
    cairo_close_path(cr);
    cairo_fill(cr);
    cat(cr, 255, 225, 82, hex(0xF2A65A));
    duck(cr, 500, 270, 100);
    note(cr, 370, 150, 46, hex(0x6D4CB0));
    note(cr, 420, 105, 36, hex(0x357EC7));
    note(cr, 600, 120, 40, hex(0xE8505B));
}

// An open book, pages fanned from the spine, seen from the front.
void openBook(cairo_t* cr, double x, double y, double w, double h, Rgb cover, Rgb page) {
    box(cr, x - w / 2 - 8, y - 6, w + 16, h + 16, 10, cover);
    for (int side : {-1, 1}) {
        set(cr, page);
        cairo_move_to(cr, x, y + 10);
        cairo_curve_to(cr, x + side * w * 0.2, y - 12, x + side * w * 0.4, y - 8, x + side * w / 2, y);
        cairo_line_to(cr, x + side * w / 2, y + h);
        cairo_curve_to(cr, x + side * w * 0.4, y + h - 8, x + side * w * 0.2, y + h - 12, x, y + h + 6);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    set(cr, cover);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, x, y + 10);
    cairo_line_to(cr, x, y + h + 6);
    cairo_stroke(cr);
}

// Lines of text on a page, as grey strokes.
void pageLines(cairo_t* cr, double x, double y, double w, int count) {
    set(cr, hex(0xB8C0CC));
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < count; ++i) {
        cairo_move_to(cr, x, y + i * 18);
        cairo_line_to(cr, x + w * (i == count - 1 ? 0.6 : 1), y + i * 18);
    }
    cairo_stroke(cr);
}

// Bedtime stories: a night sky with a crescent moon and stars over an open book.
void bedtime(cairo_t* cr) {
    ground(cr, hex(0x1F2A5A), hex(0x3B4C8C));
    disc(cr, 560, 110, 58, hex(0xFFE9A3));
    disc(cr, 585, 92, 54, hex(0x25316A));
    for (auto [x, y, s] : std::vector<std::tuple<double, double, double>>{
             {150, 80, 14}, {250, 140, 9}, {420, 70, 12}, {660, 220, 10}, {90, 200, 8}, {350, 40, 7}})
        star(cr, x, y, s, s * 0.45, hex(0xFFF3C4));
    openBook(cr, 375, 250, 340, 130, hex(0x8A5A2B), hex(0xFFF8E8));
    pageLines(cr, 230, 290, 110, 4);
    pageLines(cr, 400, 290, 110, 4);
}

// Phonics: three toy letter blocks, A, B and C, stacked.
void phonics(cairo_t* cr) {
    ground(cr, hex(0xFFF1E6), hex(0xFFE0CC));
    letterBlock(cr, 225, 220, 140, hex(0xE84A4A), "A");
    letterBlock(cr, 385, 220, 140, hex(0x3A7BD5), "B");
    letterBlock(cr, 305, 70, 140, hex(0x2CA86A), "C");
    set(cr, hex(0xD9B79A));
    cairo_rectangle(cr, 0, 362, kWidth, kHeight - 362);
    cairo_fill(cr);
}

// Phonics songs: notes rising out of a letter block.
void phonicsSongs(cairo_t* cr) {
    ground(cr, hex(0xF3EBFF), hex(0xE2D4FA));
    letterBlock(cr, 200, 170, 150, hex(0x6D4CB0), "a");
    note(cr, 440, 250, 70, hex(0xE8505B));
    note(cr, 530, 180, 58, hex(0x357EC7));
    note(cr, 410, 130, 44, hex(0x2CA86A));
}

// Everyday English: two speech bubbles, one with a house, one with a sun.
void everyday(cairo_t* cr) {
    ground(cr, hex(0xE6F8EE), hex(0xCDEFDC));
    auto bubble = [&](double x, double y, double w, double h, int tail, Rgb c) {
        box(cr, x, y, w, h, 26, c);
        set(cr, c);
        const double tx = tail < 0 ? x + 40 : x + w - 40;
        cairo_move_to(cr, tx - 18, y + h - 2);
        cairo_line_to(cr, tx + tail * 30, y + h + 40);
        cairo_line_to(cr, tx + 18, y + h - 2);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    bubble(160, 70, 230, 160, -1, hex(0xFFFFFF));
    bubble(370, 170, 230, 160, 1, hex(0x2CA86A));
    // A house in the first bubble.
    box(cr, 235, 140, 80, 64, 4, hex(0xF2A65A));
    set(cr, hex(0xD0453A));
    cairo_move_to(cr, 222, 144);
    cairo_line_to(cr, 275, 98);
    cairo_line_to(cr, 328, 144);
    cairo_close_path(cr);
    cairo_fill(cr);
    box(cr, 264, 168, 22, 36, 3, hex(0x8A5A2B));
    // A sun in the second.
    disc(cr, 485, 250, 34, hex(0xFFD23F));
    set(cr, hex(0xFFD23F));
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        cairo_move_to(cr, 485 + 46 * std::cos(a), 250 + 46 * std::sin(a));
        cairo_line_to(cr, 485 + 60 * std::cos(a), 250 + 60 * std::sin(a));
    }
    cairo_stroke(cr);
}

// Starter English: a seedling with two leaves in a pot, and the first letters beside it.
void starter(cairo_t* cr) {
    ground(cr, hex(0xFFFBE6), hex(0xFFF0B8));
    set(cr, hex(0xC8643C));
    cairo_move_to(cr, 300, 260);
    cairo_line_to(cr, 450, 260);
    cairo_line_to(cr, 430, 370);
    cairo_line_to(cr, 320, 370);
    cairo_close_path(cr);
    cairo_fill(cr);
    box(cr, 290, 245, 170, 28, 8, hex(0xA84F2C));
    set(cr, hex(0x3C9A4A));
    cairo_set_line_width(cr, 10);
    cairo_move_to(cr, 375, 246);
    cairo_curve_to(cr, 372, 200, 380, 170, 376, 140);
    cairo_stroke(cr);
    for (int side : {-1, 1}) {
        cairo_save(cr);
        cairo_translate(cr, 376 + side * 48, 150);
        cairo_rotate(cr, side * -0.45);
        cairo_scale(cr, 1, 0.5);
        cairo_arc(cr, 0, 0, 50, 0, 2 * kPi);
        cairo_restore(cr);
        set(cr, hex(0x5CC06A));
        cairo_fill(cr);
    }
    letterBlock(cr, 520, 280, 80, hex(0xE84A4A), "a");
    letterBlock(cr, 150, 290, 70, hex(0x3A7BD5), "b");
}

// Exam speaking: a microphone and a ticked checklist.
void exam(cairo_t* cr) {
    ground(cr, hex(0xE8F1FF), hex(0xCFE0FA));
    box(cr, 400, 90, 190, 240, 16, hex(0xFFFFFF));
    for (int i = 0; i < 3; ++i) {
        const double y = 140 + i * 65;
        set(cr, hex(0x2CA86A));
        cairo_set_line_width(cr, 8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, 425, y);
        cairo_line_to(cr, 440, y + 15);
        cairo_line_to(cr, 465, y - 12);
        cairo_stroke(cr);
        pageLines(cr, 485, y + 2, 80, 1);
    }
    // The microphone: a rounded head, a cradle and a stand.
    box(cr, 210, 80, 100, 160, 50, hex(0x4A5568));
    set(cr, hex(0x718096));
    cairo_set_line_width(cr, 4);
    for (int i = 1; i < 4; ++i) {
        cairo_move_to(cr, 225, 90 + i * 30);
        cairo_line_to(cr, 295, 90 + i * 30);
    }
    cairo_stroke(cr);
    set(cr, hex(0x2D3748));
    cairo_set_line_width(cr, 10);
    cairo_arc(cr, 260, 190, 75, 0.15 * kPi, 0.85 * kPi);
    cairo_stroke(cr);
    cairo_move_to(cr, 260, 265);
    cairo_line_to(cr, 260, 330);
    cairo_stroke(cr);
    box(cr, 205, 325, 110, 16, 8, hex(0x2D3748));
}

// Picture books: an open book whose left page is a picture of a tree under a sun.
void pictureBooks(cairo_t* cr) {
    ground(cr, hex(0xFFEFF3), hex(0xFFD8E2));
    openBook(cr, 375, 120, 420, 200, hex(0xD0453A), hex(0xFFFFFF));
    box(cr, 195, 140, 160, 160, 8, hex(0xD9F0FF));
    set(cr, hex(0x8BCF6A));
    cairo_rectangle(cr, 195, 260, 160, 40);
    cairo_fill(cr);
    box(cr, 266, 210, 16, 60, 3, hex(0x8A5A2B));
    disc(cr, 274, 200, 40, hex(0x3C9A4A));
    disc(cr, 325, 165, 16, hex(0xFFD23F));
    pageLines(cr, 400, 165, 140, 6);
}

// Graded reading: books stacked in steps, each higher than the last, with a flag on the top.
void gradedReading(cairo_t* cr) {
    ground(cr, hex(0xE9F7F7), hex(0xC9EBEA));
    const Rgb colours[] = {hex(0xE84A4A), hex(0xF5A623), hex(0x3CB371), hex(0x3A7BD5)};
    for (int step = 0; step < 4; ++step) {
        const double x = 190 + step * 95;
        for (int book = 0; book <= step; ++book) {
            const double y = 340 - (book + 1) * 42;
            box(cr, x, y, 88, 36, 5, colours[(step + book) % 4]);
            box(cr, x + 6, y + 8, 76, 6, 3, hex(0xFFFFFF));
        }
    }
    set(cr, hex(0x4A5568));
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, 519, 172);
    cairo_line_to(cr, 519, 90);
    cairo_stroke(cr);
    set(cr, hex(0xE84A4A));
    cairo_move_to(cr, 521, 90);
    cairo_line_to(cr, 575, 106);
    cairo_line_to(cr, 521, 122);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A speech bubble with a short word in it, its tail to the lower left (tail < 0) or right.
void wordBubble(cairo_t* cr, double x, double y, double w, double h, int tail, Rgb fill, Rgb ink, const char* word) {
    box(cr, x, y, w, h, h * 0.3, fill);
    set(cr, fill);
    const double tx = tail < 0 ? x + w * 0.2 : x + w * 0.8;
    cairo_move_to(cr, tx - 16, y + h - 2);
    cairo_line_to(cr, tx + tail * 26, y + h + 34);
    cairo_line_to(cr, tx + 16, y + h - 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    set(cr, ink);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.5);
    cairo_text_extents_t e;
    cairo_text_extents(cr, word, &e);
    cairo_move_to(cr, x + w / 2 - e.width / 2 - e.x_bearing, y + h / 2 - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, word);
}

// A child's smiling face with short hair.
void face(cairo_t* cr, double x, double y, double r, Rgb skin, Rgb hair) {
    disc(cr, x, y, r, skin);
    set(cr, hair);
    cairo_arc(cr, x, y - r * 0.1, r * 1.02, kPi * 1.05, kPi * 1.95);
    cairo_close_path(cr);
    cairo_fill(cr);
    for (int side : {-1, 1})
        disc(cr, x + side * r * 0.36, y + r * 0.05, r * 0.1, hex(0x2B2B2B));
    set(cr, hex(0xC0392B));
    cairo_set_line_width(cr, r * 0.08);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, x, y + r * 0.25, r * 0.32, 0.15 * kPi, 0.85 * kPi);
    cairo_stroke(cr);
}

// Hello: a child says "Hi!" and the teacher's bubble answers "Hello!".
void hello(cairo_t* cr) {
    ground(cr, hex(0xFFF6E0), hex(0xFFE4B3));
    face(cr, 320, 290, 80, hex(0xF5CBA7), hex(0x6B4226));
    wordBubble(cr, 370, 60, 230, 100, -1, hex(0xFF8A3D), hex(0xFFFFFF), "Hello!");
    wordBubble(cr, 180, 50, 120, 76, 1, hex(0xFFFFFF), hex(0x3A7BD5), "Hi!");
    star(cr, 560, 260, 28, 12, hex(0xF5C02E));
    star(cr, 500, 330, 18, 8, hex(0x3CB371));
}

// Say it again: one bubble and its echo, with a round arrow between them.
void sayAgain(cairo_t* cr) {
    ground(cr, hex(0xEAF4FF), hex(0xD2E6FB));
    wordBubble(cr, 120, 90, 220, 100, -1, hex(0x3A7BD5), hex(0xFFFFFF), "Hi!");
    wordBubble(cr, 420, 200, 200, 90, 1, hex(0xFFFFFF), hex(0x3A7BD5), "Hi!");
    set(cr, hex(0xFF8A3D));
    cairo_set_line_width(cr, 12);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The bubble's word left the pen where it ended: the arrow starts a path of its own.
    cairo_new_path(cr);
    cairo_arc(cr, 380, 190, 70, -0.9 * kPi, -0.1 * kPi);
    cairo_stroke(cr);
    cairo_move_to(cr, 458, 170);
    cairo_line_to(cr, 445, 205);
    cairo_line_to(cr, 420, 175);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A bell: a rounded dome on a rim, with its clapper below.
void bell(cairo_t* cr, double x, double y, double s, Rgb c) {
    set(cr, c);
    cairo_move_to(cr, x - s * 0.55, y + s * 0.45);
    cairo_curve_to(cr, x - s * 0.45, y + s * 0.1, x - s * 0.5, y - s * 0.6, x, y - s * 0.6);
    cairo_curve_to(cr, x + s * 0.5, y - s * 0.6, x + s * 0.45, y + s * 0.1, x + s * 0.55, y + s * 0.45);
    cairo_close_path(cr);
    cairo_fill(cr);
    box(cr, x - s * 0.62, y + s * 0.4, s * 1.24, s * 0.14, s * 0.07, c);
    disc(cr, x, y + s * 0.62, s * 0.11, c);
}

// Morning chime: a sun rising behind green hills, a bell ringing above them.
void morningChime(cairo_t* cr) {
    ground(cr, hex(0xFFE8C2), hex(0xFFF6E3));
    disc(cr, 375, 300, 120, hex(0xFFC93C));
    set(cr, hex(0x7BC66A));
    cairo_move_to(cr, 0, 300);
    cairo_curve_to(cr, 160, 240, 300, 330, 420, 300);
    cairo_curve_to(cr, 540, 270, 650, 250, kWidth, 290);
    cairo_line_to(cr, kWidth, kHeight);
    cairo_line_to(cr, 0, kHeight);
    cairo_close_path(cr);
    cairo_fill(cr);
    bell(cr, 375, 120, 90, hex(0xD98E04));
    set(cr, hex(0xD98E04));
    cairo_set_line_width(cr, 6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int side : {-1, 1})
        for (double r : {80.0, 105.0}) {
            cairo_arc(cr, 375, 120, r, side < 0 ? 0.8 * kPi : -0.2 * kPi, side < 0 ? 1.2 * kPi : 0.2 * kPi);
            cairo_stroke(cr);
        }
    note(cr, 560, 120, 40, hex(0x6D4CB0));
    note(cr, 190, 150, 34, hex(0xE8505B));
}

// Songs and sounds: a rainbow xylophone and its beater, notes rising from it.
void songsAndSounds(cairo_t* cr) {
    ground(cr, hex(0xF1F8E9), hex(0xDCEFC8));
    const Rgb bars[] = {hex(0xE84A4A), hex(0xFF8A3D), hex(0xF5C02E), hex(0x3CB371), hex(0x3A7BD5), hex(0x6D4CB0)};
    box(cr, 150, 300, 420, 16, 8, hex(0x8A5A2B));
    for (int i = 0; i < 6; ++i) {
        const double h = 190 - i * 20;
        box(cr, 165 + i * 68, 310 - h / 2 - 20, 56, h, 8, bars[i]);
        disc(cr, 193 + i * 68, 310 - h / 2 - 20 + 14, 5, hex(0xFFFFFF));
    }
    set(cr, hex(0x8A5A2B));
    cairo_set_line_width(cr, 8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 600, 330);
    cairo_line_to(cr, 520, 200);
    cairo_stroke(cr);
    disc(cr, 515, 190, 16, hex(0xE84A4A));
    note(cr, 600, 130, 44, hex(0x6D4CB0));
    note(cr, 120, 110, 38, hex(0x3A7BD5));
}

// The moving square: coloured squares crossing the picture along a dotted path, a motion trail behind each.
void movingSquare(cairo_t* cr) {
    ground(cr, hex(0x2E3A59), hex(0x4A5A85));
    set(cr, hex(0xFFFFFF), 0.5);
    cairo_set_line_width(cr, 6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double dash[] = {1, 22};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_move_to(cr, 90, 320);
    cairo_curve_to(cr, 250, 120, 480, 360, 660, 110);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    struct Square {
        double x, y, angle;
        Rgb colour;
    };
    for (const auto& s : {Square{170, 235, -0.3, hex(0xE84A4A)}, Square{375, 245, 0.15, hex(0xF5C02E)},
                          Square{575, 160, -0.2, hex(0x3CB371)}}) {
        for (int trail = 3; trail >= 1; --trail) {
            set(cr, s.colour, 0.15 * (4 - trail));
            cairo_rectangle(cr, s.x - 45 - trail * 22, s.y - 8, 10, 16);
            cairo_fill(cr);
        }
        cairo_save(cr);
        cairo_translate(cr, s.x, s.y);
        cairo_rotate(cr, s.angle);
        box(cr, -42, -42, 84, 84, 10, s.colour);
        cairo_restore(cr);
    }
}

// A crayon: a coloured body with a paper band and a sharpened tip.
void crayon(cairo_t* cr, double x, double y, double angle, Rgb c) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    box(cr, -18, -110, 36, 180, 6, c);
    box(cr, -18, -60, 36, 50, 2, hex(0xFFFFFF));
    box(cr, -14, -52, 28, 34, 2, c);
    set(cr, c);
    cairo_move_to(cr, -18, 68);
    cairo_line_to(cr, 0, 110);
    cairo_line_to(cr, 18, 68);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Colour the shapes: a star half coloured in, and three crayons beside it.
void colourPage(cairo_t* cr) {
    ground(cr, hex(0xFFFFFF), hex(0xF4F1EA));
    box(cr, 120, 50, 330, 320, 12, hex(0xFFFFFF));
    cairo_save(cr);
    cairo_rectangle(cr, 120, 50, 165, 320);
    cairo_clip(cr);
    star(cr, 285, 215, 130, 55, hex(0xF5C02E));
    cairo_restore(cr);
    set(cr, hex(0x2B2B2B));
    cairo_set_line_width(cr, 5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int i = 0; i < 10; ++i) {
        const double a = -kPi / 2 + i * kPi / 5;
        const double r = i % 2 ? 55 : 130;
        i ? cairo_line_to(cr, 285 + r * std::cos(a), 215 + r * std::sin(a))
          : cairo_move_to(cr, 285 + r * std::cos(a), 215 + r * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_stroke(cr);
    crayon(cr, 530, 210, 0.25, hex(0xE84A4A));
    crayon(cr, 600, 220, 0.05, hex(0x3A7BD5));
    crayon(cr, 665, 200, -0.2, hex(0x3CB371));
}

// Reading corner: a shelf of books, a lamp and a soft armchair.
void readingCorner(cairo_t* cr) {
    ground(cr, hex(0xFDF1E7), hex(0xF6DCC6));
    set(cr, hex(0xC9A27E));
    cairo_rectangle(cr, 0, 350, kWidth, kHeight - 350);
    cairo_fill(cr);
    box(cr, 90, 150, 230, 12, 4, hex(0x8A5A2B));
    const Rgb spines[] = {hex(0xE84A4A), hex(0x3A7BD5), hex(0xF5C02E), hex(0x3CB371), hex(0x6D4CB0), hex(0xFF8A3D)};
    double x = 100;
    for (int i = 0; i < 6; ++i) {
        const double w = 22 + (i % 3) * 6;
        const double h = 70 + (i % 2) * 18;
        box(cr, x, 150 - h, w, h, 3, spines[i]);
        x += w + 6;
    }
    // The armchair: a back, two arms and a seat cushion.
    box(cr, 400, 150, 220, 170, 40, hex(0x3CA9A3));
    box(cr, 370, 230, 60, 120, 24, hex(0x2E8C87));
    box(cr, 590, 230, 60, 120, 24, hex(0x2E8C87));
    box(cr, 420, 260, 180, 60, 20, hex(0x56C2BC));
    // The lamp: a stand and a shade with its light.
    set(cr, hex(0x4A5568));
    cairo_set_line_width(cr, 8);
    cairo_move_to(cr, 260, 350);
    cairo_line_to(cr, 260, 230);
    cairo_stroke(cr);
    box(cr, 225, 342, 70, 12, 6, hex(0x4A5568));
    set(cr, hex(0xFFD23F));
    cairo_move_to(cr, 225, 235);
    cairo_line_to(cr, 240, 190);
    cairo_line_to(cr, 280, 190);
    cairo_line_to(cr, 295, 235);
    cairo_close_path(cr);
    cairo_fill(cr);
    openBook(cr, 510, 255, 110, 34, hex(0xD0453A), hex(0xFFF8E8));
}

// Exam English: a test paper marked "A+" and a pencil across it.
void examEnglish(cairo_t* cr) {
    ground(cr, hex(0xEEF3FF), hex(0xD6E2FB));
    cairo_save(cr);
    cairo_translate(cr, 330, 215);
    cairo_rotate(cr, -0.08);
    box(cr, -130, -165, 260, 330, 12, hex(0xFFFFFF));
    for (int i = 0; i < 4; ++i) {
        disc(cr, -95, -70 + i * 55, 10, i == 2 ? hex(0xE84A4A) : hex(0x3CB371));
        pageLines(cr, -70, -72 + i * 55, 150, 1);
    }
    cairo_restore(cr);
    wordBubble(cr, 400, 60, 150, 100, -1, hex(0xE84A4A), hex(0xFFFFFF), "A+");
    crayon(cr, 560, 250, 0.6, hex(0xF5C02E));
}

// First English for little ones: balloons with letters on them over a soft hill.
void firstEnglish(cairo_t* cr) {
    ground(cr, hex(0xFFF3F8), hex(0xFFDDEB));
    set(cr, hex(0x9ED98A));
    cairo_move_to(cr, 0, 350);
    cairo_curve_to(cr, 250, 300, 500, 300, kWidth, 350);
    cairo_line_to(cr, kWidth, kHeight);
    cairo_line_to(cr, 0, kHeight);
    cairo_close_path(cr);
    cairo_fill(cr);
    struct Balloon {
        double x, y;
        unsigned colour;
        const char* letter;
    };
    for (const auto& b :
         {Balloon{250, 150, 0xE84A4A, "a"}, Balloon{375, 110, 0x3A7BD5, "b"}, Balloon{500, 160, 0xF5A623, "c"}}) {
        set(cr, hex(0x8A8A8A));
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, b.x, b.y + 70);
        cairo_curve_to(cr, b.x - 15, b.y + 120, b.x + 15, b.y + 160, 375, 330);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, b.x, b.y);
        cairo_scale(cr, 0.85, 1);
        cairo_arc(cr, 0, 0, 70, 0, 2 * kPi);
        cairo_restore(cr);
        set(cr, hex(b.colour));
        cairo_fill(cr);
        disc(cr, b.x - 22, b.y - 28, 12, hex(0xFFFFFF), 0.5);
        set(cr, hex(0xFFFFFF));
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 64);
        cairo_text_extents_t e;
        cairo_text_extents(cr, b.letter, &e);
        cairo_move_to(cr, b.x - e.width / 2 - e.x_bearing, b.y - e.height / 2 - e.y_bearing);
        cairo_show_text(cr, b.letter);
    }
}

// Public speaking: a small stage between red curtains, a microphone in the light.
void publicSpeaking(cairo_t* cr) {
    ground(cr, hex(0x2B2250), hex(0x463A7A));
    set(cr, hex(0xFFF1B8), 0.35);
    cairo_move_to(cr, 330, 0);
    cairo_line_to(cr, 420, 0);
    cairo_line_to(cr, 520, 330);
    cairo_line_to(cr, 230, 330);
    cairo_close_path(cr);
    cairo_fill(cr);
    box(cr, 60, 320, 630, 60, 10, hex(0x8A5A2B));
    for (int side : {-1, 1}) {
        set(cr, hex(0xC0392B));
        const double edge = side < 0 ? 0 : kWidth;
        cairo_move_to(cr, edge, 0);
        cairo_line_to(cr, 375 + side * 200, 0);
        cairo_curve_to(cr, 375 + side * 150, 120, 375 + side * 260, 250, 375 + side * 240, 330);
        cairo_line_to(cr, edge, 330);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    box(cr, 350, 150, 50, 80, 25, hex(0x4A5568));
    set(cr, hex(0x2D3748));
    cairo_set_line_width(cr, 8);
    cairo_move_to(cr, 375, 230);
    cairo_line_to(cr, 375, 320);
    cairo_stroke(cr);
    star(cr, 470, 90, 18, 8, hex(0xFFF3C4));
    star(cr, 290, 70, 12, 5, hex(0xFFF3C4));
}

// A puzzle piece: a square with a knob on its right, a word on it.
void puzzlePiece(cairo_t* cr, double x, double y, double s, Rgb c, const char* word) {
    box(cr, x, y, s, s, s * 0.08, c);
    disc(cr, x + s, y + s / 2, s * 0.16, c);
    set(cr, hex(0xFFFFFF));
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, s * 0.3);
    cairo_text_extents_t e;
    cairo_text_extents(cr, word, &e);
    cairo_move_to(cr, x + s / 2 - e.width / 2 - e.x_bearing, y + s / 2 - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, word);
}

// Grammar: three puzzle pieces, each a word, fitting into one sentence.
void grammar(cairo_t* cr) {
    ground(cr, hex(0xF0FAF4), hex(0xD5F0E0));
    puzzlePiece(cr, 130, 150, 140, hex(0x3A7BD5), "I");
    puzzlePiece(cr, 300, 150, 140, hex(0x3CB371), "can");
    puzzlePiece(cr, 470, 150, 140, hex(0xF5A623), "sing");
    set(cr, hex(0x2B2B2B));
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 130, 330);
    cairo_line_to(cr, 610, 330);
    cairo_stroke(cr);
    disc(cr, 628, 330, 8, hex(0x2B2B2B));
}

// Science: a magnifying glass over a leaf, a ringed planet in the corner.
void science(cairo_t* cr) {
    ground(cr, hex(0xE6F7FF), hex(0xC8E9F7));
    cairo_save(cr);
    cairo_translate(cr, 300, 230);
    cairo_rotate(cr, -0.5);
    cairo_scale(cr, 1.6, 0.8);
    cairo_arc(cr, 0, 0, 80, 0, 2 * kPi);
    cairo_restore(cr);
    set(cr, hex(0x3CB371));
    cairo_fill(cr);
    set(cr, hex(0x2E8B57));
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, 200, 300);
    cairo_line_to(cr, 400, 160);
    cairo_stroke(cr);
    disc(cr, 360, 190, 90, hex(0xFFFFFF), 0.35);
    set(cr, hex(0x4A5568));
    cairo_set_line_width(cr, 14);
    cairo_arc(cr, 360, 190, 90, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 22);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 425, 255);
    cairo_line_to(cr, 500, 330);
    cairo_stroke(cr);
    disc(cr, 600, 110, 45, hex(0xF5A623));
    set(cr, hex(0x6D4CB0));
    cairo_set_line_width(cr, 6);
    cairo_save(cr);
    cairo_translate(cr, 600, 110);
    cairo_scale(cr, 1.8, 0.45);
    cairo_arc(cr, 0, 0, 45, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_stroke(cr);
}

// A check-in badge: two ribbon tails under a medal with a star and the streak's days. Earned, in colour; not yet
// earned, in greys. On a clear ground, square.
constexpr int kBadgeSide = 160;

void badge(cairo_t* cr, int days, bool earned) {
    const Rgb ribbonLeft = earned ? hex(0xE84A4A) : hex(0xB8B8B8);
    const Rgb ribbonRight = earned ? hex(0x3A7BD5) : hex(0xA0A0A0);
    const Rgb rim = earned ? hex(0xF0A500) : hex(0x9A9A9A);
    const Rgb face = earned ? hex(0xFFD23F) : hex(0xD6D6D6);
    const Rgb ink = earned ? hex(0xB36B00) : hex(0x7A7A7A);
    for (const auto& [x, c] : {std::pair{58.0, ribbonLeft}, std::pair{102.0, ribbonRight}}) {
        set(cr, c);
        cairo_move_to(cr, x - 16, 96);
        cairo_line_to(cr, x + 16, 96);
        cairo_line_to(cr, x + 16, 152);
        cairo_line_to(cr, x, 140);
        cairo_line_to(cr, x - 16, 152);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    disc(cr, 80, 70, 58, rim);
    disc(cr, 80, 70, 48, face);
    star(cr, 80, 52, 20, 9, ink);
    set(cr, ink);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 34);
    const std::string label = std::to_string(days);
    cairo_text_extents_t e;
    cairo_text_extents(cr, label.c_str(), &e);
    cairo_move_to(cr, 80 - e.width / 2 - e.x_bearing, 100 - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, label.c_str());
}

struct Cover {
    std::string name;
    std::function<void(cairo_t*)> draw;
    int width = kWidth;
    int height = kHeight;
    cairo_format_t format = CAIRO_FORMAT_RGB24;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fixture files folder>\n", argv[0]);
        return 2;
    }
    const std::vector<Cover> covers = {
        {"cover_shapes", shapes},
        {"cover_animal_songs", animals},
        {"cover_bedtime_stories", bedtime},
        {"cover_phonics", phonics},
        {"cover_phonics_songs", phonicsSongs},
        {"cover_everyday_english", everyday},
        {"cover_starter_english", starter},
        {"cover_exam_speaking", exam},
        {"cover_picture_books", pictureBooks},
        {"cover_graded_reading", gradedReading},
        {"cover_hello", hello},
        {"cover_say_again", sayAgain},
        {"cover_morning_chime", morningChime},
        {"cover_songs_and_sounds", songsAndSounds},
        {"cover_moving_square", movingSquare},
        {"cover_colour_page", colourPage},
        {"cover_reading_corner", readingCorner},
        {"cover_exam_english", examEnglish},
        {"cover_first_english", firstEnglish},
        {"cover_public_speaking", publicSpeaking},
        {"cover_grammar", grammar},
        {"cover_science", science},
        // The badges the demo student's profile names: earned and not yet.
        {"badge_streak_3", [](cairo_t* cr) { badge(cr, 3, true); }, kBadgeSide, kBadgeSide, CAIRO_FORMAT_ARGB32},
        {"badge_streak_3_grey", [](cairo_t* cr) { badge(cr, 3, false); }, kBadgeSide, kBadgeSide, CAIRO_FORMAT_ARGB32},
        {"badge_streak_7", [](cairo_t* cr) { badge(cr, 7, true); }, kBadgeSide, kBadgeSide, CAIRO_FORMAT_ARGB32},
        {"badge_streak_7_grey", [](cairo_t* cr) { badge(cr, 7, false); }, kBadgeSide, kBadgeSide, CAIRO_FORMAT_ARGB32},
    };
    int failures = 0;
    for (const auto& cover : covers) {
        cairo_surface_t* surface = cairo_image_surface_create(cover.format, cover.width, cover.height);
        cairo_t* cr = cairo_create(surface);
        cover.draw(cr);
        cairo_destroy(cr);
        const std::string path = std::string(argv[1]) + "/" + cover.name + ".png";
        if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
        cairo_surface_destroy(surface);
    }
    return failures == 0 ? 0 : 1;
}
