/*
 * Implements the two screens on which a group's name and introduction are edited. Each fills its
 * input from the shared detail, and its confirm button leads to onOk, which puts up the overlay
 * and sends the text through the group manager. Both hand over the same kind of success callback,
 * which writes the accepted value into the detail and pops the screen. The detail therefore keeps
 * its old value until the service has accepted the new one.
 */
#include "ChatGroupUI/MVChatGroupEditors.h"

#include "ChatGroupUI/MVChatGroupStyle.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "Base/QBAdditions/QBStringAdditions.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

namespace {

using NavBar = UIViewControllerCustomNavigationBar;
using platform::localized;

// The space below the navigation bar on both screens; the introduction box also uses it as its
// side margins.
constexpr double kEditorGap = 15;
constexpr double kEditorFontSize = 15;

// A template because the two screens share no base that declares onOk. The handler holds the
// screen weakly, so the button does not keep alive the screen it sits on.
template <class Screen> void addOkButton(Screen& screen) {
    NavBar::setRightBarButtonItemWithText(screen, localized("确定"),
                                          QBSkin::sharedManager()->colorForKey("nav_item_black"),
                                          platform::weakCall(weakFrom(&screen), [](Screen& self) { self.onOk(); }));
}

// Hides the overlay, then the toast and the value written into the shared detail, and the pop.
template <class Screen, class Write> auto acceptedBy(Screen& screen, Write write) {
    // The write function is copied into the callback together with the value it captured, since
    // both must outlast onOk, which returns before the answer comes.
    return [weak = weakFrom(&screen), write] {
        QBHub::hideHud();
        QBToast::showText(localized("修改成功"));
        auto self = weak.lock();
        // A screen that is gone by now gets no write and no pop, though the overlay is already
        // down and the toast shown. Otherwise self keeps the screen alive until the pop has been
        // asked for.
        if (!self)
            return;
        if (self->chatGroupDetail())
            write(*self->chatGroupDetail());
        if (auto navigation = self->navigationController())
            navigation->popViewControllerAnimated(true);
    };
}

} // namespace

// ---- name

MVChatGroupChangeNameController::MVChatGroupChangeNameController(
    std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail)
    : chatGroupDetail_(std::move(chatGroupDetail)) {}

void MVChatGroupChangeNameController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLoad();
    NavBar::qb_navigationItem(*this)->setTitle(localized("修改群名称"));
    addOkButton(*this);
    auto field = ui::View::create<ui::TextField>();
    field->setBackgroundColor(ui::Color::whiteColor());
    field->setFont(ui::Font::systemFontOfSize(kEditorFontSize));
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    // Makes the keyboard's Done key reach textFieldShouldReturn. The cast passes through the
    // concrete class because a static cast cannot go from one base straight to a sibling base.
    field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(
        std::static_pointer_cast<MVChatGroupChangeNameController>(sharedFrom(this))));
    field->setText(chatGroupDetail_ ? chatGroupDetail_->name : std::string());
    view()->addSubview(field);
    nameTextField_ = field;
    // Places the field at once from the current bounds; later layout passes compute the frame
    // again.
    viewDidLayoutSubviews();
    field->becomeFirstResponder();
}

void MVChatGroupChangeNameController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    if (auto field = nameTextField())
        field->setFrame({0, NavBar::kBarHeight + kEditorGap, view()->bounds().size.width, kFieldHeight});
}

// The Done key takes the same path as the button, checks included. Another field only has its
// editing ended and gets false.
std::optional<bool> MVChatGroupChangeNameController::textFieldShouldReturn(ui::TextField& textField) {
    view()->endEditing(true);
    if (&textField != nameTextField().get())
        return false;
    onOk();
    return true;
}

// Does nothing without a loaded field or a detail. Both checks on the name come before the
// overlay, so a refused name leaves no overlay to take down.
void MVChatGroupChangeNameController::onOk() {
    MV_CHECK_MAIN_LOOP();
    auto field = nameTextField();
    if (!field || !chatGroupDetail_)
        return;
    // As typed: blanks are a name the service may judge.
    const std::string name = field->text();
    if (name.empty()) {
        QBToast::showText(localized("请填写群名称"));
        return;
    }
    // The constant is the first refused size, not the last allowed one: with a limit of 16 units,
    // 15 pass and 16 are refused. The toast spells out its own figure, so a change of the constant
    // must be matched there.
    if (countWord(name) >= MVCreateChatGroupController::kNameUnitsRefused) {
        QBToast::showText(localized("群名称最多30个字符"));
        return;
    }
    QBHub::showHubOnWindow();
    // The name is captured by value, so the detail receives exactly what was sent even if the
    // field is edited meanwhile. Only the success callback pops the screen.
    MVChatGroupManager::sharedManager()->changeChatGroupNameWithDialogId(
        chatGroupDetail_->dialogId, name,
        acceptedBy(*this, [name](MVChatGroupDetailModel& detail) { detail.name = name; }), MVRequestWithHud::failure());
}

// ---- introduction

MVChatGroupChangeSignController::MVChatGroupChangeSignController(
    std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail)
    : chatGroupDetail_(std::move(chatGroupDetail)) {}

void MVChatGroupChangeSignController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLoad();
    // The text view scrolls, and its frame already starts below the bar; an automatic inset would
    // push the text down a second time.
    setAutomaticallyAdjustsScrollViewInsets(false);
    NavBar::qb_navigationItem(*this)->setTitle(localized("修改群简介"));
    addOkButton(*this);
    auto text = ui::View::create<MVChatGroupTextView>();
    // The text view is its own delegate, so this controller takes no part in its editing events.
    text->setDelegate(text);
    text->layer().setCornerRadius(5);
    text->layer().setBorderWidth(0.5);
    text->layer().setBorderColor(MVChatGroupStyle::kEditorBorder);
    text->setBackgroundColor(ui::Color::whiteColor());
    text->setText(chatGroupDetail_ ? chatGroupDetail_->sign : std::string());
    // Comes after setText so that the placeholder is judged against the text just filled in.
    text->updatePlaceholder();
    view()->addSubview(text);
    textView_ = text;
    viewDidLayoutSubviews();
}

// The margin is taken off both sides: a view 320 wide gives a box at x 15 with a width of 290.
void MVChatGroupChangeSignController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    if (auto text = textView())
        text->setFrame(
            {kEditorGap, NavBar::kBarHeight + kEditorGap, view()->bounds().size.width - 2 * kEditorGap, kTextHeight});
}

// Unlike the rename there is no check of the text, so the overlay goes up as soon as the view and
// the detail are known to exist.
void MVChatGroupChangeSignController::onOk() {
    MV_CHECK_MAIN_LOOP();
    auto text = textView();
    if (!text || !chatGroupDetail_)
        return;
    const std::string sign = text->text();
    QBHub::showHubOnWindow();
    MVChatGroupManager::sharedManager()->changeChatGroupSignWithDialogId(
        chatGroupDetail_->dialogId, sign,
        acceptedBy(*this, [sign](MVChatGroupDetailModel& detail) { detail.sign = sign; }), MVRequestWithHud::failure());
}
