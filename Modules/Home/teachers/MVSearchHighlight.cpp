#include "Discovery/MVSearchHighlight.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/Utf16.h"
#include "ui/Font.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace {

// Each character folded, with the unit where it starts; one entry past the end marks the text's length.
struct Folded {
    std::vector<UChar32> characters;
    std::vector<size_t> starts;
};

Folded fold(const std::u16string& text) {
    Folded folded;
    folded.characters.reserve(text.size());
    folded.starts.reserve(text.size() + 1);
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
        folded.starts.push_back(static_cast<size_t>(index));
        UChar32 character = 0;
        U16_NEXT(text.data(), index, length, character);
        folded.characters.push_back(u_foldCase(character, U_FOLD_CASE_DEFAULT));
    }
    folded.starts.push_back(text.size());
    return folded;
}

// The start of the grapheme cluster that holds the unit (the unit itself when a cluster starts there).
size_t graphemeStartAtOrBefore(const std::u16string& units, size_t unit) {
    if (unit == 0 || unit >= units.size())
        return std::min(unit, units.size());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", units.data(), static_cast<int32_t>(units.size()), &status), ubrk_close);
    // The iterator reads a unit inside a pair as the start of that pair, and would then look before it.
    if (U16_IS_TRAIL(units[unit]) && U16_IS_LEAD(units[unit - 1]))
        --unit;
    if (U_FAILURE(status) || !breaks)
        return unit;
    const auto at = static_cast<int32_t>(unit);
    if (ubrk_isBoundary(breaks.get(), at))
        return unit;
    const int32_t before = ubrk_preceding(breaks.get(), at);
    return before == UBRK_DONE ? 0 : static_cast<size_t>(before);
}

} // namespace

std::optional<MVSearchHighlight::Range> MVSearchHighlight::rangeOfKeyword(std::string_view text,
                                                                          std::string_view keyword) {
    if (keyword.empty() || text.empty())
        return std::nullopt;
    const Folded haystack = fold(platform::utf16::toUtf16(text));
    const Folded needle = fold(platform::utf16::toUtf16(keyword));
    if (needle.characters.empty() || needle.characters.size() > haystack.characters.size())
        return std::nullopt;
    auto found = std::search(haystack.characters.begin(), haystack.characters.end(),
                             std::boyer_moore_horspool_searcher(needle.characters.begin(), needle.characters.end()));
    if (found == haystack.characters.end())
        return std::nullopt;
    const auto first = static_cast<size_t>(found - haystack.characters.begin());
    const size_t start = haystack.starts[first];
    return Range{start, haystack.starts[first + needle.characters.size()] - start};
}

ui::AttributedString MVSearchHighlight::highlightedText(const std::string& text, std::string_view keyword) {
    return highlightedText(text, rangeOfKeyword(text, keyword));
}

ui::AttributedString MVSearchHighlight::highlightedText(const std::string& text, std::optional<Range> range) {
    ui::AttributedString attributed(
        text, ui::TextAttributes{.font = ui::Font::systemFontOfSize(kFontSize), .color = MVPalette::kTextBody});
    if (range && range->length > 0)
        attributed.addAttributes(range->location, range->length, ui::TextAttributes{.color = MVPalette::kGreen});
    return attributed;
}

MVSearchHighlight::ShownSign MVSearchHighlight::shownSign(std::string_view sign, std::string_view keyword) {
    std::string text(sign);
    std::replace(text.begin(), text.end(), '\n', ' ');
    auto match = rangeOfKeyword(text, keyword);
    if (!match || match->location <= kSignLeadUnits)
        return {std::move(text), match};

    std::u16string units = platform::utf16::toUtf16(text);
    // Back to the start of what the reader sees as one character: half a flag, an accent or a skin tone left
    // without its base would show alone after the ellipsis.
    const size_t cut = graphemeStartAtOrBefore(units, match->location - kSignLeadUnits);
    if (cut == 0)
        return {std::move(text), match};
    std::string shown = kEllipsis;
    shown += platform::utf16::toUtf8(std::u16string_view(units).substr(cut));
    // The match itself was not moved, only what lies before it: mark it where it now stands rather than
    // searching again, which could find the keyword in the ellipsis.
    const size_t ellipsisUnits = platform::utf16::length(kEllipsis);
    return {std::move(shown), Range{match->location - cut + ellipsisUnits, match->length}};
}
