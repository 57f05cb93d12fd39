#pragma once

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"

#include <cmath>
#include <memory>
#include <string>

// What the collapsible rows' layouts share.
namespace MVRowsLayout {

inline constexpr double kTopMargin = 12;
// Between the collapsed text and "展开全部...".
inline constexpr double kShowAllGap = 6;
inline constexpr ui::Color kBriefColor = MVPalette::kTextDark;
inline constexpr ui::Color kShowAllColor = MVPalette::kGreen;

inline std::string showAllText() {
    return platform::StringTable::shared().localizedString("展开全部...");
}

// A wrapping text that shows only the lines its height holds.
inline std::shared_ptr<ui::Label> briefLabel(double fontSize) {
    auto brief = MVCellLayout::label(fontSize, kBriefColor);
    brief->setNumberOfLines(0);
    brief->setClipsToBounds(true);
    return brief;
}

// Whole lines of the font in the height, cut to an integer.
inline long linesInHeight(double height, const ui::Font& font) {
    double line = font.lineHeight();
    if (!(line > 0) || !(height > 0))
        return 0;
    return static_cast<long>(std::trunc(height / line));
}

} // namespace MVRowsLayout
