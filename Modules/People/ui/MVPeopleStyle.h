#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the people pages (teachers, students, badges, albums), named by what they colour.
namespace MVPeopleStyle {

// The teacher's accept-calls button: its title while it offers to go online, and while it offers to stop.
inline constexpr ui::Color kGoOnlineTitle = ui::Color::fromHex(0xFFFFFF);
inline constexpr ui::Color kStopTitle = MVPalette::kOrange;
// A badge's tip: the title of an earned and of a missing badge, its text, its close button.
inline constexpr ui::Color kEarnedBadgeTitle = MVPalette::kOrange;
inline constexpr ui::Color kMissingBadgeTitle = MVPalette::kTextBody;
inline constexpr ui::Color kBadgeText = MVPalette::kTextGray;
inline constexpr ui::Color kBadgeTipClose = ui::Color::fromHex(0xB4B4B4);
// The count on a badge.
inline constexpr ui::Color kBadgeCount = MVPalette::kOrange;
// The spacer rows of the badge page.
inline constexpr ui::Color kBadgeSpacer = MVPalette::kSectionBackground;
// The photo count over a page's header picture.
inline constexpr ui::Color kPhotoCount = ui::Color::fromHex(0x000000, 0.3);
// A teacher page's reserve button.
inline constexpr ui::Color kReserveButton = MVPalette::kOrange;
// The teacher's own header: its figures, their captions, and a title still under review or refused.
inline constexpr ui::Color kOwnFigure = MVPalette::kTextDark;
inline constexpr ui::Color kOwnFigureCaption = MVPalette::kTextGray;
inline constexpr ui::Color kPendingTitle = ui::Color::whiteColor().withAlpha(0.6);
// Deleting album photos.
inline constexpr ui::Color kDeleteAction = MVPalette::kRed;

} // namespace MVPeopleStyle
