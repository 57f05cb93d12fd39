#pragma once

#include "ui/AssociatedValues.h"
#include "ui/Color.h"
#include "ui/Image.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace ui {

class View;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// Numbered as the platform numbers them; only the spaces change the bar's layout, the others show their
// name as a title.
enum class BarButtonSystemItem {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Compose = 7,
    Reply = 8,
    Action = 9,
    Organize = 10,
    Bookmarks = 11,
    Search = 12,
    Refresh = 13,
    Stop = 14,
    Camera = 15,
    Trash = 16,
    Play = 17,
    Pause = 18,
    Rewind = 19,
    FastForward = 20,
};

// An entry of a navigation bar: a custom view, a title or image button, or a space. Held by shared_ptr.
// Changes are reported to whoever shows the item (the navigation bar), which lays out again.
class BarButtonItem : public AssociatedValues, public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void()>;

    BarButtonItem() = default;
    virtual ~BarButtonItem();

    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style, Action action = {});
    static std::shared_ptr<BarButtonItem> withImage(ImageRef image, BarButtonItemStyle style, Action action = {});
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, Action action = {});
    // A fixed space; the width may be negative, which pulls the next item towards the bar's edge.
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);
    static std::shared_ptr<BarButtonItem> flexibleSpace();

    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isFixedSpace() const { return systemItem_ == BarButtonSystemItem::FixedSpace; }
    bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItem::FlexibleSpace; }

    // Zero means "as wide as the content"; a fixed space uses it as its extent.
    double width() const { return width_; }
    void setWidth(double width);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }

    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    // What a tap on a title or image item does: the action, when enabled and set.
    void performAction();

    // The view the bar shows for the item: the custom view, or a button made once for a title, image or
    // system item. None for spaces.
    std::shared_ptr<View> barView();

    // Called on every change that affects layout or look; the showing bar installs it. One listener.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void notifyChanged();
    void refreshButton();

    std::shared_ptr<View> customView_;
    std::shared_ptr<View> button_; // made for title, image and system items
    std::optional<std::string> title_;
    ImageRef image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> systemItem_;
    double width_ = 0;
    bool enabled_ = true;
    std::optional<Color> tintColor_;
    long tag_ = 0;
    Action action_;
    std::function<void()> changed_;
};

using BarButtonItemRef = std::shared_ptr<BarButtonItem>;

} // namespace ui
