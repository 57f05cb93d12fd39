#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the wallet pages, named by what they colour.
namespace MVWalletStyle {

// The pay buttons of the transfer page, each in its payment service's colour.
inline constexpr ui::Color kWeChatPay = ui::Color::fromHex(0x00BF2A);
inline constexpr ui::Color kAlipay = ui::Color::fromHex(0x00A0E9);
inline constexpr ui::Color kPayPal = ui::Color::fromHex(0x253B80);
// The account-type row of the withdrawal account page.
inline constexpr ui::Color kAccountTypeRow = MVPalette::kSectionBackground;

} // namespace MVWalletStyle
