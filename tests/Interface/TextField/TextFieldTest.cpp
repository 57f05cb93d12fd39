/*
 * Checks the geometry, drawing and defaults of the text fields and the style of the search bar.
 * Some tests ask a field's rect methods directly, and a laid-out field then shows that layout
 * arrives at the same inset rects. The drawing tests render a single field off screen and read
 * alpha from the Cairo surface, so they see outline, fill and text position but not colour. The
 * last test puts the controls in a window, types through the driver and takes a picture that is
 * only checked for being non-empty.
 */
#include "Interface/Skin/QBSkin.h"
#include "Interface/TextField/MVDefaultTextField.h"
#include "Interface/TextField/MVSearchBar.h"
#include "Interface/TextField/MVTextField.h"

#include "../InterfaceTest.h"
#include "ui/Nib.h"
#include "ui/render/Renderer.h"

#include <cairo.h>

namespace {

using namespace ui;

class TextFieldTest : public testing_support::InterfaceTest {};

TEST_F(TextFieldTest, TextEditingAndPlaceholderRectsKeepInsideTheInsets) {
    const Rect bounds{0, 0, 200, 40};
    struct Case {
        const char* name;
        std::shared_ptr<MVTextField> field;
        TextBorderStyle border;
        // Insets are given as top, left, bottom, right: 4, 12, 6, 8 on 200 by 40 leaves x 12, y 4,
        // width 200 - 12 - 8 = 180 and height 40 - 4 - 6 = 30. The rounded border takes a further
        // 7 from each side, giving x 19 and width 166, and nothing from the height.
        Rect text;
    };
    auto insetField = View::create<MVTextField>(bounds);
    insetField->setTextEdgeInsets(4, 12, 6, 8);
    auto roundField = View::create<MVTextField>(bounds);
    roundField->setTextEdgeInsets(4, 12, 6, 8);
    Case cases[] = {
        {"plain", View::create<MVTextField>(bounds), TextBorderStyle::None, {0, 0, 200, 40}},
        {"default", View::create<MVDefaultTextField>(bounds), TextBorderStyle::None, {10, 0, 180, 40}},
        {"insets", insetField, TextBorderStyle::None, {12, 4, 180, 30}},
        // The platform's own margin of a bordered style comes first.
        {"insets, rounded", roundField, TextBorderStyle::RoundedRect, {19, 4, 166, 30}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->setBorderStyle(c.border);
        EXPECT_EQ(c.field->textRectForBounds(bounds), c.text);
        EXPECT_EQ(c.field->editingRectForBounds(bounds), c.text);
        EXPECT_EQ(c.field->placeholderRectForBounds(bounds), c.text) << "the placeholder sits where typing starts";
        // Insets move only the text; the border keeps the full bounds.
        EXPECT_EQ(c.field->borderRectForBounds(bounds), bounds);
    }
}

TEST_F(TextFieldTest, DefaultsAndLayoutUseTheHooks) {
    auto field = View::create<MVDefaultTextField>(Rect{20, 100, 300, 44});
    EXPECT_EQ(field->borderColor(), Color::clearColor());
    EXPECT_EQ(field->contentColor(), Color::clearColor());
    EXPECT_EQ(field->cornerRadius(), 8);
    EXPECT_EQ(field->textEdgeInsets(), (EdgeInsets{0, 10, 0, 10}));
    field->setPlaceholder("请输入手机号");
    window->addSubview(field);
    ASSERT_TRUE(driver->type(field, "138")) << driver->lastError();
    window->layoutIfNeeded();
    EXPECT_EQ(field->text(), "138");
    // Layout rects are in the field's own coordinates: x is 10 rather than 30, and the width is
    // 300 - 10 - 10 = 280.
    EXPECT_EQ(field->textLayoutRect(), (Rect{10, 0, 280, 44}));
    EXPECT_EQ(field->placeholderLayoutRect(), (Rect{10, 0, 280, 44}));
}

// Alpha of the pixel at a point of the field, drawn alone at scale 2.
int alphaAt(MVTextField& field, Point point) {
    auto surface = renderView(field, {2, Color::clearColor()});
    // Cairo may hold back pending drawing, so the surface has to be flushed before its pixels are
    // read directly.
    cairo_surface_flush(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int x = static_cast<int>(point.x * 2), y = static_cast<int>(point.y * 2);
    // Rows are stride bytes apart and a pixel takes 4 bytes, with alpha last in a little-endian
    // ARGB32 word. Point (0.25, 20) becomes pixel (0, 40). The point must lie inside the field,
    // since the index is used as computed.
    return data[y * stride + x * 4 + 3];
}

TEST_F(TextFieldTest, BoxIsAHalfPointRoundedOutlineInsideTheBounds) {
    auto field = View::create<MVTextField>(Rect{0, 0, 100, 40});
    // Clear colours draw nothing.
    EXPECT_EQ(alphaAt(*field, {50, 0.1}), 0);
    field->setBorderColor(Color::blackColor());
    EXPECT_GT(alphaAt(*field, {50, 0.25}), 0); // the top edge
    EXPECT_GT(alphaAt(*field, {0.25, 20}), 0); // the left edge
    EXPECT_EQ(alphaAt(*field, {50, 20}), 0);   // not filled
    EXPECT_EQ(alphaAt(*field, {0.5, 0.5}), 0); // the corner is rounded off
    field->setContentColor(Color::whiteColor());
    EXPECT_EQ(alphaAt(*field, {50, 20}), 255);
    field->setCornerRadius(0);
    // With square corners the outline reaches the outermost pixel, (0, 0).
    EXPECT_GT(alphaAt(*field, {0.3, 0.3}), 0);
    field->setBorderColor(std::nullopt);
    field->setContentColor(std::nullopt);
    EXPECT_EQ(alphaAt(*field, {50, 20}), 0);
}

// The leftmost column (in points) holding ink, drawn alone at scale 2; -1 for none.
double firstInkColumn(MVTextField& field) {
    auto surface = renderView(field, {2, Color::clearColor()});
    cairo_surface_flush(surface.get());
    const int width = cairo_image_surface_get_width(surface.get());
    const int height = cairo_image_surface_get_height(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    // Columns form the outer loop, so the first hit is the leftmost one whatever its row; column
    // 21 comes back as 10.5.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (data[y * stride + x * 4 + 3] > 0)
                return x / 2.0;
    return -1;
}

TEST_F(TextFieldTest, ThePlaceholderIsDrawnWhereTypedTextStarts) {
    auto field = View::create<MVDefaultTextField>(Rect{0, 0, 200, 40});
    field->setPlaceholder("国");
    field->layoutIfNeeded();
    const double placeholderInk = firstInkColumn(*field);
    // A result of -1, meaning no ink at all, fails this check too.
    EXPECT_GE(placeholderInk, 10) << "inside the left inset";
    field->setText("国");
    field->layoutIfNeeded();
    // The same character is used both times, so its shape cannot shift the ink; the tolerance is
    // one pixel at scale 2.
    EXPECT_NEAR(firstInkColumn(*field), placeholderInk, 0.5);
}

TEST_F(TextFieldTest, SearchBarIsMinimalFromEveryStart) {
    EXPECT_EQ(View::create<MVSearchBar>()->searchBarStyle(), SearchBarStyle::Minimal);
    Nib::registerNib("SearchHeader", [](NibContext&) -> std::vector<std::shared_ptr<View>> {
        return {View::create<MVSearchBar>(Rect{0, 0, 375, 44})};
    });
    auto bar = Nib::loadFirst<MVSearchBar>("SearchHeader");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->searchBarStyle(), SearchBarStyle::Minimal);
}

TEST_F(TextFieldTest, FieldsWithChinesePlaceholdersPicture) {
    auto skin = QBSkin::sharedManager();
    window->setBackgroundColor(skin->colorForKey("view_background"));
    auto search = View::create<MVSearchBar>(Rect{0, 20, 375, 44});
    search->setPlaceholder("搜索老师、课程");
    window->addSubview(search);

    const char* placeholders[] = {"请输入手机号", "请输入验证码", "请输入密码"};
    std::vector<std::shared_ptr<MVDefaultTextField>> fields;
    for (int i = 0; i < 3; ++i) {
        // Tops fall at 90, 150 and 210, which leaves 270 for the boxed field below.
        auto field = View::create<MVDefaultTextField>(Rect{20, 90.0 + i * 60, 335, 44});
        field->setPlaceholder(placeholders[i]);
        field->setFont(Font::systemFontOfSize(15));
        field->setBorderColor(Color::fromHex(0xD8D8D8));
        field->setContentColor(Color::whiteColor());
        window->addSubview(field);
        fields.push_back(field);
    }
    auto boxed = View::create<MVTextField>(Rect{20, 270, 335, 44});
    boxed->setTextEdgeInsets(0, 40, 0, 10);
    boxed->setBorderColor(Color::fromHex(0xFF660E));
    // Half the height of 44, so the ends become semicircles.
    boxed->setCornerRadius(22);
    boxed->setPlaceholder("请输入昵称");
    window->addSubview(boxed);
    ASSERT_TRUE(driver->type(fields[0], "13800138000")) << driver->lastError();
    ASSERT_TRUE(driver->type(boxed, "你好")) << driver->lastError();
    driver->hideKeyboard();
    EXPECT_FALSE(screenshot("text-fields").empty());
}

} // namespace
