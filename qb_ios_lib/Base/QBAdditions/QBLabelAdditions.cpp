/*
 * Measures text in two passes: wrapped at the given width, then as a single line in a shared
 * label, whose height shows whether the first pass needed more lines.
 */
#include "Base/QBAdditions/QBLabelAdditions.h"

#include "ui/Label.h"
#include "ui/Text.h"

#include "platform/MainLoopChecker.h"

#include <cmath>

namespace {
// Shared and unlocked: measuring happens on the main run loop only.
ui::Label& singleLineLabel() {
    static auto* label = new ui::Label();
    return *label;
}
} // namespace

ui::Size UILabelQBAdditions::calculateSizeWithText(const std::string& text, const ui::Font& font,
                                                   double constantWidth) {
    MV_CHECK_MAIN_LOOP();
    ui::TextStyle style;
    style.font = font;
    style.numberOfLines = 0;
    style.lineBreakMode = ui::LineBreakMode::WordWrap;
    ui::Size bounding = ui::measureText(text, style, constantWidth).size;

    ui::Label& label = singleLineLabel();
    // The label keeps its state between calls, so everything that affects the height is set again
    // before measuring.
    label.setNumberOfLines(1);
    label.setFont(font);
    label.setText(text);
    double singleLine = label.sizeThatFits({0, 0}).height;

    // With a limit of 200 and a line height of 20, a 150 x 40 result reports width 200, and 150 x
    // 20 reports 150.
    double width = bounding.height > singleLine || bounding.width > constantWidth ? constantWidth : bounding.width;
    return {std::ceil(width), std::ceil(bounding.height)};
}

double UILabelQBAdditions::calculateHeightWithText(const std::string& text, const ui::Font& font,
                                                   double constantWidth) {
    return calculateSizeWithText(text, font, constantWidth).height;
}
