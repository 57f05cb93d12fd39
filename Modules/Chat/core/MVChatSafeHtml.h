#pragma once

#include "ui/Font.h"
#include "ui/Text.h"

#include <cstddef>
#include <optional>
#include <string>

// Styled text from an HTML line that someone else wrote (the live room's system lines). The line is parsed by
// an HTML5 parser made for hostile input and only a whitelist becomes style: text, b/strong, i/em, u, br, and
// the colour and size of font and span. Every other element gives its text only; script, style and the like
// give nothing; nothing is fetched or run. Bytes that are not UTF-8 become U+FFFD first.
//
// The parser's tree building costs grow with the depth of open elements, so before it sees the line the markup
// is rewritten: only whitelisted tags are passed on (every other "<" as text), nested at most kMaxDepth deep and
// kMaxTags in all; tags past either bound are dropped and their text kept. Any line then reads in time linear in
// its length.
class MVChatSafeHtml {
public:
    struct Options {
        ui::Font font = ui::Font::systemFontOfSize(17);
        ui::Color color = ui::Color::blackColor();
        // When set, every run takes this font (sizes and weights of the markup are not used).
        std::optional<ui::Font> fixedFont;
    };

    // Longer input is cut (at a character's start) before parsing: a line is short.
    static constexpr size_t kMaxBytes = 64 * 1024;
    // Styles nested deeper than this are flattened into the one around them.
    static constexpr size_t kMaxDepth = 16;
    // Tags past this many in a line are dropped: formatting closed out of order is reopened by the parser for
    // the text that follows, so the depth alone does not bound its work.
    static constexpr size_t kMaxTags = 256;

    static ui::AttributedString attributedStringFromHtml(const std::string& html, const Options& options);
    static ui::AttributedString attributedStringFromHtml(const std::string& html) {
        return attributedStringFromHtml(html, Options{});
    }

    // The bytes with every sequence that is not UTF-8 replaced by U+FFFD.
    static std::string mendUtf8(const std::string& bytes);
    // The line as the parser is given it: whitelisted tags only, in the canonical form, within the bounds above.
    static std::string boundedMarkup(const std::string& html);
};
