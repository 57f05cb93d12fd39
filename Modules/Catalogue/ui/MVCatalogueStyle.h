/*
 * Keeps the catalogue's colours as compile-time constants in one place, so that views which should
 * match read the same value.
 */
#pragma once

#include "ui/Color.h"

// The colours of the catalogue's screens.
struct MVCatalogueStyle {
    // The chip backgrounds are partly transparent, so what lies behind shows through: dark under
    // the white title here, light under the grey title when selected.
    static constexpr ui::Color kChipBackground = ui::Color::fromHex(0x000000, 0.4);
    static constexpr ui::Color kChipSelectedBackground = ui::Color::fromHex(0xFFFFFF, 0.6);
    static constexpr ui::Color kChipTitle = ui::Color::fromHex(0xFFFFFF);
    static constexpr ui::Color kChipSelectedTitle = ui::Color::fromHex(0x505050);
    // Where a cover is still on its way.
    static constexpr ui::Color kCoverPlaceholder = ui::Color::fromHex(0xE8E8E8);
    // Translucent as well, so it darkens a picture without hiding it.
    static constexpr ui::Color kCoverShade = ui::Color::fromHex(0x000000, 0.2);
    static constexpr ui::Color kSlotTitle = ui::Color::fromHex(0x505050);
    static constexpr ui::Color kTileTitle = ui::Color::fromHex(0x333333);
    static constexpr ui::Color kTileTitleBar = ui::Color::fromHex(0xFFFFFF);
    static constexpr ui::Color kServicerBackground = ui::Color::fromHex(0xFF8A00);
    static constexpr ui::Color kServicerTitle = ui::Color::fromHex(0xFFFFFF);
};
