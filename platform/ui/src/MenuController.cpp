/*
 * Offers an edit menu for the current responder: it works out which entries that responder can
 * perform, shows them as a bar of buttons over a target rectangle, and runs the chosen one.
 * setMenuVisible drives this, checking the entries, building a fresh view and posting the will-
 * and did- notifications. A tap comes back by title through performItem, which hides the menu
 * before it runs the entry. Entries are not stored but gathered again at each step, so they follow
 * the responder of that moment. The view on screen and the served responder live outside the
 * controller, and the target must be set before the menu is shown.
 */
#include "ui/MenuController.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "ui/Button.h"
#include "ui/EditMenuView.h"
#include "ui/Responder.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

namespace {
// Names the delayed did- notification, so that post() can cancel the request it scheduled earlier.
constexpr const char* kMenuDidOperation = "menuAnimationDidEnd";

struct StandardAction {
    const char* action;
    const char* title;
    void (EditActions::*perform)();
};

// The order here is the order on the menu; custom items come after these.
constexpr StandardAction kStandardActions[] = {
    {kEditActionCut, "Cut", &EditActions::cut},
    {kEditActionCopy, "Copy", &EditActions::copy},
    {kEditActionPaste, "Paste", &EditActions::paste},
    {kEditActionSelect, "Select", &EditActions::select},
    {kEditActionSelectAll, "Select All", &EditActions::selectAll},
    {kEditActionDelete, "Delete", &EditActions::deleteSelection},
};

// The menu's view while it is on screen; dropped with the other shared instances between tests.
struct ShownEditMenu {
    std::shared_ptr<EditMenuView> view;
};

// Returns a reference, so callers can replace or empty the slot as well as read it.
std::shared_ptr<EditMenuView>& shownView() {
    return platform::Shared<ShownEditMenu>::get()->view;
}

void showViewOf(const MenuController& menu);

// The first responder the shown menu serves (main loop only); none while the menu is hidden.
const Responder* servedResponder = nullptr;

// Empties the slot before detaching the view, so code that runs during the removal already finds
// no menu. Does nothing when no view is shown.
void removeShownView() {
    if (auto view = std::exchange(shownView(), nullptr))
        view->removeFromSuperview();
}
} // namespace

// --- EditMenuView ---

EditMenuView::EditMenuView() {
    setBackgroundColor(Color::colorWithWhite(0.12, 0.94));
    layer().setCornerRadius(7);
    setClipsToBounds(true);
}

// Replaces the whole content. The vectors stay in step: widths_[i] belongs to buttons_[i], and
// separators_[i - 1] stands before button i, so three titles give three buttons and two
// separators.
void EditMenuView::setTitles(const std::vector<std::string>& titles, std::function<void(const std::string&)> choose) {
    for (auto& button : buttons_)
        button->removeFromSuperview();
    for (auto& line : separators_)
        line->removeFromSuperview();
    buttons_.clear();
    separators_.clear();
    widths_.clear();
    // One callback shared by the buttons, which each keep it alive through their action.
    auto shared = std::make_shared<std::function<void(const std::string&)>>(std::move(choose));
    for (const auto& title : titles) {
        if (!buttons_.empty()) {
            auto line = View::create();
            line->setBackgroundColor(Color::colorWithWhite(1, 0.25));
            addSubview(line);
            separators_.push_back(line);
        }
        auto button = View::create<Button>();
        button->setTitle(title, ControlStateNormal);
        button->setTitleColor(Color::whiteColor(), ControlStateNormal);
        button->setTitleColor(Color::colorWithWhite(1, 0.5), ControlStateHighlighted);
        button->titleLabel()->setFont(Font::systemFontOfSize(kFontSize));
        button->addAction(
            [shared, title](Control&, const Event*) {
                if (*shared)
                    (*shared)(title);
            },
            ControlEventTouchUpInside);
        addSubview(button);
        buttons_.push_back(button);
        // Rounded up to a whole point before padding is added on both sides: a text 30.2 wide
        // counts as 31 + 2 * kItemPadding.
        widths_.push_back(std::ceil(button->titleLabel()->sizeThatFits({0, 0}).width) + 2 * kItemPadding);
    }
    setNeedsLayout();
}

std::vector<std::string> EditMenuView::titles() const {
    std::vector<std::string> out;
    for (const auto& button : buttons_)
        out.push_back(button->titleForState(ControlStateNormal).value_or(std::string()));
    return out;
}

// The natural size, whatever size is proposed. Each separator adds one point, so items of 50, 60
// and 70 give 182.
Size EditMenuView::sizeThatFits(Size) const {
    double width = 0;
    for (double w : widths_)
        width += w;
    width += static_cast<double>(separators_.size());
    return {width, kItemHeight};
}

void EditMenuView::layoutSubviews() {
    View::layoutSubviews();
    // Items wider than the bar (a narrow window) share what there is in proportion.
    const double natural = sizeThatFits({}).width;
    // Only ever shrinks: a bar at least as wide as its content keeps scale 1, while 150 points for
    // a natural 200 give 0.75.
    const double scale = natural > 0 && bounds().size.width < natural ? bounds().size.width / natural : 1;
    double x = 0;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (i > 0) {
            separators_[i - 1]->setFrame({x, 8, 1, kItemHeight - 16});
            x += 1;
        }
        const double width = widths_[i] * scale;
        buttons_[i]->setFrame({x, 0, width, kItemHeight});
        x += width;
    }
}

// Both rectangles must be in window coordinates, as the result becomes the frame of a direct
// subview of the window.
void EditMenuView::placeOver(const Rect& target, const Rect& windowBounds) {
    const Size natural = sizeThatFits({});
    const double width = std::min(natural.width, std::max(0.0, windowBounds.size.width - 2 * kMargin));
    double x = target.midX() - width / 2;
    // Centred on the target, then held inside the margins: a 200 wide menu over a target centred
    // at 40 would start at -60 and is moved to the left margin.
    x = std::max(windowBounds.minX() + kMargin, std::min(x, windowBounds.maxX() - kMargin - width));
    // Above the target while it clears the status bar; else under it; a target taller than the window gets the
    // menu over its middle.
    const double statusBar = 20;
    // Each check below may overrule the one before it, so their order is the order of preference;
    // the last clamp keeps the bar within the window.
    double y = target.minY() - kGap - kItemHeight;
    if (y < windowBounds.minY() + statusBar + kMargin)
        y = target.maxY() + kGap;
    if (y + kItemHeight > windowBounds.maxY() - kMargin)
        y = target.midY() - kItemHeight / 2;
    y = std::max(windowBounds.minY(), std::min(y, windowBounds.maxY() - kItemHeight));
    setFrame({x, y, width, kItemHeight});
    // Lays the buttons out now, so the bar is complete before it is added to the window.
    layoutIfNeeded();
}

std::shared_ptr<EditMenuView> EditMenuView::shown() {
    return shownView();
}

// The point is in window coordinates. A touch on the menu itself is left to its buttons; a touch
// elsewhere, or in another window, takes the menu away.
void EditMenuView::touchBeganInWindow(const Window& window, Point point) {
    auto view = shownView();
    if (!view)
        return;
    if (view->window() == &window && view->bounds().contains(view->convertPointFrom(point, nullptr)))
        return;
    auto& menu = MenuController::shared();
    // setMenuVisible returns early when the controller already counts as hidden, so a view still
    // present in that case is removed directly.
    if (menu.isMenuVisible())
        menu.setMenuVisible(false, true);
    else
        removeShownView();
}

// --- MenuController ---

MenuController& MenuController::shared() {
    return *platform::Shared<MenuController>::get();
}

void MenuController::setMenuItems(std::vector<MenuItem> items) {
    menuItems_ = std::move(items);
}

// The rect is in the view's own coordinates and is converted when the menu is shown, so a later
// call does not move a menu already on screen.
void MenuController::setTargetRect(const Rect& rect, const std::shared_ptr<View>& view) {
    targetRect_ = rect;
    targetView_ = view;
}

std::vector<MenuController::Entry> MenuController::offeredEntries() const {
    std::vector<Entry> entries;
    // A current responder that is not an EditActions, or none at all, offers nothing, custom items
    // included.
    auto* actions = dynamic_cast<EditActions*>(Responder::current());
    if (!actions)
        return entries;
    for (const auto& standard : kStandardActions) {
        if (actions->canPerformAction(standard.action)) {
            auto perform = standard.perform;
            // Captures the responder as a plain pointer, so entries are meant for use at once and
            // not for keeping.
            entries.push_back({standard.title, standard.action, [actions, perform] { (actions->*perform)(); }});
        }
    }
    // Custom items pass the same canPerformAction test as the standard ones.
    for (const auto& item : menuItems_) {
        if (actions->canPerformAction(item.action))
            entries.push_back({item.title, item.action, item.handler});
    }
    return entries;
}

std::vector<std::string> MenuController::visibleItemTitles() const {
    std::vector<std::string> titles;
    for (const auto& entry : offeredEntries())
        titles.push_back(entry.title);
    return titles;
}

void MenuController::setMenuVisible(bool visible, bool animated) {
    if (visible == visible_)
        return;
    // Nothing to offer (no first responder, or it can perform none of the entries): the menu stays away.
    if (visible && offeredEntries().empty())
        return;
    visible_ = visible;
    // Set before the view changes. On hiding it is already null when the view goes, so a
    // resignation set off by the removal stops at the test in responderResigned.
    servedResponder = visible ? Responder::current() : nullptr;
    if (visible) {
        showViewOf(*this);
        post(kMenuControllerWillShowMenuNotification, kMenuControllerDidShowMenuNotification, animated);
    } else {
        // Gone at once, so the touch that hid the menu reaches what lies under it.
        removeShownView();
        post(kMenuControllerWillHideMenuNotification, kMenuControllerDidHideMenuNotification, animated);
    }
}

// --- the shown view ---

namespace {
// Without a target view in a window no view is made, though the controller still counts as visible
// and posts its notifications.
void showViewOf(const MenuController& menu) {
    removeShownView();
    auto target = menu.targetView();
    auto* window = target ? target->window() : nullptr;
    if (!window)
        return;
    auto view = View::create<EditMenuView>();
    // The callback looks the controller up when the button is tapped instead of holding the
    // reference passed in.
    view->setTitles(menu.visibleItemTitles(),
                    [](const std::string& title) { MenuController::shared().performItem(title); });
    view->placeOver(target->convertRectTo(menu.targetRect(), nullptr), window->bounds());
    sharedFrom(window)->addSubview(view);
    shownView() = view;
}
} // namespace

// Showing with animation and hiding before it ends posts will-show, did-show, will-hide, and
// did-hide after the delay.
void MenuController::post(const char* willName, const char* didName, bool animated) {
    auto& loop = platform::RunLoop::main();
    auto& center = platform::NotificationCenter::defaultCenter();
    // A running animation ends where the new one starts: its did- notification goes first, so every will-
    // has its did-.
    loop.cancelPreviousPerformRequests(this, kMenuDidOperation);
    // The name is taken out before posting, so an observer that changes the menu again does not
    // get the same did- twice.
    if (!pendingDid_.empty())
        center.post(std::exchange(pendingDid_, {}));
    center.post(willName);
    if (!animated) {
        center.post(didName);
        return;
    }
    pendingDid_ = didName;
    // Weak, because the shared instance may be dropped before the delay is over.
    std::weak_ptr<MenuController> weak = platform::Shared<MenuController>::get();
    loop.performAfterDelay(this, kMenuDidOperation, kAnimationDuration, [weak] {
        if (auto menu = weak.lock(); menu && !menu->pendingDid_.empty())
            platform::NotificationCenter::defaultCenter().post(std::exchange(menu->pendingDid_, {}));
    });
}

// Returns true when an entry with this title was found, even if it has no handler to run. The
// first match wins.
bool MenuController::performItem(const std::string& title) {
    if (!visible_)
        return false;
    // Gathered before the menu hides, so the chosen entry does not depend on what hiding sets off.
    auto entries = offeredEntries();
    for (auto& entry : entries) {
        if (entry.title != title)
            continue;
        setMenuVisible(false, true);
        if (entry.run)
            entry.run();
        return true;
    }
    // The responder no longer offers this title: the menu still goes, but nothing runs.
    setMenuVisible(false, true);
    return false;
}

// Hides the menu only when the responder it serves resigns; others leave it alone.
void MenuController::responderResigned(const Responder& responder) {
    if (servedResponder != &responder)
        return;
    servedResponder = nullptr;
    shared().setMenuVisible(false, true);
}

// The pointer outlives the controller, so it is cleared here to keep a new instance from starting
// with an old responder.
MenuController::~MenuController() {
    servedResponder = nullptr;
}

} // namespace ui
