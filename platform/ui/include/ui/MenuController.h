#pragma once

#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Responder;

class View;

inline constexpr const char* kMenuControllerWillShowMenuNotification = "UIMenuControllerWillShowMenuNotification";
inline constexpr const char* kMenuControllerDidShowMenuNotification = "UIMenuControllerDidShowMenuNotification";
inline constexpr const char* kMenuControllerWillHideMenuNotification = "UIMenuControllerWillHideMenuNotification";
inline constexpr const char* kMenuControllerDidHideMenuNotification = "UIMenuControllerDidHideMenuNotification";

// The standard edit actions, named as the platform names them.
inline constexpr const char* kEditActionCut = "cut:";
inline constexpr const char* kEditActionCopy = "copy:";
inline constexpr const char* kEditActionPaste = "paste:";
inline constexpr const char* kEditActionSelect = "select:";
inline constexpr const char* kEditActionSelectAll = "selectAll:";
inline constexpr const char* kEditActionDelete = "delete:";

// What the edit menu asks of the first responder: a responder that can show the menu (a text input, or a
// label that becomes first responder on a long press) implements this next to its responder base.
class EditActions {
public:
    virtual ~EditActions() = default;
    // Whether the menu should offer the action (a standard name above, or a custom item's action name).
    virtual bool canPerformAction(std::string_view /*action*/) const { return false; }
    virtual void cut() {}
    virtual void copy() {}
    virtual void paste() {}
    virtual void select() {}
    virtual void selectAll() {}
    virtual void deleteSelection() {}
};

// One custom entry of the edit menu. The first responder is asked canPerformAction(action) before the item is
// offered; handler runs when the item is chosen.
struct MenuItem {
    std::string title;
    std::string action;
    std::function<void()> handler;
};

// The shared edit menu (one per process, reset between tests). It shows only while the first responder is an
// EditActions that can perform at least one of its entries: the standard actions it answers first (titles
// "Cut", "Copy", "Paste", "Select", "Select All", "Delete"), then the custom items it answers. Showing and
// hiding post will- and did- notifications (object none), the did- ones after the animation when animated.
class MenuController {
public:
    static constexpr double kAnimationDuration = 0.2;

    static MenuController& shared();

    const std::vector<MenuItem>& menuItems() const { return menuItems_; }
    void setMenuItems(std::vector<MenuItem> items);

    // The rect (in the view's coordinates) the menu points at; the view is held weakly.
    void setTargetRect(const Rect& rect, const std::shared_ptr<View>& view);
    Rect targetRect() const { return targetRect_; }
    std::shared_ptr<View> targetView() const { return targetView_.lock(); }

    bool isMenuVisible() const { return visible_; }
    void setMenuVisible(bool visible, bool animated = false);
    // The titles the menu offers now, in order.
    std::vector<std::string> visibleItemTitles() const;
    // Chooses an offered entry as a tap would: hides the menu, then runs the action. False when the menu is
    // hidden or does not offer the title; a shown menu hides all the same, as a tapped menu does.
    bool performItem(const std::string& title);

    // The first responder the menu was shown for gave up its place (a reload took its row out of the window): the
    // menu hides, as its entries would no longer reach it. Responder calls it.
    static void responderResigned(const Responder& responder);
    ~MenuController();

private:
    struct Entry {
        std::string title;
        std::string action;
        std::function<void()> run;
    };
    std::vector<Entry> offeredEntries() const;
    void post(const char* willName, const char* didName, bool animated);

    std::vector<MenuItem> menuItems_;
    Rect targetRect_;
    std::weak_ptr<View> targetView_;
    bool visible_ = false;
    std::string pendingDid_;
};

} // namespace ui
