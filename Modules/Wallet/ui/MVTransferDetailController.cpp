/*
 * Shows one finished transfer as a centred column of avatar, title, amount and a note on where the
 * money went. Everything comes from the constructor: viewDidLoad turns the stored values into
 * views once, and viewDidLayoutSubviews only positions them.
 */
#include "WalletUI/MVTransferDetailController.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "platform/Localized.h"

#include <utility>

namespace {

using platform::localized;

constexpr double kDetailMargin = 15;
constexpr double kDetailTop = 30;

// Zero lines means no limit, so long text wraps and the layout must measure each label's height.
std::shared_ptr<ui::Label> centredLabel(double size, const ui::Color& color, bool bold = false) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(bold ? UIFontEnlargedFontSize::boldSystemFontOfSize(size)
                        : UIFontEnlargedFontSize::systemFontOfSize(size));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    return label;
}

} // namespace

// A null user is replaced by a fresh model, so viewDidLoad can read its fields without a check.
MVTransferDetailController::MVTransferDetailController(std::shared_ptr<MVUserModel> user, std::string amount,
                                                       bool isSend)
    : user_(user ? std::move(user) : MVUserModel::create()), amount_(std::move(amount)), isSend_(isSend) {}

void MVTransferDetailController::viewDidLoad() {
    MVViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("转账详情"));
    view()->setBackgroundColor(ui::Color::whiteColor());

    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    avatarImageView_->setAvatarUrl(user_->avatarThumbUrl);
    view()->addSubview(avatarImageView_);
    titleLabel_ = centredLabel(15, MVPalette::kTextDark);
    titleLabel_->setText(platform::fillPlaceholders(localized("%@的转账"), {user_->nickname()}));
    view()->addSubview(titleLabel_);
    amountLabel_ = centredLabel(36, MVPalette::kTextBlack, true);
    amountLabel_->setText(amount_);
    view()->addSubview(amountLabel_);
    detailLabel_ = centredLabel(14, MVPalette::kTextSoft);
    // The sender's side is tested first, so the teacher or student wording, which names a
    // different menu path for each, is used only for a receiver.
    if (isSend_)
        detailLabel_->setText(localized("已存到对方禾鸥账户"));
    else if (MVAppConfigManager::isTeacher())
        detailLabel_->setText(localized("已存到你的禾鸥账户\n请在\"我的>我的钱包\"查看"));
    else
        detailLabel_->setText(localized("已存到你的禾鸥账户\n请在\"我的>账户充值\"查看"));
    view()->addSubview(detailLabel_);
}

void MVTransferDetailController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().size.width;
    const double textWidth = width - 2 * kDetailMargin;
    // The column starts below the custom navigation bar. At a width of 320 the avatar's left edge
    // is (320 - 60) / 2 = 130 and the text is 290 wide.
    double y = UIViewControllerCustomNavigationBar::kBarHeight + kDetailTop;
    avatarImageView_->setFrame({(width - kAvatarSize) / 2, y, kAvatarSize, kAvatarSize});
    y += kAvatarSize + 12;
    for (const auto& label : {titleLabel_, amountLabel_, detailLabel_}) {
        // An empty label gets no height, but the gap of 16 after it is still added.
        const double height = label->text().empty() ? 0 : label->sizeThatFits({textWidth, 0}).height;
        label->setFrame({kDetailMargin, y, textWidth, height});
        y += height + 16;
    }
}
