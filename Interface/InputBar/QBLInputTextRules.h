#pragma once

#include "ui/TextView.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The typing rules the input bar and the input wrapper share. A mention is "@", a name and U+2005 (four-per-em
// space); the space is what makes the mention one unit for deletion. Positions count UTF-16 units.
struct QBLInputTextRules {
    // U+2005 in UTF-8.
    static constexpr std::string_view kMentionEnd = "\u2005";

    // Empty when the delegate does not answer the operation.
    struct Handlers {
        std::function<void()> atInputted;
        std::function<void(const std::string& text)> submit;
    };

    // Whether the text view may make the change itself. In order, each compared with the whole replacement:
    // "@" with a delegate that answers goes in by hand and calls atInputted; deleting a lone U+2005 removes the
    // mention it closes; Return submits the text (never a line break) while returnToSubmit is on.
    static bool shouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement,
                                 bool enableAt, bool returnToSubmit, const Handlers& handlers);

    // Inserts name + U+2005 at the start of the selection and puts the caret behind it; an empty name does
    // nothing.
    static void insertAtString(ui::TextView& textView, const std::string& name);

    // Where the mention closed by the U+2005 at spaceIndex begins: the nearest "@" before it. The search stops
    // at an earlier U+2005 or a line break, so one backspace never eats text the user typed after another
    // mention or on another line; none then.
    static std::optional<size_t> mentionStart(std::u16string_view text, size_t spaceIndex);
};
