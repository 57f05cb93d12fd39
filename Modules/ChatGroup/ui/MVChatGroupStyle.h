#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the group screens, named by what they colour.
namespace MVChatGroupStyle {

// The brief's background and its introduction row.
inline constexpr ui::Color kBriefBackground = MVPalette::kSectionBackground;
// The brief's bottom button: green on white for a member, white on green for anyone else.
inline constexpr ui::Color kJoinGreen = ui::Color::fromHex(0x00BF2A);
inline constexpr ui::Color kJoinGreenHighlighted = ui::Color::fromHex(0x00AC25);
inline constexpr ui::Color kJoinWhite = ui::Color::fromHex(0xFFFFFF);
inline constexpr ui::Color kJoinWhiteHighlighted = MVPalette::kHighlight;
inline constexpr ui::Color kButtonLine = MVPalette::kSeparator;
// Texts of the brief and of the search rows.
inline constexpr ui::Color kGroupName = MVPalette::kTextDark;
inline constexpr ui::Color kGroupDetail = MVPalette::kTextSoft;
inline constexpr ui::Color kGroupSign = MVPalette::kTextMedium;
inline constexpr ui::Color kHotHeaderBackground = ui::Color::fromHex(0xFFFFFF);
// The introduction editor's border.
inline constexpr ui::Color kEditorBorder = ui::Color::fromHex(0xDCDCDC);
// The information page's quit button and the members' delete buttons.
inline constexpr ui::Color kQuitRed = ui::Color::fromHex(0xF44F44);
inline constexpr ui::Color kQuitRedHighlighted = ui::Color::fromHex(0xDC4740);

// The join requests' rows: white whether touched or not, a green accept button.
inline constexpr ui::Color kAskRowBackground = ui::Color::fromHex(0xFFFFFF);
inline constexpr ui::Color kAcceptGreen = kJoinGreen;
inline constexpr ui::Color kAcceptGreenHighlighted = kJoinGreenHighlighted;
inline constexpr ui::Color kAcceptTitle = kJoinWhite;

} // namespace MVChatGroupStyle
