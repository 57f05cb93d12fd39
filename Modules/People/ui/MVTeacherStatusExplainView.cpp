/*
 * Registers a card layout built in code under a nib name, then loads the pop-up from it. The
 * constructor binds its members and the button action to names first; loading runs the builder,
 * which connects its views under the same names and so fills the members. The strings on both
 * sides must therefore match exactly. Avatar, status, texts and final colours are set after the
 * load, when the views exist, and a tap on the button comes back by name to onButton(), which
 * hides the pop-up.
 */
#include "PeopleUI/MVTeacherStatusExplainView.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/Nib.h"

#include <vector>

namespace {

using ui::LayoutAttribute;

using platform::localized;

// The constraint is active on return, and the constant is added to the target edge, so a negative
// one on Bottom moves up. It is handed back for callers that need to change it later.
std::shared_ptr<ui::LayoutConstraint> pin(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute,
                                          const std::shared_ptr<ui::View>& to, LayoutAttribute toAttribute,
                                          double constant = 0) {
    auto constraint = ui::anchor(view, attribute).equalTo(ui::anchor(to, toAttribute), 1, constant);
    constraint->setActive(true);
    return constraint;
}

std::shared_ptr<ui::Label> legendLabel(const ui::Rect& frame) {
    auto label = ui::View::create<ui::Label>(frame);
    label->setFont(ui::Font::systemFontOfSize(13));
    label->setTextColor(MVPalette::kTextBody);
    return label;
}

std::shared_ptr<ui::View> legendDot(const ui::Rect& frame, const ui::Color& color) {
    auto dot = ui::View::create(frame);
    dot->setBackgroundColor(color);
    // Half the width makes a circle only while the frame is square.
    dot->layer().setCornerRadius(frame.size.width / 2);
    dot->setClipsToBounds(true);
    return dot;
}

std::vector<std::shared_ptr<ui::View>> buildTeacherStatusExplainViewLayout(ui::NibContext& context) {
    const double width = MVTeacherStatusExplainView::kWidth;
    const double height = MVTeacherStatusExplainView::kHeight;
    auto card = ui::View::create(ui::Rect{0, 0, width, height});
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{30, 30, 70, 70});
    // Centres the 14-wide dot on the avatar's lower right rim: the avatar's centre is 30 + 35 =
    // 65, and 24.75 is about 35 times the cosine of 45 degrees, so the dot's centre is 89.75 and
    // its origin 82.75 on both axes.
    auto status = ui::View::create<MVOnlineStatusView>(ui::Rect{30 + 35 + 24.75 - 7, 30 + 35 + 24.75 - 7, 14, 14});
    card->addSubview(avatar);
    card->addSubview(status);
    const double legendX = 140;
    std::shared_ptr<ui::Label> labels[3];
    // The order is tied to the outlets below, which take the labels by index: online, busy,
    // offline.
    const ui::Color colors[] = {MVOnlineStatusView::kOnlineColor, MVOnlineStatusView::kBusyColor,
                                MVOnlineStatusView::kOfflineColor};
    for (int i = 0; i < 3; ++i) {
        // Rows start at 30, 54 and 78; the extra 6 centres the 8-high dot on the 20-high label.
        const double y = 30 + i * 24;
        card->addSubview(legendDot({legendX, y + 6, 8, 8}, colors[i]));
        labels[i] = legendLabel({legendX + 14, y, width - legendX - 14, 20});
        card->addSubview(labels[i]);
    }
    auto line = ui::View::create();
    line->setBackgroundColor(MVPalette::kSeparator);
    card->addSubview(line);
    pin(line, LayoutAttribute::Left, card, LayoutAttribute::Left);
    pin(line, LayoutAttribute::Right, card, LayoutAttribute::Right);
    // 48 is the button's height, so the line rests on the button's top edge.
    pin(line, LayoutAttribute::Bottom, card, LayoutAttribute::Bottom, -48);
    auto lineHeight = ui::anchor(line, LayoutAttribute::Height).equalToConstant(1);
    lineHeight->setActive(true);
    auto button = ui::View::create<ui::Button>(ui::Rect{0, height - 48, width, 48});
    button->setTitleColor(MVPalette::kGreen, ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    card->addSubview(button);

    context.connectOutlet("backgroundView", card);
    context.connectOutlet("avatarImageView", avatar);
    context.connectOutlet("statusView", status);
    context.connectOutlet("onlineLabel", labels[0]);
    context.connectOutlet("busyLabel", labels[1]);
    context.connectOutlet("offlineLabel", labels[2]);
    context.connectOutlet("lineHeightCt", lineHeight);
    context.connectOutlet("button", button);
    context.connectAction(*button, ui::ControlEventTouchUpInside, "onButton:");
    return {card};
}

} // namespace

void MVTeacherStatusExplainView::registerNib() {
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildTeacherStatusExplainViewLayout);
}

MVTeacherStatusExplainView::MVTeacherStatusExplainView(std::optional<std::string> avatarUrl, int64_t status) {
    bindOutlet("backgroundView", backgroundView_);
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("statusView", statusView_);
    bindOutlet("onlineLabel", onlineLabel_);
    bindOutlet("busyLabel", busyLabel_);
    bindOutlet("offlineLabel", offlineLabel_);
    bindOutlet("lineHeightCt", lineHeightCt_);
    bindOutlet("button", button_);
    bindAction("onButton:", [this](ui::Control& sender) { onButton(sender); });

    // Has to come before the load, which finds the layout by this name.
    registerNib();
    loadPopViewNibNamedPopViewHeightPopViewWidth(kNibName, kHeight, kWidth);
    // Without these views there is nothing to fill, so the pop-up stays as loaded.
    if (!backgroundView_ || !avatarImageView_ || !statusView_ || !button_)
        return;
    // A clear container lets the card's rounded corners show what lies behind them.
    if (popView())
        popView()->setBackgroundColor(ui::Color::clearColor());
    backgroundView_->layer().setCornerRadius(4);
    // Keeps the full-width button and line from covering the rounded corners.
    backgroundView_->setClipsToBounds(true);
    backgroundView_->setBackgroundColor(ui::Color::whiteColor());
    avatarImageView_->setAvatarUrl(avatarUrl);
    statusView_->setStatus(status);
    onlineLabel_->setText(localized("有空"));
    busyLabel_->setText(localized("通话中"));
    offlineLabel_->setText(localized("离线"));
    // Thins the line from the 1 it was built with.
    lineHeightCt_->setConstant(0.5);
    button_->setTitle(localized("我知道了"), ui::ControlStateNormal);
}

void MVTeacherStatusExplainView::onButton(ui::Control&) {
    hide();
}
