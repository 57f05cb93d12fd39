#pragma once

#include "ui/Control.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <map>
#include <optional>
#include <string>

namespace ui {

enum class ButtonType { Custom = 0, System = 1 };

// A control with a title, an image and a background image for each state. A state without a value of its
// own shows the normal state's value (so a selected and highlighted button shows the normal one unless that
// combination was given). The image sits left of the title; both are centred together in the content rect
// (the bounds less the content insets) under the content alignments, then moved by their own insets.
class Button : public Control {
public:
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    Button();
    explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state);
    void setTitleColor(std::optional<Color> color, unsigned state);
    void setImage(ImageRef image, unsigned state);
    void setBackgroundImage(ImageRef image, unsigned state);

    // The value set for exactly that state, else the normal state's.
    std::optional<std::string> titleForState(unsigned state) const;
    // For system buttons without colours of their own: the tint, faded when highlighted, grey when disabled.
    std::optional<Color> titleColorForState(unsigned state) const;
    ImageRef imageForState(unsigned state) const;
    ImageRef backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const;
    ImageRef currentImage() const { return imageForState(state()); }
    ImageRef currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Created with the button; hidden while there is no title or image.
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    const EdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);

    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImageWhenHighlighted_ = adjusts; }
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts) { adjustsImageWhenDisabled_ = adjusts; }

    Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
    Rect contentRectForBounds(const Rect& bounds) const { return bounds.inset(contentEdgeInsets_); }
    Rect titleRectForContentRect(const Rect& contentRect) const;
    Rect imageRectForContentRect(const Rect& contentRect) const;

    // Image and title side by side plus the content insets; the title and image insets do not count, as on
    // the platform.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    void layoutSubviews() override;
    void drawRect(cairo_t* cr, const Rect& rect) override;
    void tintColorDidChange() override { updateContent(); }

protected:
    void stateDidChange() override;

private:
    template <class T> static const T* lookup(const std::map<unsigned, T>& table, unsigned state);
    Size titleSize() const;
    Size imageSize() const;
    // Both rectangles, laid out together.
    void layoutContent(const Rect& contentRect, Rect* imageRect, Rect* titleRect) const;
    void updateContent();

    ButtonType type_ = ButtonType::Custom;
    std::map<unsigned, std::optional<std::string>> titles_;
    std::map<unsigned, std::optional<Color>> titleColors_;
    std::map<unsigned, ImageRef> images_;
    std::map<unsigned, ImageRef> backgroundImages_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentEdgeInsets_;
    EdgeInsets titleEdgeInsets_;
    EdgeInsets imageEdgeInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;
};

using ButtonRef = std::shared_ptr<Button>;

} // namespace ui
