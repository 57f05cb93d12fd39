/*
 * Builds a call screen from three labels and two buttons and rewrites it as the session reports
 * progress. The connecting, connected and reconnecting callbacks go through setState, which
 * changes the text, shows or hides the answer button and asks for a new layout;
 * viewDidLayoutSubviews then places the buttons to match. Taps travel the other way, to a session
 * held weakly, and do nothing once it is gone. setSession has to come before the view loads,
 * because the name and the opening state are read in viewDidLoad alone.
 */
#include "CallUI/MVCallStandInController.h"

#include "Call/MVCallSession.h"

#include "People/MVUserModel.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

#include <cstdio>

using platform::localized;

namespace {

constexpr double kButtonWidth = 120;
constexpr double kButtonHeight = 44;

std::shared_ptr<ui::Label> centredLabel(double size) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(UIFontEnlargedFontSize::systemFontOfSize(size));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

} // namespace

void MVCallStandInController::viewDidLoad() {
    MVViewController::viewDidLoad();
    // Full window over everything: no bar of its own.
    if (auto bar = UIViewControllerCustomNavigationBar::qb_navigationBar(*this))
        bar->setHidden(true);
    view()->setBackgroundColor(ui::Color::darkGrayColor());
    nameLabel_ = centredLabel(22);
    stateLabel_ = centredLabel(15);
    timeLabel_ = centredLabel(15);
    view()->addSubview(nameLabel_);
    view()->addSubview(stateLabel_);
    view()->addSubview(timeLabel_);
    auto button = [&](const char* title, ui::Color colour, void (MVCallStandInController::*action)()) {
        auto made = ui::Button::buttonWithType(ui::ButtonType::Custom);
        made->setBackgroundColor(colour);
        // Half of the 44 high button is a radius of 22, which rounds its ends into half circles.
        made->layer().setCornerRadius(kButtonHeight / 2);
        made->setTitle(localized(title), ui::ControlStateNormal);
        made->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        // The button belongs to this controller, so its action holds the controller weakly; a
        // strong capture would form a cycle and keep both alive.
        made->addAction(platform::weakCall(weakFrom(this), [action](MVCallStandInController& self, ui::Control&,
                                                                    const ui::Event*) { (self.*action)(); }),
                        ui::ControlEventTouchUpInside);
        view()->addSubview(made);
        return made;
    };
    answerButton_ = button("接听", MVPalette::kGreen, &MVCallStandInController::onAnswer);
    hangUpButton_ = button("挂断", ui::Color::redColor(), &MVCallStandInController::onHangUp);
    auto session = session_.lock();
    if (session && session->peerUser())
        nameLabel_->setText(session->peerUser()->nickname());
    // The answer button is offered when there is a live session and this side was called. A
    // caller, or a screen without a session, gets the waiting text and the hang-up button alone.
    const bool ringing = session && !session->isCaller();
    // Comes last because setState dereferences the state label and the answer button made above.
    setState(localized(ringing ? "邀请你通话" : "等待对方接听..."), ringing);
}

void MVCallStandInController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    const auto bounds = view()->bounds();
    const double width = bounds.size.width;
    nameLabel_->setFrame({0, bounds.size.height * 0.2, width, 30});
    stateLabel_->setFrame({0, bounds.size.height * 0.2 + 40, width, 22});
    timeLabel_->setFrame({0, bounds.size.height * 0.2 + 70, width, 22});
    // On a view 800 high the labels start at 160, 200 and 230 and the buttons at 680.
    const double top = bounds.size.height - 120;
    // At a width of 390 a lone hang-up button starts at 135. With both shown, hang-up spans 55 to
    // 175 and answer 215 to 335, leaving a gap of 40 around the middle.
    if (answerButton_->isHidden()) {
        hangUpButton_->setFrame({(width - kButtonWidth) / 2, top, kButtonWidth, kButtonHeight});
    } else {
        answerButton_->setFrame({width / 2 + 20, top, kButtonWidth, kButtonHeight});
        hangUpButton_->setFrame({width / 2 - 20 - kButtonWidth, top, kButtonWidth, kButtonHeight});
    }
}

void MVCallStandInController::setSession(const std::weak_ptr<MVCallSession>& session) {
    session_ = session;
}

// Hides without tearing down: session callbacks go on updating the labels, so the screen is
// current when shown again.
void MVCallStandInController::showView(bool show) {
    view()->setHidden(!show);
}

void MVCallStandInController::setState(const std::string& text, bool answerable) {
    // A session event may come before the view exists, when the labels are still null. Its text is
    // dropped, not kept for later; viewDidLoad sets its own opening text.
    if (!isViewLoaded())
        return;
    stateLabel_->setText(text);
    answerButton_->setHidden(!answerable);
    view()->setNeedsLayout();
}

void MVCallStandInController::callSessionDidConnectingWithSession(MVCallSession&) {
    // Passing false takes the answer button away, which leaves hang-up centred from here on.
    setState(localized("正在连接..."), false);
}

void MVCallStandInController::callSessionDidConnectedWithSession(MVCallSession&) {
    setState(localized("通话中"), false);
}

void MVCallStandInController::callSessionReConnectingWithSession(MVCallSession&) {
    setState(localized("正在重连中..."), false);
}

void MVCallStandInController::callSessionTimeChangeWithSession(MVCallSession&, int64_t elapse) {
    // The time label is null until viewDidLoad has run, so earlier ticks are skipped.
    if (isViewLoaded())
        timeLabel_->setText(timeText(elapse));
}

// Minutes are not folded into hours: 65 gives "01:05" and 3725 gives "62:05". Negative input
// counts as 0 and gives "00:00".
std::string MVCallStandInController::timeText(int64_t elapse) {
    if (elapse < 0)
        elapse = 0;
    // The largest int64_t gives 18 digits of minutes, so colon, seconds and terminator bring the
    // text to 22 bytes at most.
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(elapse / 60),
                  static_cast<long long>(elapse % 60));
    return text;
}

void MVCallStandInController::onAnswer() {
    if (auto session = session_.lock())
        session->calleeAnswerWithEnableVideo(false);
}

void MVCallStandInController::onHangUp() {
    auto session = session_.lock();
    if (!session)
        return;
    // The status is read at the tap, so a call that has moved past ringing is hung up, not
    // refused. The locked pointer keeps the session alive until the chosen call returns.
    if (session->status() == MVCallStatusRinging)
        session->calleeRefuse();
    else
        session->hangUp();
}
