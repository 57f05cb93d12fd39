#pragma once

#include "ui/Color.h"

// The colours of the framework's own widgets (badges, toasts, the progress box, segment views), named by what they
// colour.
namespace MVInterfaceStyle {

// Badge dots and count badges.
inline constexpr ui::Color kBadge = ui::Color::systemRedColor();
// A segment view's selected title and indicator until its owner chooses one.
inline constexpr ui::Color kSegmentSelected = ui::Color::redColor();
// Behind a toast's text.
inline constexpr ui::Color kToastBackground = ui::Color::colorWithWhite(0, 0.7);
// The progress box behind its spinner and caption.
inline constexpr ui::Color kProgressBox = ui::Color::colorWithWhite(0, 0.8);

} // namespace MVInterfaceStyle
