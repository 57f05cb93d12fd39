/*
 * Finds web links in a label's text, styles them and reports taps on them. setText runs
 * detectLinks and passes the ranges on as attributed text, and the touch methods use linkAtPoint
 * to turn a touch back into a URL. They share tracking_ and pressedLink_: a single touch that
 * begins on a link is kept from Label until it ends or is cancelled, while other touches go to
 * Label as usual.
 */
#include "ui/LinkLabel.h"

#include "platform/Utf16.h"
#include "ui/Touch.h"

#include <cstring>

namespace ui {

namespace {

// prefix must be in lower case, since only text is folded, and at must not exceed text.size(),
// because the subtraction is unsigned.
bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// ASCII only: the bytes of a multi-byte UTF-8 character do not match, so such a character ends an
// address.
bool isAddressChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr;
}

bool isTrailingPunctuation(char c) {
    return std::strchr(".,;:!?)'\"]", c) != nullptr;
}

} // namespace

LinkLabel::LinkLabel() : LinkLabel(Rect{}) {}

LinkLabel::LinkLabel(const Rect& frame) : Label(frame) {
    setUserInteractionEnabled(true);
}

// Scans by bytes but reports location and length in UTF-16 units. After "é " the byte offset is 3,
// while the location is 2.
std::vector<LinkLabel::DetectedLink> LinkLabel::detectLinks(const std::string& text) {
    std::vector<DetectedLink> links;
    size_t i = 0;
    while (i < text.size()) {
        bool atWordStart = i == 0 || !isAddressChar(static_cast<unsigned char>(text[i - 1]));
        size_t schemeLength = 0;
        if (startsWithNoCase(text, i, "http://"))
            schemeLength = 7;
        else if (startsWithNoCase(text, i, "https://"))
            schemeLength = 8;
        else if (atWordStart && startsWithNoCase(text, i, "www."))
            schemeLength = 4;
        if (schemeLength == 0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && isAddressChar(static_cast<unsigned char>(text[end])))
            ++end;
        // Leaves the punctuation of the surrounding sentence out of the link, without ever cutting
        // into the scheme.
        while (end > i + schemeLength && isTrailingPunctuation(text[end - 1]))
            --end;
        if (end == i + schemeLength) { // a scheme with no address after it
            i = end;
            continue;
        }
        std::string url = text.substr(i, end - i);
        // The URL gains a scheme, but location and length still cover only the text as written.
        if (schemeLength == 4)
            url = "http://" + url;
        size_t location = platform::utf16::length(std::string_view(text).substr(0, i));
        links.push_back({location, platform::utf16::length(std::string_view(text).substr(i, end - i)), url});
        i = end;
    }
    return links;
}

// Text without links takes Label's plain path, so attributed text is built only when there is a
// range to style.
void LinkLabel::setText(const std::string& text) {
    auto links = detectsLinks_ ? detectLinks(text) : std::vector<DetectedLink>{};
    if (links.empty()) {
        Label::setText(text);
        return;
    }
    AttributedString attributed(text);
    for (const auto& link : links) {
        TextAttributes attributes;
        attributes.link = link.url;
        attributes.color = linkColor_;
        attributes.underline = true;
        attributed.addAttributes(link.location, link.length, attributes);
    }
    setAttributedText(std::move(attributed));
}

void LinkLabel::touchesBegan(const std::vector<Touch*>& touches, const Event& event) {
    // Clears what an earlier touch may have left, so several fingers or a touch beside a link
    // start untracked.
    pressedLink_.reset();
    tracking_ = false;
    if (touches.size() == 1)
        pressedLink_ = linkAtPoint(touches.front()->locationInView(this));
    if (!pressedLink_) {
        Label::touchesBegan(touches, event);
        return;
    }
    tracking_ = true;
}

void LinkLabel::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
    // Label never saw this touch begin, so it is not shown the moves either.
    if (!tracking_)
        Label::touchesMoved(touches, event);
}

void LinkLabel::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
    if (!tracking_) {
        Label::touchesEnded(touches, event);
        return;
    }
    tracking_ = false;
    // Taken out and cleared before the handlers run, so they find no press pending and the URL
    // stays valid whatever they do to the label.
    std::optional<std::string> pressed = std::move(pressedLink_);
    pressedLink_.reset();
    // Lifted off the link it went down on: no tap.
    if (touches.empty() || linkAtPoint(touches.front()->locationInView(this)) != pressed)
        return;
    // The handlers may replace the text or drop the label.
    auto keep = weak_from_this().lock();
    // Both are told, the delegate first. handler_ is read after the delegate returns, so a change
    // made there already counts.
    if (auto delegate = delegate_.lock())
        delegate->linkLabelDidTapLink(*this, *pressed);
    if (handler_)
        handler_(*pressed);
}

void LinkLabel::touchesCancelled(const std::vector<Touch*>& touches, const Event& event) {
    if (!tracking_) {
        Label::touchesCancelled(touches, event);
        return;
    }
    // Drops the press without reporting a tap.
    tracking_ = false;
    pressedLink_.reset();
}

} // namespace ui
