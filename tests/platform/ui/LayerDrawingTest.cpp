/*
 * Renders layers and views through cairo and checks the resulting pixels, along with the geometry
 * and colours the layers compute for themselves. The small tests draw at scale 1, so a point's
 * coordinates are also its pixel's, and read single pixels back through layerPixelAt. Images drawn
 * in code supply a rounded mask and a template icon. The last test combines gradients, masks,
 * tinted icons, a toolbar and date pickers in one screen, saves it as a PNG and samples that file
 * at two pixels per point.
 */
#include "ui/DatePicker.h"
#include "ui/GradientLayer.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include "platform/Calendar.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <cairo.h>

namespace {

using namespace ui;

// Channels run from 0 to 255, with colour not multiplied by alpha.
struct Pixel {
    int r, g, b, a;
};

// Unpremultiplied, at a point of a surface drawn at scale 1.
Pixel layerPixelAt(cairo_surface_t* surface, int x, int y) {
    // Cairo requires a flush before its pixel memory is read directly. The surface must hold
    // 32-bit pixels with alpha in the top byte, and x and y must lie inside it, as nothing here
    // checks them.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
    int a = (argb >> 24) & 0xFF;
    // Adding a / 2 rounds the division to nearest: a stored 64 at alpha 128 gives (64 * 255 + 64)
    // / 128 = 128. A clear pixel has no colour to recover and yields 0.
    auto un = [a](uint32_t c) { return a ? static_cast<int>((c * 255 + a / 2) / a) : 0; };
    return {un((argb >> 16) & 0xFF), un((argb >> 8) & 0xFF), un(argb & 0xFF), a};
}

// The default tolerance absorbs rounding from premultiplied storage and blending.
void expectNear(Pixel p, Pixel want, int tolerance = 3) {
    EXPECT_NEAR(p.r, want.r, tolerance);
    EXPECT_NEAR(p.g, want.g, tolerance);
    EXPECT_NEAR(p.b, want.b, tolerance);
    EXPECT_NEAR(p.a, want.a, tolerance);
}

Pixel toPixel(const Color& c) {
    // Expects components from 0 to 1; 0.5 becomes 128.
    auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    return {byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
}

SurfacePtr draw(View& view) {
    // One pixel per point lets the tests pass plain point coordinates to layerPixelAt.
    RenderOptions options;
    options.scale = 1;
    return renderView(view, options);
}

// A speech bubble's shape: an opaque rounded rectangle whose corners are clear, 30 points square.
ImageRef bubbleMaskImage() {
    return Image::draw({30, 30}, 1, false, [](cairo_t* cr) {
        double r = 10;
        // Cairo's y axis points down, so the arcs run clockwise from the top right corner, and
        // each cairo_arc joins itself to the previous one with a straight edge.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 30 - r, r, r, -M_PI / 2, 0);
        cairo_arc(cr, 30 - r, 30 - r, r, 0, M_PI / 2);
        cairo_arc(cr, r, 30 - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
    });
}

// A small tick shape, black on clear, to be used as a template.
ImageRef tickImage() {
    return Image::draw({20, 20}, 1, false, [](cairo_t* cr) {
        // The filled square spans 2 to 18 and leaves a clear rim of 2 points, so (10, 10) samples
        // the shape and (0, 0) the clear part.
        cairo_rectangle(cr, 2, 2, 16, 16);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
    });
}

class LayerDrawingTest : public testing_support::PlatformTest {};

TEST_F(LayerDrawingTest, GradientColoursFollowStopsAndDirection) {
    auto gradient = GradientLayer::create();
    gradient->setFrame({0, 0, 100, 100});
    const Color red = Color::fromHex(0xFF0000), blue = Color::fromHex(0x0000FF);
    gradient->setColors({red, blue});
    // Start and end are in unit coordinates, while at is in the layer's points. With stops at 0.75
    // and 1, y 87.5 of 100 lies at (0.875 - 0.75) / 0.25 = 0.5, an even mix.
    struct Case {
        Point start, end;
        std::vector<double> locations;
        Point at;
        Color want;
    } cases[] = {
        {{0.5, 0}, {0.5, 1}, {}, {50, 0}, red},
        {{0.5, 0}, {0.5, 1}, {}, {10, 100}, blue},
        {{0.5, 0}, {0.5, 1}, {}, {90, 50}, Color::rgba(0.5, 0, 0.5)},
        // Left to right: only x counts.
        {{0, 0.5}, {1, 0.5}, {}, {25, 99}, Color::rgba(0.75, 0, 0.25)},
        // Stops at 0.75 and 1: the first colour holds down to three quarters.
        {{0.5, 0}, {0.5, 1}, {0.75, 1}, {0, 60}, red},
        {{0.5, 0}, {0.5, 1}, {0.75, 1}, {0, 87.5}, Color::rgba(0.5, 0, 0.5)},
        // Locations that do not match the colours are ignored: spread evenly.
        {{0.5, 0}, {0.5, 1}, {0.2}, {0, 50}, Color::rgba(0.5, 0, 0.5)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(toString(c.at));
        gradient->setStartPoint(c.start);
        gradient->setEndPoint(c.end);
        gradient->setLocations(c.locations);
        Color got = gradient->colorAtPoint(c.at);
        EXPECT_NEAR(got.red, c.want.red, 1e-9);
        EXPECT_NEAR(got.blue, c.want.blue, 1e-9);
        EXPECT_NEAR(got.alpha, c.want.alpha, 1e-9);
    }

    // Drawn as computed: the cover's shade, clear above three quarters and black 0.2 at the bottom.
    auto cover = View::create(Rect{0, 0, 40, 100});
    cover->setBackgroundColor(Color::whiteColor());
    auto shade = GradientLayer::create();
    shade->setFrame({0, 0, 40, 100});
    shade->setColors({Color::clearColor(), Color::blackColor().withAlpha(0.2)});
    shade->setLocations({0.75, 1.0});
    cover->layer().addSublayer(shade);
    auto surface = draw(*cover);
    expectNear(layerPixelAt(surface.get(), 20, 50), {255, 255, 255, 255});
    // The middle of row 99 is 98% of the way from 75 to 100, so the black has alpha 0.196 and
    // white drops to about 255 * 0.804 = 205. The wider tolerance allows for how the gradient is
    // sampled.
    expectNear(layerPixelAt(surface.get(), 20, 99), {206, 206, 206, 255}, 4);
}

TEST_F(LayerDrawingTest, LayerContentsFollowTheGravity) {
    auto layer = Layer::create();
    layer->setFrame({0, 0, 100, 50});
    layer->setContents(Image::withColor(Color::redColor(), {20, 10}, 2)); // 40 × 20 pixels
    // The contents scale divides the pixel size: 40 × 20 pixels are 20 × 10 points at scale 2,
    // centred at (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20. Both resizing modes fill the layer
    // because image and layer are both 2:1.
    struct Case {
        ContentsGravity gravity;
        double scale;
        Rect want;
    } cases[] = {
        {ContentsGravity::Resize, 1, {0, 0, 100, 50}},       {ContentsGravity::ResizeAspect, 1, {0, 0, 100, 50}},
        {ContentsGravity::Center, 1, {30, 15, 40, 20}},      {ContentsGravity::Center, 2, {40, 20, 20, 10}},
        {ContentsGravity::BottomRight, 2, {80, 40, 20, 10}},
    };
    for (auto& c : cases) {
        layer->setContentsGravity(c.gravity);
        layer->setContentsScale(c.scale);
        EXPECT_EQ(layer->contentsRect(), c.want) << static_cast<int>(c.gravity);
    }
    layer->setContents(Image::withColor(Color::redColor(), {10, 10}));
    // A square must grow to 100 × 100 to cover the width, so it overhangs the 50-point height by
    // 25 above and below.
    layer->setContentsGravity(ContentsGravity::ResizeAspectFill);
    EXPECT_EQ(layer->contentsRect(), (Rect{0, -25, 100, 100}));
}

// Chat bubbles: the photo is cut to a bubble by a mask whose contents are a stretchable image.
TEST_F(LayerDrawingTest, AStretchableImageMaskCutsTheViewToABubble) {
    auto photo = View::create(Rect{0, 0, 120, 60});
    photo->setBackgroundColor(Color::fromHex(0x3366CC));
    struct Case {
        const char* name;
        bool capsFromImage; // the caps come from the image's insets, else from contentsCenter
    } cases[] = {{"stretchable image", true}, {"contents centre", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mask = Layer::create();
        mask->setFrame(photo->bounds());
        if (c.capsFromImage) {
            mask->setContents(bubbleMaskImage()->resizableWithCapInsets({12, 12, 12, 12}));
        } else {
            mask->setContents(bubbleMaskImage());
            // The centre is given as fractions of the image: it starts at 12 of 30 points and is 6
            // wide, which leaves the same 12-point caps as the insets. They are larger than the
            // 10-point radius, so the whole curve stays in the unstretched part.
            mask->setContentsCenter({12.0 / 30, 12.0 / 30, 6.0 / 30, 6.0 / 30});
        }
        photo->layer().setMask(mask);
        auto surface = draw(*photo);
        expectNear(layerPixelAt(surface.get(), 60, 30), {0x33, 0x66, 0xCC, 255});
        // The corner's curve keeps its 10-point radius however large the bubble is.
        EXPECT_EQ(layerPixelAt(surface.get(), 1, 1).a, 0);
        EXPECT_EQ(layerPixelAt(surface.get(), 118, 58).a, 0);
        expectNear(layerPixelAt(surface.get(), 1, 30), {0x33, 0x66, 0xCC, 255});
        expectNear(layerPixelAt(surface.get(), 60, 1), {0x33, 0x66, 0xCC, 255});
        // Inside the capped corner's curve; a corner stretched with the rest would have cut this away.
        EXPECT_EQ(layerPixelAt(surface.get(), 12, 3).a, 255);
    }
}

TEST_F(LayerDrawingTest, TemplateImagesTakeTheTintColour) {
    auto parent = View::create(Rect{0, 0, 60, 20});
    parent->setTintColor(Color::fromHex(0x02BD00));
    // Without its own tint a view uses the parent's green. Only AlwaysTemplate recolours here; the
    // original and automatic modes keep the image's black, even with a tint set.
    struct Case {
        ImageRenderingMode mode;
        std::optional<Color> ownTint;
        Pixel want;
    } cases[] = {
        {ImageRenderingMode::AlwaysTemplate, std::nullopt, {0x02, 0xBD, 0x00, 255}},
        {ImageRenderingMode::AlwaysTemplate, Color::whiteColor(), {255, 255, 255, 255}},
        {ImageRenderingMode::AlwaysOriginal, std::nullopt, {0, 0, 0, 255}},
        {ImageRenderingMode::Automatic, Color::redColor(), {0, 0, 0, 255}},
    };
    for (auto& c : cases) {
        auto view = View::create<ImageView>(tickImage()->withRenderingMode(c.mode));
        view->setFrame({0, 0, 20, 20});
        view->setTintColor(c.ownTint);
        parent->addSubview(view);
        auto surface = draw(*parent);
        SCOPED_TRACE(static_cast<int>(c.mode));
        expectNear(layerPixelAt(surface.get(), 10, 10), c.want);
        EXPECT_EQ(layerPixelAt(surface.get(), 0, 0).a, 0) << "the clear parts stay clear";
        // The parent is shared by all the cases, so each view is taken out before the next one is
        // drawn in the same place.
        view->removeFromSuperview();
    }
    auto image = tickImage()->withRenderingMode(ImageRenderingMode::AlwaysTemplate);
    // Making an image stretchable must carry its template mode over to the new image.
    EXPECT_TRUE(image->resizableWithCapInsets({5, 5, 5, 5})->isTemplate());
    EXPECT_FALSE(image->withRenderingMode(ImageRenderingMode::AlwaysOriginal)->isTemplate());
}

TEST_F(LayerDrawingTest, GradientBubbleTemplateAndDatePickerPicture) {
    platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
    // The destructor also runs when an ASSERT leaves the test early, so the zone set above does
    // not stay in force for later tests.
    struct ZoneBack {
        ~ZoneBack() { platform::Calendar::setDefaultTimeZone(""); }
    } zoneBack;
    auto window = View::create<Window>(Screen::main().bounds());
    window->setBackgroundColor(Color::fromHex(0xEFEFF4));

    // A cover with its shade: clear down to three quarters, then black 0.2.
    auto cover = View::create(Rect{0, 0, 375, 160});
    cover->setBackgroundColor(Color::fromHex(0xF5A623));
    auto coverShade = GradientLayer::create();
    coverShade->setFrame(cover->bounds());
    coverShade->setColors({Color::clearColor(), Color::blackColor().withAlpha(0.2)});
    // Three quarters of 160 points is 120, so the cover keeps its plain colour above y 120, where
    // it is sampled later.
    coverShade->setLocations({0.75, 1.0});
    cover->layer().addSublayer(coverShade);
    auto diagonal = GradientLayer::create();
    diagonal->setFrame({20, 20, 120, 90});
    diagonal->setColors({Color::fromHex(0x4A90E2), Color::fromHex(0x50E3C2), Color::fromHex(0xB8E986)});
    diagonal->setStartPoint({0, 0});
    diagonal->setEndPoint({1, 1});
    cover->layer().addSublayer(diagonal);
    window->addSubview(cover);

    // A photo message cut to a bubble.
    auto photo = View::create<ImageView>(Image::draw({200, 120}, 2, true, [](cairo_t* cr) {
        cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 120);
        cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.6, 0.95);
        cairo_pattern_add_color_stop_rgb(sky, 1, 0.95, 0.85, 0.6);
        cairo_set_source(cr, sky);
        cairo_paint(cr);
        // The context holds its own reference to the pattern, so the creator's can be released
        // here, before the circle is drawn.
        cairo_pattern_destroy(sky);
        cairo_arc(cr, 150, 40, 18, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 1, 0.95, 0.7);
        cairo_fill(cr);
    }));
    photo->setFrame({160, 20, 190, 120});
    auto bubble = Layer::create();
    bubble->setFrame(photo->bounds());
    bubble->setContents(bubbleMaskImage()->resizableWithCapInsets({12, 12, 12, 12}));
    photo->layer().setMask(bubble);
    cover->addSubview(photo);

    // Template icons in the tint colour, one with its own.
    auto icons = View::create(Rect{20, 175, 335, 30});
    icons->setTintColor(Color::fromHex(0x02BD00));
    for (int i = 0; i < 3; ++i) {
        auto icon = View::create<ImageView>(tickImage()->withRenderingMode(ImageRenderingMode::AlwaysTemplate));
        // Inside the container at x 20, the icons start at 20, 60 and 100 in the window and span y
        // 180 to 200, which puts the first and third centres at (30, 190) and (110, 190).
        icon->setFrame({i * 40.0, 5, 20, 20});
        if (i == 2)
            icon->setTintColor(Color::fromHex(0xF44F44));
        icons->addSubview(icon);
    }
    // This image keeps its default mode and so stays black beside the tinted ones.
    auto original = View::create<ImageView>(tickImage());
    original->setFrame({120, 5, 20, 20});
    icons->addSubview(original);
    window->addSubview(icons);

    auto toolbar = View::create<Toolbar>(Rect{0, 215, 375, 44});
    auto label = [](const char* text) {
        auto l = View::create<Label>();
        l->setText(text);
        // The label is created without a frame, so it takes its size from the text before the bar
        // item wraps it.
        l->sizeToFit();
        return BarButtonItem::withCustomView(l);
    };
    toolbar->setItems({label("Cancel"), BarButtonItem::flexibleSpace(), label("Date"), BarButtonItem::flexibleSpace(),
                       label("Done")});
    window->addSubview(toolbar);

    // The pieces stack without gaps: the toolbar ends at 259, this picker at 475 and the next one
    // at 667.
    auto picker = View::create<DatePicker>(Rect{0, 259, 375, 216});
    picker->setDatePickerMode(DatePickerMode::DateAndTime);
    picker->setDate(platform::Calendar::dateFromComponents(2026, 12, 14, 20, 30));
    picker->setMinimumDate(platform::Calendar::dateFromComponents(2026, 12, 13, 9, 0));
    window->addSubview(picker);
    auto datePicker = View::create<DatePicker>(Rect{0, 475, 375, 192});
    datePicker->setDatePickerMode(DatePickerMode::Date);
    datePicker->setDate(platform::Calendar::dateFromComponents(2015, 6, 1));
    window->addSubview(datePicker);
    window->layoutIfNeeded();

    auto path = testing_support::screenshotPath("gradient-bubble-template-picker.png");
    // The renderer returns an error when it fails, so nullopt means the file was written.
    ASSERT_EQ(renderScreenToPng(window->frame(), path), std::nullopt);
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // Point (161, 21) is one point inside the photo's top left corner, where the mask is clear.
    // The diagonal gradient ends at x 140, so just the cover's own colour can show there.
    EXPECT_EQ(layerPixelAt(png, 2 * 161, 2 * 21).a, 255) << "outside the bubble the cover shows";
    expectNear(layerPixelAt(png, 2 * 161, 2 * 21), toPixel(Color::fromHex(0xF5A623)), 4);
    expectNear(layerPixelAt(png, 2 * 30, 2 * 190), {0x02, 0xBD, 0x00, 255});
    expectNear(layerPixelAt(png, 2 * 110, 2 * 190), {0xF4, 0x4F, 0x44, 255});
    cairo_surface_destroy(png);
}

} // namespace
