#pragma once

#include "ui/Text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The keyword marking of search result rows. Positions and lengths count UTF-16 units, as the rows' labels do.
class MVSearchHighlight {
public:
    static constexpr double kFontSize = 16;
    // Introductions whose match starts after this many units are shown from this far before the match.
    static constexpr size_t kSignLeadUnits = 20;
    static constexpr const char* kEllipsis = "...";

    struct Range {
        size_t location = 0;
        size_t length = 0;
        bool operator==(const Range&) const = default;
    };

    MVSearchHighlight() = delete;

    // The first occurrence of the keyword, compared case-insensitively (simple case folding, so every
    // character keeps its length); nothing for an empty keyword or no match. Matches start and end on whole
    // characters.
    static std::optional<Range> rangeOfKeyword(std::string_view text, std::string_view keyword);

    // The whole text in the body colour, the first occurrence of the keyword in green.
    static ui::AttributedString highlightedText(const std::string& text, std::string_view keyword);
    // The same with the green range given (none: all plain).
    static ui::AttributedString highlightedText(const std::string& text, std::optional<Range> range);

    struct ShownSign {
        std::string text;
        std::optional<Range> match;
    };
    // An introduction as its row shows it: line breaks become blanks and a match that starts after unit 20
    // is brought forward behind "...", with the 20 units before it. The cut never splits what a reader sees as
    // one character (a grapheme cluster: a flag, an accented letter, an emoji with its skin tone); it moves
    // back to the cluster's start, and a cut back at the very start shows the whole text.
    static ShownSign shownSign(std::string_view sign, std::string_view keyword);
};
