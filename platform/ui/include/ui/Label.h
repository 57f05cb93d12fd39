#pragma once

#include "ui/Text.h"
#include "ui/View.h"

#include <optional>
#include <string>

namespace ui {

// One block of text, plain or attributed, drawn with pango and measured the same way. The key "text" is
// observable. Interaction is off, as the platform has it.
class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);

    const std::string& text() const { return text_; }
    // Replaces any attributed text.
    virtual void setText(const std::string& text);
    // Nothing when the text is plain.
    const std::optional<AttributedString>& attributedText() const { return attributedText_; }
    // The label's text becomes the attributed string's text.
    void setAttributedText(std::optional<AttributedString> text);

    const Font& font() const { return style_.font; }
    void setFont(const Font& font);
    const Color& textColor() const { return style_.color; }
    void setTextColor(const Color& color);
    std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment);
    // 1 by default; 0 means as many lines as the text needs.
    int numberOfLines() const { return style_.numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return style_.lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // Extra points between lines.
    double lineSpacing() const { return style_.lineSpacing; }
    void setLineSpacing(double spacing);
    // A shadow under the text; none without a colour. The offset is (0, -1) by default, as the platform has it.
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    // The wrapping width the intrinsic size uses; 0 means none.
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width);

    // The style the text is measured and drawn with, the colour as shown in the current state.
    TextStyle textStyle() const;
    // Where the text lies in the bounds: centred vertically, as many lines as fit the limit.
    Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;

    // The text's size wrapped at the given width (single-line labels never wrap), rounded up to whole
    // points. A zero or infinite width means no limit.
    // The UTF-16 index of the character drawn under the point (bounds coordinates), and the link there.
    std::optional<size_t> characterIndexAtPoint(Point point) const;
    std::optional<std::string> linkAtPoint(Point point) const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void drawRect(cairo_t* cr, const Rect& rect) override;

    std::optional<nlohmann::json> valueForKey(const std::string& key) const override;

private:
    // Where and how drawRect lays the text out in the bounds; clipped: cut at the bounds' edges.
    struct Placement {
        TextStyle style;
        Rect rect;
        bool clipped = false;
    };
    Placement placementInBounds(const Rect& bounds) const;
    TextMetrics measure(double width) const;
    void changed();

    std::string text_;
    std::optional<AttributedString> attributedText_;
    TextStyle style_;
    std::optional<Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    double preferredMaxLayoutWidth_ = 0;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
};

using LabelRef = std::shared_ptr<Label>;

} // namespace ui
