#pragma once

#include "ui/AssociatedValues.h"
#include "ui/Image.h"
#include "ui/View.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class Label;
class ImageView;
class TabBar;

// One tab's entry: title, images and badge. Changes are reported to the bar that shows the item.
class TabBarItem : public AssociatedValues, public std::enable_shared_from_this<TabBarItem> {
public:
    TabBarItem() = default;
    TabBarItem(std::optional<std::string> title, ImageRef image, ImageRef selectedImage = nullptr)
        : title_(std::move(title)), image_(std::move(image)), selectedImage_(std::move(selectedImage)) {}
    ~TabBarItem();

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);
    // None: the image is shown when selected too.
    const ImageRef& selectedImage() const { return selectedImage_; }
    void setSelectedImage(ImageRef image);
    const EdgeInsets& imageInsets() const { return imageInsets_; }
    void setImageInsets(const EdgeInsets& insets);
    // None: no badge. An empty text shows an empty badge (as the platform does).
    const std::optional<std::string>& badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::optional<std::string> value);
    std::optional<Color> badgeColor() const { return badgeColor_; }
    void setBadgeColor(std::optional<Color> color);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // The showing bar installs it; one listener.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void notifyChanged() {
        if (changed_)
            changed_();
    }

    std::optional<std::string> title_;
    ImageRef image_;
    ImageRef selectedImage_;
    EdgeInsets imageInsets_;
    std::optional<std::string> badgeValue_;
    std::optional<Color> badgeColor_;
    long tag_ = 0;
    bool enabled_ = true;
    std::function<void()> changed_;
};

using TabBarItemRef = std::shared_ptr<TabBarItem>;

class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    // A tap selected the item (also when it was already selected).
    virtual void tabBarDidSelectItem(TabBar& /*tabBar*/, TabBarItem& /*item*/) {}
};

// The bar of tabs: items share the width equally; a tap on an enabled item's slot selects it and tells the
// delegate. Badges show at the top right of an item's image as red rounded marks with white text.
class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    TabBar();
    explicit TabBar(const Rect& frame);
    ~TabBar() override;

    const std::vector<TabBarItemRef>& items() const { return items_; }
    void setItems(std::vector<TabBarItemRef> items, bool animated = false);
    // None, or one of the items; anything else is ignored.
    TabBarItemRef selectedItem() const { return selected_.lock(); }
    void setSelectedItem(const TabBarItemRef& item);

    std::weak_ptr<TabBarDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TabBarDelegate> delegate) { delegate_ = std::move(delegate); }
    // Set by the owning controller; asked before a tap selects, and told after the delegate. Internal to the
    // tab bar controller.
    void setTapHandlers(std::function<bool(size_t index)> shouldSelect, std::function<void(size_t index)> didSelect);

    const ImageRef& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(ImageRef image);
    // The line along the top. None: the default hairline; an image: drawn in its place.
    const ImageRef& shadowImage() const { return shadowImage_; }
    void setShadowImage(ImageRef image);
    // No line at all (what the platform's empty shadow image means). Setting an image clears it.
    bool hidesShadow() const { return hidesShadow_; }
    void setHidesShadow(bool hides);
    bool showsShadowLine() const { return !hidesShadow_; }
    const std::optional<Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    // The selected item's colour is the bar's tint colour (View::tintColor).
    const std::optional<Color>& unselectedItemTintColor() const { return unselectedTint_; }
    void setUnselectedItemTintColor(std::optional<Color> color);

    // The slot of the item at the index, in the bar's coordinates; an empty rect out of range.
    Rect itemFrame(size_t index) const;
    // The view that shows the item at the index (a slot view holding image, title and badge), or none.
    std::shared_ptr<View> itemView(size_t index) const;
    // The badge view of the item at the index, or none while the item has no badge.
    std::shared_ptr<View> badgeView(size_t index) const;
    std::optional<size_t> indexOfItem(const TabBarItem* item) const;

    // Selects as a tap does: asks, selects, tells. Used by the tap handling; tests may call it directly.
    void selectItemFromUser(size_t index);

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void drawRect(cairo_t* cr, const Rect& rect) override;
    void tintColorDidChange() override;
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;

private:
    struct Slot;
    void setUp();
    void rebuildSlots();
    void refreshSlot(size_t index);
    void handleTap(Point point);

    std::vector<TabBarItemRef> items_;
    std::weak_ptr<TabBarItem> selected_;
    std::weak_ptr<TabBarDelegate> delegate_;
    std::function<bool(size_t)> shouldSelect_;
    std::function<void(size_t)> didSelect_;
    ImageRef backgroundImage_;
    ImageRef shadowImage_;
    bool hidesShadow_ = false;
    std::optional<Color> barTintColor_;
    bool translucent_ = true;
    std::optional<Color> unselectedTint_;
    std::vector<std::shared_ptr<Slot>> slots_;
};

using TabBarRef = std::shared_ptr<TabBar>;

} // namespace ui
