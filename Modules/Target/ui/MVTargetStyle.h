#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the target cards and lists, named by what they colour.
namespace MVTargetStyle {

// Over the cover picture of the progress card: a dimming so the white texts read on any picture.
// Dark enough that the white words stand out 3:1 from a white cover, or from none.
inline constexpr ui::Color kCoverDimming = ui::Color::fromHex(0x000000, 0.45);
inline constexpr ui::Color kCardText = ui::Color::fromHex(0xFFFFFF);
inline constexpr ui::Color kProgressTrack = ui::Color::fromHex(0xFFFFFF, 0.35);
inline constexpr ui::Color kProgressFill = ui::Color::fromHex(0xFFC21A);
// The "进入 >" badge: white text on a faint white.
inline constexpr ui::Color kEnterBadge = ui::Color::fromHex(0xFFFFFF, 0.25);
// The invitation card.
inline constexpr ui::Color kInvitationBackground = ui::Color::fromHex(0xFFF7E8);
inline constexpr ui::Color kInvitationText = MVPalette::kTextDark;
inline constexpr ui::Color kInvitationButton = MVPalette::kOrange;
inline constexpr ui::Color kInvitationButtonTitle = ui::Color::fromHex(0xFFFFFF);
inline constexpr ui::Color kQuestionMark = MVPalette::kTextSoft;
// The students' target cards.
inline constexpr ui::Color kStudentName = MVPalette::kTextDark;
inline constexpr ui::Color kTargetFacts = MVPalette::kTextBody;
inline constexpr ui::Color kBrief = MVPalette::kTextMedium;
inline constexpr ui::Color kShowAll = MVPalette::kGreen;
inline constexpr ui::Color kTime = MVPalette::kTextSoft;
// The gap between two cards.
inline constexpr ui::Color kSpacer = MVPalette::kSectionBackground;

} // namespace MVTargetStyle
