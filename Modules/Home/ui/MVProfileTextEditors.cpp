/*
 * Implements three single-value editors, for nickname, title and self-introduction, and the text
 * view with a placeholder that two of them use. Each editor builds its field in viewDidLoad, fills
 * it from the account or teacher profile, and places it below the navigation bar. The save button
 * calls onOk, which checks the text where limits apply, shows the hub and hands the value to the
 * account manager. Success hides the hub and pops the screen. The callbacks hold the screen
 * weakly, because a reply can arrive after the user has left.
 */
#include "Home/MVProfileTextEditors.h"

#include "Home/MVHomeStyle.h"
#include "Home/MVHomeTexts.h"
#include "Home/MVMyInfoController.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "People/MVFailureText.h"
#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVSetAliasViewController.h"

#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"
#include "platform/Utf16.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

using home_screen::localized;

namespace {

constexpr double kGap = 15;
constexpr double kFieldHeight = 44;
constexpr double kTextHeight = 150;
constexpr ui::Color kBorder = MVHomeStyle::kEditorBorder;

void styleTextView(ui::TextView& view) {
    view.layer().setCornerRadius(5);
    view.layer().setBorderWidth(0.5);
    view.layer().setBorderColor(kBorder);
    view.setFont(ui::Font::systemFontOfSize(15));
    view.setBackgroundColor(ui::Color::whiteColor());
}

// Works for a Screen with an accessible onOk. The button's action holds a weak reference, so the
// button does not keep its own screen alive.
template <class Screen> void addSaveButton(Screen& screen) {
    auto weak = weakFrom(&screen);
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(
        screen, localized("保存"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weak, [](Screen& self) { self.onOk(); }));
}

// The editor pattern: the hub hidden, then the toast and a pop on success, or the message on failure.
template <class Screen> auto popOnSuccess(const std::shared_ptr<Screen>& screen, bool toast = true) {
    // The hub is hidden and the toast shown even if the screen is gone, since both belong to the
    // app rather than to the screen. The pop needs a living screen that still has a navigation
    // controller.
    return [weak = std::weak_ptr<Screen>(screen), toast] {
        QBHub::hideHud();
        if (toast)
            QBToast::showText(localized("修改成功"));
        if (auto self = weak.lock(); self && self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
    };
}

auto toastFailure() {
    return MVRequestWithHud::failure(nullptr, failureText);
}

// Leaves kGap at the left, at the right and below the bar: a view 375 wide gives x 15 and width
// 345.
ui::Rect textFrame(ui::ViewController& screen) {
    const double width = screen.view()->bounds().size.width;
    return {kGap, UIViewControllerCustomNavigationBar::kBarHeight + kGap, width - 2 * kGap, kTextHeight};
}

} // namespace

// ---- text view

MVTextView::MVTextView() {
    placeholderLabel_ = ui::View::create<ui::Label>();
    placeholderLabel_->setTextColor(MVPalette::kHintGray);
    placeholderLabel_->setFont(ui::Font::systemFontOfSize(15));
    placeholderLabel_->setNumberOfLines(0);
    // Touches must reach the text view underneath, or tapping the placeholder would not start
    // editing.
    placeholderLabel_->setUserInteractionEnabled(false);
    addSubview(placeholderLabel_);
}

void MVTextView::setPlaceholder(const std::string& placeholder) {
    placeholderLabel_->setText(placeholder);
    updatePlaceholder();
}

void MVTextView::updatePlaceholder() {
    // The label shows under two conditions together: nothing typed and a placeholder set. An
    // editor that never sets one therefore never shows it.
    placeholderLabel_->setHidden(!text().empty() || placeholderLabel_->text().empty());
}

void MVTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    placeholderLabel_->setFrame({6, 8, bounds().size.width - 12, 20});
    // Also refreshed on layout, which catches text set from code rather than typed.
    updatePlaceholder();
}

// Runs for typing once the view has been made its own delegate, as the title and self-introduction
// editors do after creating it.
void MVTextView::textViewDidChange(ui::TextView&) {
    updatePlaceholder();
}

// ---- nickname

void MVChangeNameController::viewDidLoad() {
    MVAutoHideKeyboardViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("昵称"));
    addSaveButton(*this);
    nameTextField_ = ui::View::create<MVDefaultTextField>();
    nameTextField_->setBackgroundColor(ui::Color::whiteColor());
    nameTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
    // sharedFrom needs this controller to be owned by a shared_ptr already, which the registry's
    // make_shared factory ensures.
    nameTextField_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(sharedFrom(this)));
    nameTextField_->setText(MVAccountManager::sharedManager()->name().value_or(""));
    view()->addSubview(nameTextField_);
    nameTextField_->becomeFirstResponder();
}

void MVChangeNameController::viewDidLayoutSubviews() {
    MVAutoHideKeyboardViewController::viewDidLayoutSubviews();
    nameTextField_->setFrame(
        {0, UIViewControllerCustomNavigationBar::kBarHeight + kGap, view()->bounds().size.width, kFieldHeight});
}

std::optional<bool> MVChangeNameController::textFieldShouldReturn(ui::TextField& textField) {
    view()->endEditing(true);
    if (&textField != nameTextField_.get())
        return false;
    // The Done key takes the same path as the save button, including its checks.
    onOk();
    return true;
}

void MVChangeNameController::onOk() {
    // A field not yet created counts as an empty name, so calling this before viewDidLoad ends in
    // the toast below.
    const auto name = MVSetAliasViewController::trimmedAlias(nameTextField_ ? nameTextField_->text() : "");
    if (name.empty()) {
        QBToast::showText(localized("请填写昵称"));
        return;
    }
    // The limit applies to the trimmed name, so surrounding blanks do not count against it.
    if (MVSetAliasViewController::aliasLength(name) > kMaxNameUnits) {
        QBToast::showText(localized("昵称最多16个字符"));
        return;
    }
    // Shown after both checks, because the early returns above have no callback that would hide it
    // again.
    QBHub::showHubOnWindow();
    MVAccountManager::sharedManager()->updateNameWithName(
        name, popOnSuccess(std::static_pointer_cast<MVChangeNameController>(sharedFrom(this))), toastFailure());
}

// ---- title

void MVChangeTitleViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("头衔"));
    addSaveButton(*this);
    textView_ = ui::View::create<MVTextView>();
    styleTextView(*textView_);
    textView_->setDelegate(textView_);
    textView_->setPlaceholder(localized("16字以内，例：哈佛大学毕业|新东方雅思老师"));
    auto profile = MVTeacherProfileManager::sharedManager();
    // A missing profile or an unset title opens an empty editor, which then shows the placeholder.
    textView_->setText(profile ? profile->title.value_or("") : std::string());
    textView_->updatePlaceholder();
    view()->addSubview(textView_);
}

void MVChangeTitleViewController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    textView_->setFrame(textFrame(*this));
}

void MVChangeTitleViewController::onOk() {
    const auto title = MVSetAliasViewController::trimmedAlias(textView_->text());
    // The trimmed text goes back into the view so the user sees exactly what is counted and sent.
    // This happens even when the length check then refuses it.
    textView_->setText(title);
    textView_->updatePlaceholder();
    // Counts UTF-16 units, not bytes: a common Chinese character is 1 and most emoji are 2 or
    // more. In a Chinese interface 16 such characters pass and 17 are refused. An empty title
    // passes too and is sent.
    const size_t units = platform::utf16::toUtf16(title).size();
    if (MVAppConfigManager::isChineseLanguage() ? units > kMaxChineseUnits : units > kMaxOtherUnits) {
        QBToast::showText(MVAppConfigManager::isChineseLanguage() ? localized("最多16个字")
                                                                  : std::string("Within 32 letters"));
        return;
    }
    QBHub::showHubOnWindow();
    std::weak_ptr<MVChangeTitleViewController> weak =
        std::static_pointer_cast<MVChangeTitleViewController>(sharedFrom(this));
    MVAccountManager::sharedManager()->updateTitleWithTitle(
        title,
        [weak](const nlohmann::json& info) {
            // This callback receives the reply, so it does the work of popOnSuccess itself,
            // without the success toast. The notification carries the title and status from the
            // reply, with "" and 0 for absent values, and is posted even if the screen is gone.
            QBHub::hideHud();
            platform::UserInfo userInfo;
            userInfo["title"] = stringValueForKey(info, "title").value_or("");
            userInfo["titleVerifyStatus"] = integerValueForKey(info, "titleVerifyStatus", 0);
            platform::NotificationCenter::defaultCenter().post(kGlobalNotificationTeacherTitleUpdate, nullptr,
                                                               std::move(userInfo));
            if (auto self = weak.lock(); self && self->navigationController())
                self->navigationController()->popViewControllerAnimated(true);
        },
        toastFailure());
}

// ---- self-introduction

void MVChangeSignViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("个人简介"));
    addSaveButton(*this);
    textView_ = ui::View::create<MVTextView>();
    styleTextView(*textView_);
    textView_->setDelegate(textView_);
    // No placeholder is set here, so the label stays hidden when the text is empty.
    textView_->setText(MVAccountManager::sharedManager()->sign().value_or(""));
    view()->addSubview(textView_);
}

void MVChangeSignViewController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    textView_->setFrame(textFrame(*this));
}

// There is no trimming, length limit or empty check, so clearing the text and saving sends an
// empty introduction.
void MVChangeSignViewController::onOk() {
    QBHub::showHubOnWindow();
    MVAccountManager::sharedManager()->updateSignWithSign(
        textView_->text(), popOnSuccess(std::static_pointer_cast<MVChangeSignViewController>(sharedFrom(this))),
        toastFailure());
}
