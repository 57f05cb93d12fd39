/*
 * Shows one order with three buttons and sends the chosen action to the order manager. viewDidLoad
 * calls buildUI, which creates the views, fills them once from order_ and ties the buttons to the
 * handlers. Cancelling and completing meet in updateOrder, which on success sets isDelete_ and
 * pops the screen; the destructor then passes that flag to the opener's block. Starting a call
 * changes neither the flag nor the screen.
 */
#include "BookingUI/MVOrderDetailController.h"

#include "Booking/MVOrderManager.h"

#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Screen.h"

namespace {

using A = ui::LayoutAttribute;
using platform::localized;

constexpr double kPanelHeight = 70;
constexpr double kButtonHeight = 44;
constexpr double kButtonGap = 15;

// The title serves as the localization key, so callers pass the untranslated text. A bordered
// button is white with a thin outline, any other is solid green.
std::shared_ptr<ui::Button> actionButton(const std::string& title, bool bordered) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setTitle(localized(title), ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    button->layer().setCornerRadius(MVOrderDetailController::kCornerRadius);
    button->layer().setMasksToBounds(true);
    if (bordered) {
        button->setBackgroundColor(ui::Color::whiteColor());
        button->setTitleColor(MVPalette::kTextDark, ui::ControlStateNormal);
        button->layer().setBorderColor(MVOrderDetailController::kBorderColor);
        button->layer().setBorderWidth(1);
    } else {
        button->setBackgroundColor(MVPalette::kGreen);
        button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    }
    return button;
}

} // namespace

// A null order is replaced by a fresh model, because buildUI and the requests dereference order_
// without a check.
MVOrderDetailController::MVOrderDetailController(std::shared_ptr<MVOrderModel> order)
    : order_(order ? std::move(order) : MVOrderModel::create()) {}

// The queued task owns the block and a copy of the flag, since the members are gone by the time it
// runs. The flag is true only after a successful cancel or completion; leaving in another way
// reports false. Without a block nothing is queued.
MVOrderDetailController::~MVOrderDetailController() {
    if (!dellocOrderDetailControllerBlock_)
        return;
    // Told after the pop that destroyed the screen has finished, not in its middle.
    platform::DispatchQueue::mainQueue()->async(
        [block = std::move(dellocOrderDetailControllerBlock_), isDelete = isDelete_] { block(isDelete); });
}

void MVOrderDetailController::viewDidLoad() {
    MVViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("外部订单"));
    buildUI();
}

void MVOrderDetailController::buildUI() {
    using namespace MVCellLayout;
    const auto& root = view();
    root->setBackgroundColor(MVPalette::kSectionBackground);

    auto panel = ui::View::create<ui::View>();
    panel->setBackgroundColor(ui::Color::whiteColor());
    add(root, panel);
    pin(panel, A::Left, root, A::Left);
    pin(panel, A::Right, root, A::Right);
    pin(panel, A::Top, root, A::Top, UIViewControllerCustomNavigationBar::kBarHeight);
    fix(panel, A::Height, kPanelHeight);

    auto tel = label(16, kTitleColor);
    add(panel, tel);
    pin(tel, A::Left, panel, A::Left, kMargin);
    pin(tel, A::Bottom, panel, A::CenterY, -3);
    auto time = label(13, kDetailColor);
    add(panel, time);
    pin(time, A::Left, panel, A::Left, kMargin);
    pin(time, A::Top, panel, A::CenterY, 4);
    auto left = label(15, MVPalette::kOrange);
    add(panel, left);
    pin(left, A::Right, panel, A::Right, -kMargin);
    pin(left, A::CenterY, panel, A::CenterY);

    // The line's height is a fraction of a point: at scale 3 it is 1/3. The max keeps a scale
    // below 1 from making it thicker than one point or dividing by zero.
    auto separator = ui::View::create<ui::View>();
    separator->setBackgroundColor(MVPalette::kSeparator);
    add(root, separator);
    pin(separator, A::Left, root, A::Left);
    pin(separator, A::Right, root, A::Right);
    pin(separator, A::Top, panel, A::Bottom);
    // One physical pixel.
    auto separatorHeight = fix(separator, A::Height, 1 / std::max(1.0, ui::Screen::main().scale()));

    auto hintOne = label(13, kSubtitleColor);
    hintOne->setTextAlignment(ui::TextAlignment::Center);
    add(root, hintOne);
    pin(hintOne, A::Left, root, A::Left, kMargin);
    pin(hintOne, A::Right, root, A::Right, -kMargin);
    pin(hintOne, A::Top, separator, A::Bottom, 30);
    auto hintTwo = label(13, kSubtitleColor);
    hintTwo->setTextAlignment(ui::TextAlignment::Center);
    add(root, hintTwo);
    pin(hintTwo, A::Left, root, A::Left, kMargin);
    pin(hintTwo, A::Right, root, A::Right, -kMargin);
    pin(hintTwo, A::Top, hintOne, A::Bottom, 6);

    auto start = actionButton("开始接听", false);
    add(root, start);
    pin(start, A::Left, root, A::Left, kMargin);
    pin(start, A::Right, root, A::Right, -kMargin);
    pin(start, A::Top, hintTwo, A::Bottom, 20);
    fix(start, A::Height, kButtonHeight);
    auto cancel = actionButton("取消订单", true);
    add(root, cancel);
    pin(cancel, A::Left, root, A::Left, kMargin);
    pin(cancel, A::Top, start, A::Bottom, kButtonGap);
    fix(cancel, A::Height, kButtonHeight);
    auto complete = actionButton("完成订单", true);
    add(root, complete);
    pin(complete, A::Left, cancel, A::Right, kButtonGap);
    pin(complete, A::Right, root, A::Right, -kMargin);
    pin(complete, A::Top, cancel, A::Top);
    // Neither button has a fixed width: the outer margins, the 15-point gap and this equality
    // settle both. On a 375-point root each is (375 - 2 * kMargin - 15) / 2, which is 180 -
    // kMargin.
    pin(complete, A::Width, cancel, A::Width);
    fix(complete, A::Height, kButtonHeight);

    tel->setText(order_->studentTel.value_or(""));
    time->setText(order_->submitTimeString());
    left->setText(order_->unFinishedDurationString());
    hintOne->setText(localized("点击“开始接听”后将会收到来电"));
    hintTwo->setText(localized("请保持电话畅通"));

    // The controller's view holds the buttons, so a strong capture in their actions would form a
    // cycle and the destructor, which informs the opener, would not run.
    auto weak = weakFrom(this);
    start->addAction(platform::weakCall(weak, [](MVOrderDetailController& self, ui::Control&,
                                                 const ui::Event*) { self.onStartAnswer(); }),
                     ui::ControlEventTouchUpInside);
    cancel->addAction(platform::weakCall(weak, [](MVOrderDetailController& self, ui::Control&,
                                                  const ui::Event*) { self.onCancelOrder(); }),
                      ui::ControlEventTouchUpInside);
    complete->addAction(platform::weakCall(weak, [](MVOrderDetailController& self, ui::Control&,
                                                    const ui::Event*) { self.onCompleteOrder(); }),
                        ui::ControlEventTouchUpInside);

    // These members are weak: the view tree owns the views, so each must be added to it before its
    // local handle goes out of scope.
    studentTelLabel_ = tel;
    submitTimeLabel_ = time;
    unFinishedDurationLabel_ = left;
    separatorBottomViewHeightCt_ = separatorHeight;
    hintLabelOne_ = hintOne;
    hintLabelTwo_ = hintTwo;
    bnStartAnswer_ = start;
    bnCancelOrder_ = cancel;
    bnCompleteOrder_ = complete;
}

// Success only brings a toast asking the teacher to wait for the student's call, so the request
// can be made again from the same screen.
void MVOrderDetailController::onStartAnswer() {
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            MVOrderManager::sharedManager()->startAnswerWithOrderId(order_->orderId, done, failed);
        },
        [] { QBToast::showText(localized("请等待学生呼叫")); });
}

// The request goes out only from the confirming button's handler. That handler can outlast the
// screen, so it locks a weak handle and sends nothing if the screen is gone.
void MVOrderDetailController::onCancelOrder() {
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(localized("取消订单"), "", localized("否"), localized("是"), nullptr, [weak] {
        if (auto self = weak.lock())
            self->updateOrder(MVOrderManager::kUpdateTypeCancel, "取消订单成功");
    });
}

void MVOrderDetailController::onCompleteOrder() {
    updateOrder(MVOrderManager::kUpdateTypeComplete, "完成订单成功");
}

// successText is captured as a bare pointer and read when the reply arrives, so it must outlive
// the request; both callers pass string literals.
void MVOrderDetailController::updateOrder(int64_t updateType, const char* successText) {
    auto weak = weakFrom(this);
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            MVOrderManager::sharedManager()->updateOrderWithOrderId(order_->orderId, updateType, done, failed);
        },
        [weak, successText] {
            // The toast does not depend on the screen, so it also appears when the screen was
            // closed while the request was running.
            QBToast::showText(localized(successText));
            if (auto self = weak.lock()) {
                // Set before the pop, because the pop may release the last owner and the
                // destructor reads this flag.
                self->isDelete_ = true;
                self->popSelf();
            }
        });
}
