#pragma once

#include "Interface/Skin/MVPalette.h"
#include "ui/Color.h"

// The program screens' colours by role.
namespace MVProgramStyle {

// Behind a program row's picture while it loads, or when it has none.
inline constexpr ui::Color kPhotoBackground = ui::Color::fromHex(0xD5D5D5);
// Over the album page's header picture, under its texts.
inline constexpr ui::Color kHeaderVeil = ui::Color::fromHex(0x000000, 0.2);
// The shadow of the header's play-count icon.
inline constexpr ui::Color kCountIconShadow = ui::Color::fromHex(0x000000, 0.4);
// Behind a video or a web page's poster.
inline constexpr ui::Color kPosterBackground = ui::Color::fromHex(0x000000);
// Texts over pictures.
inline constexpr ui::Color kTextOnPicture = ui::Color::fromHex(0xFFFFFF);

} // namespace MVProgramStyle
