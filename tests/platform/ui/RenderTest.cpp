/*
 * Renders small view trees through Cairo and checks the result pixel by pixel, from a PNG read
 * back from disk and from a surface in memory. expectPixel() samples through renderPixelAt(),
 * which undoes Cairo's premultiplied alpha so that expected colours can be written plainly. Sample
 * positions are in pixels, so in the PNG test, drawn at scale 2, they are twice the view
 * coordinates.
 */
#include "ui/Text.h"
#include "ui/View.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include "support/PlatformTest.h"

#include <cairo.h>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace ui;

// Mixes Chinese and Latin characters, so a single drawText() call has to draw two scripts from one
// font request.
class PlainTextView : public View {
public:
    using View::View;
    void drawRect(cairo_t* cr, const Rect& rect) override {
        TextStyle style;
        style.font = Font::boldSystemFontOfSize(14);
        style.color = Color::blackColor();
        drawText(cr, "你好 Hello", style, rect);
    }
};

struct RenderPixel {
    int r, g, b, a;
};

// Reads one pixel of a Cairo image surface with 4 bytes per pixel. x and y must lie inside it, as
// nothing checks them. Rows are stride bytes apart, which may be more than width * 4.
RenderPixel renderPixelAt(cairo_surface_t* surface, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    int a = (argb >> 24) & 0xFF;
    // Colours are stored multiplied by alpha; dividing restores them, and a / 2 rounds to the
    // nearest value. With c = 64 and a = 128 it gives (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0
    // instead of a division by zero.
    auto unpremultiply = [a](uint32_t c) { return a ? static_cast<int>((c * 255 + a / 2) / a) : 0; };
    return {unpremultiply((argb >> 16) & 0xFF), unpremultiply((argb >> 8) & 0xFF), unpremultiply(argb & 0xFF), a};
}

// The position is in pixels and loses its fraction. The tolerance leaves room for rounding in
// blending, and the trace adds the position to a failure message.
void expectPixel(cairo_surface_t* surface, Point at, RenderPixel expected, int tolerance = 3) {
    RenderPixel p = renderPixelAt(surface, static_cast<int>(at.x), static_cast<int>(at.y));
    SCOPED_TRACE(toString(at));
    EXPECT_NEAR(p.r, expected.r, tolerance);
    EXPECT_NEAR(p.g, expected.g, tolerance);
    EXPECT_NEAR(p.b, expected.b, tolerance);
    EXPECT_NEAR(p.a, expected.a, tolerance);
}

class RenderTest : public testing_support::PlatformTest {};

TEST_F(RenderTest, DrawsAComposedScreenToPng) {
    auto window = View::create<Window>(Rect{0, 0, 120, 100});
    window->setBackgroundColor(Color::whiteColor());

    auto red = View::create(Rect{0, 0, 20, 20});
    red->setBackgroundColor(Color::fromHex(0xFF0000));
    window->addSubview(red);

    // Rounded, bordered and clipping: its child spills out of it and is cut at its edge.
    auto card = View::create(Rect{30, 10, 60, 40});
    card->setBackgroundColor(Color::fromHex(0x00FF00));
    card->layer().setCornerRadius(10);
    card->layer().setBorderWidth(2);
    card->layer().setBorderColor(Color::fromHex(0x0000FF));
    card->setClipsToBounds(true);
    window->addSubview(card);
    // Placed in the card's coordinates: in the window it spans (70, 30) to (130, 90), past the
    // card's right edge at 90 and its bottom edge at 50.
    auto spill = View::create(Rect{40, 20, 60, 60});
    spill->setBackgroundColor(Color::fromHex(0xFFFF00));
    card->addSubview(spill);

    // Half-transparent black over white gives mid grey; a scaled view covers twice its frame.
    auto veil = View::create(Rect{0, 60, 20, 20});
    veil->setBackgroundColor(Color::blackColor());
    veil->setAlpha(0.5);
    window->addSubview(veil);
    auto scaled = View::create(Rect{100, 80, 10, 10});
    scaled->setBackgroundColor(Color::fromHex(0xFF00FF));
    // Scaling about the centre (105, 85) makes it cover (95, 75) to (115, 95).
    scaled->setTransform(AffineTransform::makeScale(2, 2));
    window->addSubview(scaled);
    auto hidden = View::create(Rect{0, 0, 120, 100});
    hidden->setBackgroundColor(Color::blackColor());
    // If it were drawn it would blacken the window, and the checks for white below would fail.
    hidden->setHidden(true);
    window->addSubview(hidden);

    auto text = View::create<PlainTextView>(Rect{25, 60, 70, 20});
    window->addSubview(text);

    testing_support::TempDir dir;
    auto path = (dir.path() / "screen.png").string();
    ASSERT_EQ(renderViewToPng(*window, path), std::nullopt);
    // Keeps a copy to look at when the variable names an existing folder; copy_file() does not
    // create one and throws on failure. Overwriting lets repeated runs use the same folder.
    if (const char* keep = std::getenv("MORAVIN_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(path, std::string(keep) + "/render-test.png",
                                   std::filesystem::copy_options::overwrite_existing);

    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // When loading fails Cairo returns an error surface, not null, so the status is checked before
    // the pixels are read.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The main screen's scale: 2 pixels per point.
    EXPECT_EQ(cairo_image_surface_get_width(png), 240);
    EXPECT_EQ(cairo_image_surface_get_height(png), 200);

    const RenderPixel white{255, 255, 255, 255}, redPx{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
        yellow{255, 255, 0, 255}, magenta{255, 0, 255, 255};
    expectPixel(png, {20, 20}, redPx);
    expectPixel(png, {50, 20}, white);
    expectPixel(png, {80, 40}, green);   // inside the card, (10, 10) in its coordinates
    expectPixel(png, {61, 21}, white);   // the card's rounded corner is cut away
    expectPixel(png, {100, 21}, blue);   // top border
    expectPixel(png, {160, 70}, yellow); // the spilling child inside the card
    expectPixel(png, {178, 70}, blue);   // right border drawn above the child
    expectPixel(png, {200, 70}, white);  // clipped beyond the card
    expectPixel(png, {150, 105}, white); // clipped below the card
    // Half of 255 is 127.5, so the wider tolerance leaves room for rounding either way.
    expectPixel(png, {20, 140}, {128, 128, 128, 255}, 4);
    expectPixel(png, {192, 152}, magenta); // (96, 76): inside the scaled view only because of its scale
    expectPixel(png, {228, 188}, magenta); // (114, 94)
    expectPixel(png, {236, 196}, white);   // (118, 98): beyond the scaled view

    // The text leaves dark pixels in its box and nothing outside it.
    int dark = 0;
    // The text's box, (25, 60) to (95, 80), in pixels. It lies between the veil, which ends at x =
    // 40, and the scaled view, which starts at 190, so dark pixels here come from the text.
    for (int y = 120; y < 160; ++y)
        for (int x = 50; x < 190; ++x)
            if (renderPixelAt(png, x, y).r < 100)
                ++dark;
    EXPECT_GT(dark, 100);
    cairo_surface_destroy(png);
}

TEST_F(RenderTest, FreeLayersAndScaleOption) {
    auto root = View::create(Rect{0, 0, 10, 10});
    root->setBackgroundColor(Color::whiteColor());
    auto overlay = Layer::create();
    overlay->setFrame({0, 0, 5, 10});
    overlay->setBackgroundColor(Color::blackColor().withAlpha(0.2));
    // A layer added directly, with no view of its own, has to be drawn too: 20% black over white
    // gives 255 * 0.8 = 204 on the left half.
    root->layer().addSublayer(overlay);
    RenderOptions options;
    options.scale = 1;
    auto surface = renderView(*root, options);
    EXPECT_EQ(cairo_image_surface_get_width(surface.get()), 10);
    expectPixel(surface.get(), {2, 5}, {204, 204, 204, 255});
    expectPixel(surface.get(), {7, 5}, {255, 255, 255, 255});
    overlay->removeFromSuperlayer();
    EXPECT_TRUE(root->layer().sublayers().empty());
}

TEST_F(RenderTest, ReportsAnUnwritablePath) {
    auto view = View::create(Rect{0, 0, 4, 4});
    // The parent folders do not exist; the failure has to come back as a message.
    auto error = renderViewToPng(*view, (sandboxRoot() / "missing" / "dir" / "x.png").string());
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
}

} // namespace
