#pragma once

#include "ui/Text.h"

#include <optional>
#include <string>

namespace ui {

// How a small subset of HTML becomes attributed text.
struct HtmlOptions {
    // The text outside any size or weight tag.
    Font font = Font::systemFontOfSize(17);
    Color color = Color::blackColor();
    // Links also get this colour and an underline; without it they look like the text around them.
    std::optional<Color> linkColor;
    // A blank line between paragraphs (a page) instead of a line break (a chat line).
    bool blankLineBetweenParagraphs = false;
    // Tags nested deeper than this are ignored; their text is kept.
    int maxDepth = 32;
    // Only this much of a page is read (cut at a character's start); the rest is not shown.
    size_t maxBytes = size_t{1} << 20;
};

// Paragraphs and blocks (p, div, h1-h6, li, tr, ...), line breaks, bold, italic, underline, strike-through,
// colour and size (<font color size>, style="color; font-size; font-weight; font-style"), links (<a href>,
// as link attributes) and the entities &amp; &lt; &gt; &quot; &apos; &nbsp; &#N; &#xN;. Blanks collapse as a
// browser collapses them. Unknown tags are ignored with their text kept; script, style and title contents
// are dropped. Any input gives some text: nothing here throws.
// What one read cost: the bytes the reader looked at, searches included (tests and benchmarks).
struct HtmlReadStats {
    size_t bytesExamined = 0;
};
AttributedString attributedStringFromHtml(const std::string& html, const HtmlOptions& options = {},
                                          HtmlReadStats* stats = nullptr);

// The page's <title>, entities decoded and blanks collapsed; "" without one.
std::string htmlTitle(const std::string& html);

// Decodes the entities of a text run.
std::string decodeHtmlEntities(const std::string& text);

} // namespace ui
