/*
 * Builds the system font in regular or bold at the requested size. On a pad both go through
 * enlargedSystemFontOfSize, which adds kPadEnlargement to the size and records the amount in the
 * font's padEnlargement_.
 */
#include "ui/Font.h"

#include "ui/Screen.h"

namespace ui {

Font Font::systemFontOfSize(double pointSize) {
    if (Screen::main().isPad())
        return enlargedSystemFontOfSize(pointSize);
    return Font(kSystemFamily, pointSize);
}

Font Font::boldSystemFontOfSize(double pointSize) {
    if (Screen::main().isPad())
        return enlargedSystemFontOfSize(pointSize, FontWeight::Bold);
    return Font(kSystemFamily, pointSize, FontWeight::Bold);
}

Font Font::enlargedSystemFontOfSize(double pointSize, FontWeight weight) {
    Font font(kSystemFamily, pointSize + kPadEnlargement, weight);
    font.padEnlargement_ = kPadEnlargement;
    return font;
}

} // namespace ui
