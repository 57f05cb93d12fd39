#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the lives' lists, rooms, chat and pages, named by what they colour.
namespace MVLiveStyle {

// ---- lists

// A live's cover before its picture arrives, and the veil over a cover in the grid.
inline constexpr ui::Color kCover = ui::Color::fromHex(0xE6E6E6);
inline constexpr ui::Color kCoverVeil = ui::Color::fromHex(0x000000).withAlpha(0.15);
// What a live's row puts forward (the enrolled flag, its state, a free price), its tips, the line under it.
inline constexpr ui::Color kRowHighlight = MVPalette::kOrange;
inline constexpr ui::Color kRowTip = MVPalette::kTextLight;
inline constexpr ui::Color kRowSeparator = MVPalette::kSeparator;

// ---- rooms

// The buttons and labels over the video: the camera, the whiteboard's close, the bar's buttons, the time.
inline constexpr ui::Color kOverVideo = ui::Color::blackColor().withAlpha(0.4);
// The note of a panel that is not there yet.
inline constexpr ui::Color kPanelNote = ui::Color::whiteColor().withAlpha(0.7);
// The chat lines: the sender's name, the translation, the text's shadow, the rule above the translation, a
// picture before it arrives.
inline constexpr ui::Color kChatName = ui::Color::fromHex(0xFFD76B);
// Under the sender's name: dark enough that the name reads over a white frame as over a red or green one.
inline constexpr ui::Color kChatNamePlate = ui::Color::rgba(0, 0, 0, 0.55);
inline constexpr ui::Color kChatTranslation = ui::Color::fromHex(0xE8E8E8);
inline constexpr ui::Color kChatShadow = ui::Color::rgba(0, 0, 0, 0.6);
inline constexpr ui::Color kChatRule = ui::Color::rgba(1, 1, 1, 0.5);
inline constexpr ui::Color kChatThumbnail = MVPalette::kImagePlaceholder;
// The room's input bar: its panel, its field and the field's text.
inline constexpr ui::Color kInputPanel = ui::Color::rgba(0, 0, 0, 0.8);
inline constexpr ui::Color kInputField = ui::Color::rgba(1, 1, 1, 0.6);
inline constexpr ui::Color kInputText = MVPalette::kTextBody;
// The reward sheet: the red packet and its gold.
inline constexpr ui::Color kRewardPacket = ui::Color::fromHex(0xE9443A);
inline constexpr ui::Color kRewardGold = ui::Color::fromHex(0xFFE2A8);

// ---- playback

// Behind the video, the played part of the slider and its track, the tip over the video.
inline constexpr ui::Color kPlaybackBackground = ui::Color::fromHex(0x202020);
inline constexpr ui::Color kPlayed = MVPalette::kOrange;
inline constexpr ui::Color kTrack = MVPalette::kSeparator;
inline constexpr ui::Color kPlaybackTip = ui::Color::blackColor().withAlpha(0.5);
// The follow button's title once the anchor is followed.
inline constexpr ui::Color kFollowedTitle = MVPalette::kTextBody;

// The viewer room's follow button: before and after following.
inline constexpr ui::Color kRoomFollow = ui::Color::fromHex(0xFF6600, 0.8);
inline constexpr ui::Color kRoomFollowed = ui::Color::fromHex(0xD0D0D0, 0.8);

// ---- pages

// Behind the viewer's pay sheet.
inline constexpr ui::Color kPaySheetDimming = ui::Color::fromHex(0x000000, 0.6);
// The price form's label.
inline constexpr ui::Color kPriceLabel = ui::Color::fromHex(0x000000);
// The detail header's cover darkens to this at its foot, under the title.
inline constexpr ui::Color kHeaderTitleFade = ui::Color::fromHex(0x000000, 0.6);
// Behind the detail header's state, over the cover.
inline constexpr ui::Color kHeaderStatePlate = ui::Color::fromHex(0x000000, 0.78);
// The detail page's notify-me title.
inline constexpr ui::Color kNotifyMe = ui::Color::fromHex(0xFF9900);

} // namespace MVLiveStyle
