/*
 * Shows an image and a title side by side over an optional background, each chosen by the
 * control's state. The setters fill per-state tables and call updateContent, which copies the
 * values for the current state into the image view and the label and asks for layout and drawing.
 * layoutSubviews then has layoutContent place both parts, while drawRect paints the background
 * itself. The title is measured through the label, so updateContent has to run before sizes are
 * asked for.
 */
#include "ui/Button.h"

#include <algorithm>

#include <cmath>

namespace ui {

namespace {
constexpr double kTitleFontSize = 15;
constexpr Color kSystemDisabledTitleColor = Color::colorWithWhite(0.56, 1);
constexpr double kSystemHighlightedAlpha = 0.2;
} // namespace

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    return std::make_shared<Button>(Rect{}, type);
}

Button::Button() : Button(Rect{}) {}

// Both subviews have to exist before updateContent, which uses them without a null test. They
// start hidden and are shown once there is something in them. A Custom button gets a stored white
// title color, while a System one can derive its color in titleColorForState.
Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
    setOpaque(false);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setHidden(true);
    addSubview(imageView_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFontOfSize(kTitleFontSize));
    titleLabel_->setHidden(true);
    addSubview(titleLabel_);
    if (type_ == ButtonType::Custom)
        titleColors_[ControlStateNormal] = Color::whiteColor();
    updateContent();
}

// The whole state mask has to match before the normal state is tried: for highlighted and disabled
// together, an entry for highlighted alone is not used. The result points into the table, so it is
// valid until that entry is erased, and it is null when neither entry exists.
template <class T> const T* Button::lookup(const std::map<unsigned, T>& table, unsigned state) {
    if (auto it = table.find(state); it != table.end())
        return &it->second;
    if (auto it = table.find(ControlStateNormal); it != table.end())
        return &it->second;
    return nullptr;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    // Clearing a state's value lets it show the normal state's again.
    if (title)
        titles_[state] = std::move(title);
    else
        titles_.erase(state);
    updateContent();
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    if (color)
        titleColors_[state] = color;
    else
        titleColors_.erase(state);
    updateContent();
}

void Button::setImage(ImageRef image, unsigned state) {
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    updateContent();
}

void Button::setBackgroundImage(ImageRef image, unsigned state) {
    if (image)
        backgroundImages_[state] = std::move(image);
    else
        backgroundImages_.erase(state);
    updateContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    auto* title = lookup(titles_, state);
    return title ? *title : std::nullopt;
}

std::optional<Color> Button::titleColorForState(unsigned state) const {
    // A System button with a color stored for the normal state uses it in every state without one
    // of its own, so the gray and the dimming below apply only when nothing is found.
    if (auto* color = lookup(titleColors_, state); color && *color)
        return *color;
    if (type_ != ButtonType::System)
        return std::nullopt;
    // Disabled wins over highlighted when both bits are set. While highlighted, a tint with alpha
    // 0.5 gets alpha 0.1.
    if (state & ControlStateDisabled)
        return kSystemDisabledTitleColor;
    Color tint = tintColor();
    return state & ControlStateHighlighted ? tint.withAlpha(tint.alpha * kSystemHighlightedAlpha) : tint;
}

Color Button::currentTitleColor() const {
    return titleColorForState(state()).value_or(Color::whiteColor());
}

ImageRef Button::imageForState(unsigned state) const {
    auto* image = lookup(images_, state);
    return image ? *image : nullptr;
}

ImageRef Button::backgroundImageForState(unsigned state) const {
    auto* image = lookup(backgroundImages_, state);
    return image ? *image : nullptr;
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentEdgeInsets_ = insets;
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

// sizeThatFits does not read the title and image insets, so the intrinsic size stays valid here,
// unlike in setContentEdgeInsets.
void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleEdgeInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageEdgeInsets_ = insets;
    setNeedsLayout();
}

void Button::stateDidChange() {
    updateContent();
    Control::stateDidChange();
}

void Button::updateContent() {
    auto title = currentTitle();
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setTextColor(currentTitleColor());
    titleLabel_->setHidden(!title || title->empty());
    auto image = currentImage();
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    // System buttons fade their image while pressed.
    imageView_->setAlpha(type_ == ButtonType::System && isHighlighted() ? kSystemHighlightedAlpha : 1);
    setNeedsLayout();
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

Size Button::titleSize() const {
    auto title = currentTitle();
    if (!title || title->empty())
        return {};
    // The label answers for the text updateContent gave it last.
    return titleLabel_->sizeThatFits({});
}

Size Button::imageSize() const {
    auto image = currentImage();
    return image ? image->size() : Size{};
}

void Button::layoutContent(const Rect& content, Rect* imageRect, Rect* titleRect) const {
    Size image = imageSize();
    // An image larger than the button is scaled down to fit it, its proportions kept: it never covers what lies
    // around the button (a photo picked into a form's small button).
    if (image.width > content.size.width || image.height > content.size.height) {
        // A zero dimension is left out of the ratio to avoid dividing by it. A 200 by 100 image in
        // a 50 by 40 space uses min(0.25, 0.4) and becomes 50 by 25.
        const double scale = std::min(image.width > 0 ? content.size.width / image.width : 1.0,
                                      image.height > 0 ? content.size.height / image.height : 1.0);
        // A content rectangle with a negative size would give a negative scale, hence the floor at
        // 0.
        image = {std::max(0.0, image.width * scale), std::max(0.0, image.height * scale)};
    }
    Size title = titleSize();
    auto h = contentHorizontalAlignment();
    auto v = contentVerticalAlignment();
    // The title gives way when both do not fit.
    title.width = std::max(0.0, std::min(title.width, content.size.width - image.width));
    // An image 20 wide and a title 40 wide, centered in 100, start at 20 and 40 from the left
    // edge.
    double total = image.width + title.width;
    double x = content.minX();
    if (h == ContentHorizontalAlignment::Center)
        x += (content.size.width - total) / 2;
    else if (h == ContentHorizontalAlignment::Right)
        x = content.minX() + content.size.width - total;
    // Fill keeps the left edge as its start, and the title takes all the width the image leaves.
    if (h == ContentHorizontalAlignment::Fill)
        title.width = std::max(0.0, content.size.width - image.width);
    // Takes the size by value, so the full height used for Fill changes the placed rectangle and
    // not the caller's size. Insets shift a part but do not shrink it: when centered, a left inset
    // of 10 moves it 5 to the right.
    auto place = [&](Size s, double left, const EdgeInsets& in) {
        double top;
        if (v == ContentVerticalAlignment::Top)
            top = content.minY();
        else if (v == ContentVerticalAlignment::Bottom)
            top = content.minY() + content.size.height - s.height;
        else if (v == ContentVerticalAlignment::Fill) {
            top = content.minY();
            s.height = content.size.height;
        } else
            top = content.minY() + (content.size.height - s.height) / 2;
        // Insets move the part the way they would move a rectangle aligned that way.
        double dx = h == ContentHorizontalAlignment::Left    ? in.left
                    : h == ContentHorizontalAlignment::Right ? -in.right
                                                             : (in.left - in.right) / 2;
        double dy = v == ContentVerticalAlignment::Top      ? in.top
                    : v == ContentVerticalAlignment::Bottom ? -in.bottom
                                                            : (in.top - in.bottom) / 2;
        return Rect{left + dx, top + dy, s.width, s.height};
    };
    if (imageRect)
        *imageRect = place(image, x, imageEdgeInsets_);
    if (titleRect)
        *titleRect = place(title, x + image.width, titleEdgeInsets_);
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const {
    Rect title;
    layoutContent(contentRect, nullptr, &title);
    return title;
}

Rect Button::imageRectForContentRect(const Rect& contentRect) const {
    Rect image;
    layoutContent(contentRect, &image, nullptr);
    return image;
}

// Ignores the size offered and uses the image's full size, before any scaling. A 20 by 20 image, a
// 40 by 18 title and content insets of 5 on each side give 70 by 30.
Size Button::sizeThatFits(Size) const {
    Size image = imageSize();
    Size title = titleSize();
    return {image.width + title.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
            std::max(image.height, title.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    Rect content = contentRectForBounds(bounds());
    Rect imageRect, titleRect;
    layoutContent(content, &imageRect, &titleRect);
    imageView_->setFrame(imageRect);
    titleLabel_->setFrame(titleRect);
    // Kept on top of anything added later, as the platform keeps them.
    bringSubviewToFront(imageView_);
    // Raised last, so the title lies above the image where insets make them overlap.
    bringSubviewToFront(titleLabel_);
}

void Button::drawRect(cairo_t* cr, const Rect& rect) {
    if (auto background = currentBackgroundImage())
        background->drawInRect(cr, backgroundRectForBounds(rect));
}

} // namespace ui
