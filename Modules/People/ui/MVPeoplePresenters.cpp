/*
 * Connects the people managers, which know nothing of screens, to the pop-ups, alerts and
 * navigation that show their results. Installing hands each manager a set of callbacks; the
 * managers call them later, when they have a badge or a hint to show. A badge pop-up lives in a
 * small delegate object that the returned hide callback keeps alive.
 */
#include "PeopleUI/MVPeoplePresenters.h"

#include "People/MVTeacherProfileManager.h"
#include "People/MVUserBadgeManager.h"
#include "PeopleUI/MVUserBadgeTipView.h"

#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/PopView/QBPopView.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/MainLoopChecker.h"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace {

// One badge pop-up of the queue: its leaving is reported once, and only its own.
class MVUserBadgePopUp : public QBPopViewDelegate {
public:
    // Both the view and the callback are stored before the view is shown, so a report of its
    // leaving finds them in place.
    static MVUserBadgePresenter::Hide show(const std::shared_ptr<MVUserBadgeModel>& badge,
                                           std::function<void()> hidden) {
        auto popUp = std::make_shared<MVUserBadgePopUp>();
        auto view = QBPopView::create<MVUserBadgeTipView>(badge, true);
        popUp->view_ = view;
        popUp->hidden_ = std::move(hidden);
        view->setPopViewDelegate(popUp);
        view->show();
        // The queue holds the pop-up's delegate through this until the pop-up has left.
        return [popUp] { return popUp->hide(); };
    }
    // False means the view is already gone and there is nothing to wait for. True means it is
    // leaving, and hidden_ runs later from viewDidHide, not from here.
    bool hide() {
        auto view = view_.lock();
        if (!view)
            return false;
        if (!view->isHiding())
            view->hide();
        return true;
    }
    void viewDidHide(QBPopView& popView) override {
        auto view = view_.lock();
        // A report from some other view is ignored, while one that comes after the own view has
        // expired still counts.
        if (view && view.get() != &popView)
            return;
        view_.reset();
        // The callback is taken out before it runs, so a second report, or one made from inside
        // the callback, finds nothing to call.
        if (auto hidden = std::exchange(hidden_, nullptr))
            hidden();
    }

private:
    std::weak_ptr<MVUserBadgeTipView> view_;
    std::function<void()> hidden_;
};

// The class a screen is of: the one a placeholder stands for, else the object's own.
std::string screenClassName(const std::shared_ptr<ui::ViewController>& screen) {
    if (!screen)
        return {};
    if (auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(screen))
        return placeholder->className();
    // typeid needs the object itself, as a reference, to give its dynamic type; asked of the
    // pointer it would name the shared_ptr.
    const auto& shown = *screen;
    const char* mangled = typeid(shown).name();
    int status = 0;
    // The demangled name is allocated with malloc, hence free as the deleter. For example
    // "22MVNavigationController" becomes "MVNavigationController"; if demangling fails the mangled
    // form is returned.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

} // namespace

void installPeoplePresenters() {
    MV_CHECK_MAIN_LOOP();
    MVUserBadgeManager::setPresenter({.show = &MVUserBadgePopUp::show});
    MVTeacherProfileManager::setInfoHintPresenter(
        {.currentScreen = [] { return screenClassName(QBViewControllerUtils::currentViewController()); },
         .showAlert =
             [](const std::string& title, const std::string& text, const std::string& button,
                std::function<void()> onButton) {
                 MVAlertViewHelper::alertViewWithTitle(title, text, button, std::move(onButton));
             },
         .presentScreen =
             [](const std::string& screen) {
                 auto top = QBViewControllerUtils::topViewController();
                 if (!top)
                     return;
                 top->presentViewController(
                     std::make_shared<MVNavigationController>(MVScreenRegistry::makeScreen(screen)), true);
             }});
}
