#pragma once

// Editing helpers shared by the text field and the text view. Positions count UTF-16 code units.

#include "ui/Keyboard.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::text_editing {

// The range cut to the text's length.
TextRange clamp(std::string_view text, TextRange range);
// The text with the range replaced.
std::string replace(std::string_view text, TextRange range, std::string_view replacement);
// The text in the range.
std::string substring(std::string_view text, TextRange range);

// Where the user-perceived characters begin (grapheme clusters: a surrogate pair, a base with its combining
// marks, an emoji sequence joined by zero-width joiners or with a skin-tone modifier), with the text's length
// as the last entry.
std::vector<size_t> characterBoundaries(std::string_view text);
size_t characterCount(std::string_view text);

// What a backspace removes: the selection, else the whole character before the caret; none at the start.
std::optional<TextRange> backwardDeletionRange(std::string_view text, TextRange selection);

} // namespace ui::text_editing
