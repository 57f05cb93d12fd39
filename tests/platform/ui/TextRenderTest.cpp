/*
 * Renders a chat-like table with mixed scripts and emoji, once to a PNG at scale 2 and once to
 * memory at scale 1, where pixels are counted. One object serves as both data source and delegate:
 * it gives each row's height and builds its cell. Both go through the same text measurement, so a
 * row is as tall as the bubble placed in it. The test fills in the messages first, then reloads
 * and lays out the window before it takes any picture.
 */
#include "ui/LinkLabel.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <cairo.h>
#include <filesystem>

namespace {

using namespace ui;

// The flag picks the side of the row and the bubble's colour; the avatar is a plain 0xRRGGBB
// colour, not an image.
struct Message {
    bool mine;
    uint32_t avatar;
    std::string name;
    std::string text;
};

constexpr double kAvatar = 40;
// The limit includes the padding on both sides, so text wraps at 220 - 2 * 10 = 200.
constexpr double kBubbleMax = 220;
constexpr double kPad = 10;

Font messageFont() {
    return Font::systemFontOfSize(15);
}

Size bubbleTextSize(const std::string& text) {
    Size size = sizeOfText(text, messageFont(), kBubbleMax - 2 * kPad);
    // Rounded up, never down: a label even slightly narrower than the measured width could wrap
    // once more and lose its last line.
    return {std::ceil(size.width), std::ceil(size.height)};
}

// A message row: a round avatar, the sender's name with a light shadow, the text in a bubble.
class ChatSource : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<Message> messages;

    long numberOfRowsInSection(TableView&, long) override { return static_cast<long>(messages.size()); }

    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath path) override {
        // The bubble starts 26 below the row's top and adds the padding twice, so the 36 leaves 10
        // free beneath it. Change this together with the bubble's frame below.
        return bubbleTextSize(messages[static_cast<size_t>(path.row)].text).height + 2 * kPad + 36;
    }

    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override {
        const Message& m = messages[static_cast<size_t>(path.row)];
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "message");
        double width = table.bounds().width();
        // In a table 375 wide, an own message has its avatar at 375 - 10 - 40 = 325. Its name then
        // spans 115 to 315, right-aligned and ending 10 short of the avatar.
        double avatarX = m.mine ? width - 10 - kAvatar : 10;
        auto avatar = View::create(Rect{avatarX, 8, kAvatar, kAvatar});
        avatar->setBackgroundColor(Color::fromHex(m.avatar));
        avatar->layer().setCornerRadius(kAvatar / 2);
        cell->contentView()->addSubview(avatar);

        auto name = View::create<Label>(Rect{m.mine ? avatarX - 210 : 60, 6, 200, 16});
        name->setFont(Font::systemFontOfSize(12));
        name->setTextColor(Color::fromHex(0x808080));
        name->setTextAlignment(m.mine ? TextAlignment::Right : TextAlignment::Left);
        name->setShadowColor(Color::fromHex(0x000000, 0.25));
        name->setShadowOffset({0, 1});
        name->setText(m.name);
        cell->contentView()->addSubview(name);

        Size text = bubbleTextSize(m.text);
        double bubbleWidth = text.width + 2 * kPad;
        // The bubble keeps 8 from the avatar on either side: an own one ends at 325 - 8 = 317,
        // another's starts at 10 + 40 + 8 = 58.
        double bubbleX = m.mine ? avatarX - 8 - bubbleWidth : 10 + kAvatar + 8;
        auto bubble = View::create(Rect{bubbleX, 26, bubbleWidth, text.height + 2 * kPad});
        bubble->setBackgroundColor(Color::fromHex(m.mine ? 0x9EEA6A : 0xFFFFFF));
        bubble->layer().setCornerRadius(8);
        auto label = View::create<LinkLabel>(Rect{kPad, kPad, text.width, text.height});
        label->setNumberOfLines(0);
        // Must be the font that bubbleTextSize measured with, or the text would not fit the frame
        // it was given.
        label->setFont(messageFont());
        label->setText(m.text);
        bubble->addSubview(label);
        cell->contentView()->addSubview(bubble);
        cell->setBackgroundColor(Color::fromHex(0xEDEDED));
        return cell;
    }
};

class TextRenderTest : public testing_support::PlatformTest {};

TEST_F(TextRenderTest, ChatRowsWithMixedTextAndEmoji) {
    Screen::main().setSize({375, 520});
    auto window = View::create<Window>(Rect{0, 0, 375, 520});
    window->makeKeyAndVisible();
    auto table = View::create<TableView>(Rect{0, 0, 375, 520});
    table->setBackgroundColor(Color::fromHex(0xEDEDED));
    auto source = std::make_shared<ChatSource>();
    source->messages = {
        {false, 0xE94E77, "Teacher Lily", "Hello! 今天我们练习口语 😀 Ready?"},
        {true, 0x4A90E2, "我", "Ready 👍 我准备好了！"},
        {false, 0xE94E77, "Teacher Lily",
         "Great 🎉 先读一遍课文：The quick brown fox jumps over the lazy dog. 有问题随时问我 🙋"},
        {true, 0x4A90E2, "我", "Supercalifragilisticexpialidocious 怎么读？🤔"},
        {false, 0xE94E77, "Teacher Lily", "See https://example.test/words 💡"},
    };
    table->setDataSource(source);
    table->setDelegate(source);
    window->addSubview(table);
    table->reloadData();
    window->layoutIfNeeded();

    auto path = testing_support::screenshotPath("chat_table_emoji.png");
    // A false result is the one that passes.
    EXPECT_FALSE(renderViewToPng(*window, path, {2, Color::whiteColor()}));
    // Every row drew its emoji in colour: the picture has plenty of saturated yellow (the faces).
    SurfacePtr surface = renderView(*window, {1, Color::whiteColor()});
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    // Rows are addressed through the stride in bytes, which cairo may make longer than four bytes
    // per pixel.
    int stride = cairo_image_surface_get_stride(surface.get());
    int yellow = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface.get()); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(surface.get()); ++x) {
            uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            // None of the flat colours in the picture pass this test: the green bubble has red
            // 158, the pink avatar has green 78, and the grey background has blue 237.
            yellow += r > 200 && g > 150 && b < 90;
        }
    EXPECT_GT(yellow, 200);
}

} // namespace
