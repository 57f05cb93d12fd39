/*
 * Shows one piece of plain or attributed text and answers questions about its size and about the
 * character or link under a point. Setters store their value and ask for a redraw, and those that
 * can alter the measured size also invalidate the intrinsic size. textStyle() folds the
 * highlighted, enabled and shadow state into the stored style, and both measuring and placement
 * start from its result. Drawing and hit testing share placementInBounds(), so a point is matched
 * against the same line layout that is drawn for that rectangle.
 */
#include "ui/Label.h"

#include <cairo.h>
#include <cmath>

namespace ui {

Label::Label() : Label(Rect{}) {}

Label::Label(const Rect& frame) : View(frame) {
    style_.numberOfLines = 1;
    style_.lineBreakMode = LineBreakMode::TruncateTail;
    setUserInteractionEnabled(false);
    // drawRect() paints the text and no background, so the label must not claim to cover what lies
    // behind it.
    setOpaque(false);
}

void Label::changed() {
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void Label::setText(const std::string& text) {
    // An equal string still goes through while attributed text is set, because the attributes then
    // have to be dropped.
    if (text == text_ && !attributedText_)
        return;
    willChange("text");
    // The assignment sits between the two notices, so valueForKey("text") gives the old string at
    // willChange and the new one at didChange.
    text_ = text;
    attributedText_.reset();
    didChange("text");
    changed();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
    willChange("text");
    // The plain string has to be taken before the move on the next line. text_ stays filled for
    // attributed text too, since drawing and hit testing check it for emptiness.
    text_ = text ? text->string() : std::string();
    attributedText_ = std::move(text);
    didChange("text");
    changed();
}

void Label::setFont(const Font& font) {
    style_.font = font;
    changed();
}

void Label::setTextColor(const Color& color) {
    style_.color = color;
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(std::optional<Color> color) {
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    style_.alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // Zero means no fixed limit, and negative counts are stored as zero.
    style_.numberOfLines = lines < 0 ? 0 : lines;
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    style_.lineBreakMode = mode;
    changed();
}

void Label::setLineSpacing(double spacing) {
    style_.lineSpacing = spacing;
    changed();
}

void Label::setShadowColor(std::optional<Color> color) {
    shadowColor_ = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(Size offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

void Label::setPreferredMaxLayoutWidth(double width) {
    preferredMaxLayoutWidth_ = width;
    // This width feeds intrinsicContentSize() and not the drawing, so no redraw is requested.
    invalidateIntrinsicContentSize();
}

TextStyle Label::textStyle() const {
    TextStyle style = style_;
    // The highlight colour wins over the disabled look: a disabled label that is highlighted with
    // such a colour keeps its full alpha. Otherwise disabling halves the alpha, 0.8 becoming 0.4.
    if (highlighted_ && highlightedTextColor_)
        style.color = *highlightedTextColor_;
    else if (!enabled_)
        style.color = style.color.withAlpha(style.color.alpha * 0.5);
    if (shadowColor_)
        style.shadow = TextShadow{*shadowColor_, shadowOffset_};
    return style;
}

TextMetrics Label::measure(double width) const {
    TextStyle style = textStyle();
    // A single line is laid out unwrapped and cut at the width when drawn.
    double wrap = style.numberOfLines == 1 || !(width > 0) ? kTextUnlimited : width;
    return attributedText_ ? measureText(*attributedText_, style, wrap) : measureText(text_, style, wrap);
}

Size Label::sizeThatFits(Size size) const {
    Size fitted = measure(size.width).size;
    // Rounding up keeps a whole-number frame large enough for the text: 41.2 by 16.5 becomes 42 by
    // 17.
    return {std::ceil(fitted.width), std::ceil(fitted.height)};
}

Size Label::intrinsicContentSize() const {
    // A width of 0 reaches measure() as unlimited, so without a preferred width the text is
    // measured unwrapped.
    return sizeThatFits({preferredMaxLayoutWidth_ > 0 ? preferredMaxLayoutWidth_ : 0, 0});
}

Rect Label::textRectForBounds(const Rect& bounds, int numberOfLines) const {
    TextStyle style = textStyle();
    style.numberOfLines = numberOfLines;
    double wrap = numberOfLines == 1 ? kTextUnlimited : bounds.width();
    TextMetrics metrics =
        attributedText_ ? measureText(*attributedText_, style, wrap) : measureText(text_, style, wrap);
    // The text is centred vertically and its height is capped by the bounds: 20 high in bounds of
    // 50 from y 0 starts at y 15.
    double height = std::min(metrics.size.height, bounds.height());
    return {bounds.minX(), bounds.minY() + (bounds.height() - height) / 2, bounds.width(), height};
}

Label::Placement Label::placementInBounds(const Rect& rect) const {
    TextStyle style = textStyle();
    // Whole lines only: as many as the height holds, within the limit. Lines in larger fonts (a heading in the
    // text) make the count by the label's own font too low, so lines that all fit are all kept.
    double lineHeight = style.font.lineHeight() + style.lineSpacing;
    // The last line has no spacing below it, so one spacing is added back. With a font line height
    // of 20, spacing 4 and a height of 68, (68 + 4 + 0.5) / 24 gives 3 lines. At least one line is
    // kept however low the rectangle is.
    int fit = lineHeight > 0
                  ? std::max(1, static_cast<int>(std::floor((rect.height() + style.lineSpacing + 0.5) / lineHeight)))
                  : 1;
    const bool allFit = style.numberOfLines != 1 && measure(rect.width()).size.height <= rect.height() + 0.5;
    if (!allFit && (style.numberOfLines == 0 || style.numberOfLines > fit))
        style.numberOfLines = style.numberOfLines == 1 ? 1 : fit;
    Rect textRect = textRectForBounds(rect, style.numberOfLines);
    if (style.numberOfLines == 1) {
        // One line: cut at the width (with an ellipsis for the truncating modes), never wrapped.
        bool ellipsize = style.lineBreakMode == LineBreakMode::TruncateHead ||
                         style.lineBreakMode == LineBreakMode::TruncateTail ||
                         style.lineBreakMode == LineBreakMode::TruncateMiddle;
        if (!ellipsize) {
            Size natural = measure(0).size;
            Rect line = textRect;
            // A short line keeps the full width so that its alignment still works. A longer one
            // gets its natural width and is aligned left, so clipping 300 to 200 shows the first
            // 200.
            line.size.width = std::max(natural.width, rect.width());
            if (natural.width > rect.width())
                style.alignment = TextAlignment::Left;
            return {style, line, true};
        }
    }
    return {style, textRect, false};
}

void Label::drawRect(cairo_t* cr, const Rect& rect) {
    if (text_.empty())
        return;
    Placement placement = placementInBounds(rect);
    if (placement.clipped) {
        // Save and restore must stay paired under the same condition, or the clip would leak into
        // later drawing on this context.
        cairo_save(cr);
        cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
        cairo_clip(cr);
    }
    attributedText_ ? drawText(cr, *attributedText_, placement.style, placement.rect)
                    : drawText(cr, text_, placement.style, placement.rect);
    if (placement.clipped)
        cairo_restore(cr);
}

std::optional<size_t> Label::characterIndexAtPoint(Point point) const {
    if (text_.empty() || !bounds().contains(point))
        return std::nullopt;
    Placement placement = placementInBounds(bounds());
    // The ui:: prefix is needed, since the bare name would find this member function instead of
    // the free one.
    return attributedText_ ? ui::characterIndexAtPoint(*attributedText_, placement.style, placement.rect, point)
                           : ui::characterIndexAtPoint(AttributedString(text_), placement.style, placement.rect, point);
}

std::optional<std::string> Label::linkAtPoint(Point point) const {
    if (!attributedText_)
        return std::nullopt;
    auto index = characterIndexAtPoint(point);
    return index ? attributedText_->linkAtIndex(*index) : std::nullopt;
}

std::optional<nlohmann::json> Label::valueForKey(const std::string& key) const {
    if (key == "text")
        return nlohmann::json(text_);
    return View::valueForKey(key);
}

} // namespace ui
