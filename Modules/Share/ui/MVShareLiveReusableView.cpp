/*
 * Shows a picture with a rules button over its lower right corner and a separator below. The model
 * fills in the picture, the texts and the rules address, which is kept until a tap opens it as a
 * web page.
 */
#include "ShareUI/MVShareLiveReusableView.h"

#include "ShareUI/MVShareStyle.h"

#include "RoutingUI/MVWebPageJumpHelper.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "ui/Font.h"

MVShareLiveReusableView::MVShareLiveReusableView() {
    liveImageView_ = ui::View::create<MVImageView>();
    liveImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill can make the picture larger than its frame, so the overflow is cut off.
    liveImageView_->setClipsToBounds(true);
    bnRules_ = ui::View::create<ui::Button>();
    bnRules_->titleLabel()->setFont(ui::Font::systemFontOfSize(kRulesFontSize));
    bnRules_->setTitleColor(MVShareStyle::kSeparatorText, ui::ControlStateNormal);
    bnRules_->addAction([this](ui::Control&, const ui::Event*) { onRules(); }, ui::ControlEventTouchUpInside);
    separatorLabel_ = makeSeparatorLabel();
    addSubview(liveImageView_);
    addSubview(bnRules_);
    addSubview(separatorLabel_);
}

void MVShareLiveReusableView::setViewWithReusableViewModel(const MVShareReusableViewModel& model) {
    liveImageView_->setImageUrl(model.imageUrl());
    bnRules_->setTitle(platform::localized("具体规则?"), ui::ControlStateNormal);
    separatorLabel_->setText(platform::localized(model.separator()));
    rulesUrl_ = model.rulesUrl();
}

void MVShareLiveReusableView::onRules() {
    MV_CHECK_MAIN_LOOP();
    // Without an address the button stays visible but a tap does nothing.
    if (rulesUrl_.empty())
        return;
    MVWebPageJumpHelper::pushWebPageWithURLString(rulesUrl_, std::nullopt);
}

void MVShareLiveReusableView::layoutSubviews() {
    MVShareReusableView::layoutSubviews();
    const ui::Size size = bounds().size;
    const double pictureBottom = size.height - kSeparatorHeight;
    liveImageView_->setFrame({0, 0, size.width, pictureBottom});
    // At a width of 320 the button spans 230 to 310, 10 from the right edge, and ends 6 above the
    // picture's bottom.
    bnRules_->setFrame({size.width - 90, pictureBottom - 30, 80, 24});
    placeSeparator(separatorLabel_);
}
