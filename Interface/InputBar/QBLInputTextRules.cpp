/*
 * Applies the mention, "@" and Return rules to a text view before it edits itself. A rule that
 * takes over a change rewrites the text and caret itself, and the caller gets false so that the
 * view does not make the change again. Edits run on a UTF-16 copy, because ranges count UTF-16
 * units while the view's text is UTF-8.
 */
#include "Interface/InputBar/QBLInputTextRules.h"

#include "platform/Utf16.h"

#include <algorithm>

namespace {

constexpr char16_t kMentionEndUnit = u'\u2005';

bool isLineBreak(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == u'\u2028' || unit == u'\u2029';
}

} // namespace

std::optional<size_t> QBLInputTextRules::mentionStart(std::u16string_view text, size_t spaceIndex) {
    if (spaceIndex >= text.size() || text[spaceIndex] != kMentionEndUnit)
        return std::nullopt;
    // The test comes before the decrement, so an index of 0 ends the loop without wrapping.
    for (size_t i = spaceIndex; i-- > 0;) {
        char16_t unit = text[i];
        if (unit == u'@')
            return i;
        if (unit == kMentionEndUnit || isLineBreak(unit))
            return std::nullopt;
    }
    return std::nullopt;
}

bool QBLInputTextRules::shouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement,
                                         bool enableAt, bool returnToSubmit, const Handlers& handlers) {
    // A handler may drop the last outside reference, and the view is still used after submit
    // returns.
    auto keepAlive = textView.weak_from_this().lock();
    if (enableAt && replacement == "@" && handlers.atInputted) {
        std::u16string text = platform::utf16::toUtf16(textView.text());
        // A range past the end is clamped: {5, 2} on "hi" becomes start 2, length 0.
        size_t start = std::min(range.location, text.size());
        size_t length = std::min(range.length, text.size() - start);
        text.replace(start, length, u"@");
        textView.setText(platform::utf16::toUtf8(text));
        textView.setSelectedRange({start + 1, 0});
        // Called last, so the handler finds "@" in the text with the caret behind it, ready for
        // insertAtString().
        handlers.atInputted();
        return false;
    }
    if (enableAt && replacement.empty() && range.length == 1) {
        std::u16string text = platform::utf16::toUtf16(textView.text());
        if (auto start = mentionStart(text, range.location)) {
            // In "Hi @Bob" plus U+2005, "@" is at 3 and the space at 7, so 7 + 1 - 3 = 5 units go
            // and the caret lands at 3.
            text.erase(*start, range.location + 1 - *start);
            textView.setText(platform::utf16::toUtf8(text));
            textView.setSelectedRange({*start, 0});
            return false;
        }
    }
    if (replacement == "\n" && returnToSubmit) {
        if (!textView.text().empty() && handlers.submit) {
            // Sent as typed: a text of blanks is a message too.
            std::string text = textView.text();
            handlers.submit(text);
            textView.setText("");
        }
        // Return is swallowed even when the text is empty or nobody takes the submit.
        return false;
    }
    return true;
}

void QBLInputTextRules::insertAtString(ui::TextView& textView, const std::string& name) {
    if (name.empty())
        return;
    // Converted before it is measured: U+2005 is three bytes in UTF-8 but one unit here, so "Bob"
    // moves the caret by 4.
    std::u16string mention = platform::utf16::toUtf16(name + std::string(kMentionEnd));
    std::u16string text = platform::utf16::toUtf16(textView.text());
    size_t at = std::min(textView.selectedRange().location, text.size());
    text.insert(at, mention);
    textView.setText(platform::utf16::toUtf8(text));
    textView.setSelectedRange({at + mention.size(), 0});
}
