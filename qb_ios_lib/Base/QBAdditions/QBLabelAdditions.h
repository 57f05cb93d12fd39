#pragma once

#include "ui/Font.h"
#include "ui/Geometry.h"

#include <string>

// Text measuring for cells and hint labels.
struct UILabelQBAdditions {
    // The text wrapped at the width: the width itself when the text wraps or is wider, else the text's own;
    // both rounded up to whole points. Main run loop only.
    static ui::Size calculateSizeWithText(const std::string& text, const ui::Font& font, double constantWidth);
    static double calculateHeightWithText(const std::string& text, const ui::Font& font, double constantWidth);
};
