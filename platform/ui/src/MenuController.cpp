#include "ui/MenuController.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "ui/Responder.h"
#include "ui/View.h"

#include <utility>

namespace ui {

namespace {
constexpr const char* kDidOperation = "menuAnimationDidEnd";

struct StandardAction {
    const char* action;
    const char* title;
    void (EditActions::*perform)();
};

constexpr StandardAction kStandardActions[] = {
    {kEditActionCut, "Cut", &EditActions::cut},
    {kEditActionCopy, "Copy", &EditActions::copy},
    {kEditActionPaste, "Paste", &EditActions::paste},
    {kEditActionSelect, "Select", &EditActions::select},
    {kEditActionSelectAll, "Select All", &EditActions::selectAll},
    {kEditActionDelete, "Delete", &EditActions::deleteSelection},
};
} // namespace

MenuController& MenuController::shared() {
    return *platform::Shared<MenuController>::get();
}

void MenuController::setMenuItems(std::vector<MenuItem> items) {
    menuItems_ = std::move(items);
}

void MenuController::setTargetRect(const Rect& rect, const std::shared_ptr<View>& view) {
    targetRect_ = rect;
    targetView_ = view;
}

std::vector<MenuController::Entry> MenuController::offeredEntries() const {
    std::vector<Entry> entries;
    auto* actions = dynamic_cast<EditActions*>(Responder::current());
    if (!actions)
        return entries;
    for (const auto& standard : kStandardActions) {
        if (actions->canPerformAction(standard.action)) {
            auto perform = standard.perform;
            entries.push_back({standard.title, standard.action, [actions, perform] { (actions->*perform)(); }});
        }
    }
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
    if (visible)
        post(kMenuControllerWillShowMenuNotification, kMenuControllerDidShowMenuNotification, animated);
    else
        post(kMenuControllerWillHideMenuNotification, kMenuControllerDidHideMenuNotification, animated);
}

void MenuController::post(const char* willName, const char* didName, bool animated) {
    auto& loop = platform::RunLoop::main();
    auto& center = platform::NotificationCenter::defaultCenter();
    // A running animation ends where the new one starts: its did- notification goes first, so every will-
    // has its did-.
    loop.cancelPreviousPerformRequests(this, kDidOperation);
    if (!pendingDid_.empty())
        center.post(std::exchange(pendingDid_, {}));
    center.post(willName);
    if (!animated) {
        center.post(didName);
        return;
    }
    pendingDid_ = didName;
    std::weak_ptr<MenuController> weak = platform::Shared<MenuController>::get();
    loop.performAfterDelay(this, kDidOperation, kAnimationDuration, [weak] {
        if (auto menu = weak.lock(); menu && !menu->pendingDid_.empty())
            platform::NotificationCenter::defaultCenter().post(std::exchange(menu->pendingDid_, {}));
    });
}

bool MenuController::performItem(const std::string& title) {
    if (!visible_)
        return false;
    auto entries = offeredEntries();
    for (auto& entry : entries) {
        if (entry.title != title)
            continue;
        setMenuVisible(false, true);
        if (entry.run)
            entry.run();
        return true;
    }
    return false;
}

} // namespace ui
