#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the chat rows, named by what they colour.
namespace MVChatStyle {

// ---- bubbles

// A sent message's bubble in a chat.
inline constexpr ui::Color kSentBubble = ui::Color::fromHex(0xBBEE77);
// The bubbles of the rows over a call's video: sent ones light, received ones dark.
inline constexpr ui::Color kSentCallBubble = ui::Color::fromHex(0xFFFFFF, 0.6);
inline constexpr ui::Color kReceivedCallBubble = ui::Color::fromHex(0x000000, 0.4);
// Over a bubble while it is pressed.
inline constexpr ui::Color kPressedBubbleMark = ui::Color::blackColor().withAlpha(0.1);
// The line between a text and its translation, in a sent and in a received bubble.
inline constexpr ui::Color kSentTranslationLine = ui::Color::fromHex(0x99C360);
inline constexpr ui::Color kTranslationLine = MVPalette::kSeparator;

// ---- text

// A message's text, and the titles of cards and links.
inline constexpr ui::Color kMessageText = MVPalette::kTextBlack;
// A received message's text over a call's video.
inline constexpr ui::Color kCallMessageText = ui::Color::fromHex(0xFFFFFF);
// A notice the service writes into the chat.
inline constexpr ui::Color kSystemText = MVPalette::kRed;
// Sender names, the line under a bubble, a received clip's length, card briefs and small print.
inline constexpr ui::Color kCaption = MVPalette::kTextLight;
// A sent clip's length.
inline constexpr ui::Color kSentDuration = ui::Color::fromHex(0x69AB2F);
// The time and tip rows between messages.
inline constexpr ui::Color kTip = MVPalette::kTextSoft;
// The body of check-in cards.
inline constexpr ui::Color kCardBody = MVPalette::kTextBody;
// What a card puts forward: the check-in title, its day counts, a transfer's amount.
inline constexpr ui::Color kCardHighlight = MVPalette::kOrange;

} // namespace MVChatStyle
