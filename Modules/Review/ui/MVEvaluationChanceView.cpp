/*
 * Builds the offer's popup in code and fills it with texts from the app configuration.
 * buildChanceLayout is registered under a nib name, and the constructor binds outlets and actions
 * by name, loads that nib, sets the texts, puts the glow behind the content and finally fits the
 * height. The names in the layout and in the constructor have to agree, since they are the only
 * link between the views and the members. Afterwards the popup only passes button taps to its
 * weakly held delegate.
 */
#include "ReviewUI/MVEvaluationChanceView.h"

#include "ReviewUI/MVReviewStyle.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "platform/MainLoopChecker.h"
#include "ui/Nib.h"

#include <vector>

namespace {

using ui::LayoutAttribute;

constexpr double kChanceInset = 20;
// Half of this is the OK button's corner radius, which gives it round ends.
constexpr double kChanceButtonHeight = 40;
// Side of the cancel button, and also the space kept free above the first title so that the two
// don't overlap.
constexpr double kChanceCancelSide = 30;

// Ties one edge to another at a fixed distance and activates it at once. The constant is added to
// the target's position, so an inset from a right edge has to be negative.
void pinChance(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute, const std::shared_ptr<ui::View>& to,
               LayoutAttribute toAttribute, double constant = 0) {
    ui::anchor(view, attribute).equalTo(ui::anchor(to, toAttribute), 1, constant)->setActive(true);
}

void fixChance(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute, double value) {
    ui::anchor(view, attribute).equalToConstant(value)->setActive(true);
}

// Zero lines means no limit: long configured texts wrap and push down what is pinned below them.
std::shared_ptr<ui::Label> chanceLabel(double size, ui::Color colour) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(UIFontEnlargedFontSize::systemFontOfSize(size));
    label->setTextColor(colour);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    return label;
}

// Stacks the two titles, the body and the OK button in one chain from the panel's top to its
// bottom, so the panel's height follows from the length of the texts.
std::vector<std::shared_ptr<ui::View>> buildChanceLayout(ui::NibContext& context) {
    auto panel = ui::View::create(ui::Rect{0, 0, MVEvaluationChanceView::kWidth, 240});
    auto first = chanceLabel(18, MVReviewStyle::kEvaluationTitle);
    auto second = chanceLabel(15, MVReviewStyle::kEvaluationTitle);
    auto content = chanceLabel(14, MVReviewStyle::kEvaluationBody);
    auto ok = ui::View::create<ui::Button>();
    ok->setBackgroundColor(MVReviewStyle::kFinishButton);
    ok->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    ok->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    ok->layer().setCornerRadius(kChanceButtonHeight / 2);
    auto cancel = ui::View::create<ui::Button>();
    cancel->setTitle("×", ui::ControlStateNormal);
    cancel->setTitleColor(MVReviewStyle::kHint, ui::ControlStateNormal);
    cancel->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(20));
    // Frame-derived constraints are turned off because they would conflict with the pins below.
    // The views also join the panel before any pin, as constraints need a common ancestor.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{first, second, content, ok, cancel}) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        panel->addSubview(view);
    }
    pinChance(cancel, LayoutAttribute::Top, panel, LayoutAttribute::Top);
    pinChance(cancel, LayoutAttribute::Right, panel, LayoutAttribute::Right);
    fixChance(cancel, LayoutAttribute::Width, kChanceCancelSide);
    fixChance(cancel, LayoutAttribute::Height, kChanceCancelSide);
    // With an inset of 20 on both sides, the texts wrap at 270 - 40 = 230.
    for (const auto& label : {first, second, content}) {
        pinChance(label, LayoutAttribute::Left, panel, LayoutAttribute::Left, kChanceInset);
        pinChance(label, LayoutAttribute::Right, panel, LayoutAttribute::Right, -kChanceInset);
    }
    pinChance(first, LayoutAttribute::Top, panel, LayoutAttribute::Top, kChanceCancelSide);
    pinChance(second, LayoutAttribute::Top, first, LayoutAttribute::Bottom, 8);
    pinChance(content, LayoutAttribute::Top, second, LayoutAttribute::Bottom, 15);
    pinChance(ok, LayoutAttribute::Top, content, LayoutAttribute::Bottom, kChanceInset);
    pinChance(ok, LayoutAttribute::Left, panel, LayoutAttribute::Left, kChanceInset);
    pinChance(ok, LayoutAttribute::Right, panel, LayoutAttribute::Right, -kChanceInset);
    fixChance(ok, LayoutAttribute::Height, kChanceButtonHeight);
    // Closes the chain: the panel ends 20 below the OK button. The fixed parts add up to 30 + 8 +
    // 15 + 20 + 40 + 20 = 133, and the heights of the three labels come on top.
    pinChance(panel, LayoutAttribute::Bottom, ok, LayoutAttribute::Bottom, kChanceInset);

    // These names must match the bindOutlet and bindAction calls in the constructor; a name
    // changed in one place only breaks the link.
    context.connectOutlet("firstTitleLabel", first);
    context.connectOutlet("secondTitleLabel", second);
    context.connectOutlet("contentLabel", content);
    context.connectOutlet("bnOk", ok);
    context.connectOutlet("bnCancel", cancel);
    context.connectAction(*ok, ui::ControlEventTouchUpInside, "onOk:");
    context.connectAction(*cancel, ui::ControlEventTouchUpInside, "onCancel:");
    return {panel};
}

} // namespace

// Registers the layout once; later popups find the name taken and reuse it.
void MVEvaluationChanceView::registerNib() {
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildChanceLayout);
}

MVEvaluationChanceView::MVEvaluationChanceView(const std::shared_ptr<MVEvaluationChanceViewDelegate>& delegate)
    : delegate_(delegate) {
    MV_CHECK_MAIN_LOOP();
    // The bindings come before the nib is loaded, because loading is when the layout connects its
    // views and actions to these names.
    bindOutlet("firstTitleLabel", firstTitleLabel_);
    bindOutlet("secondTitleLabel", secondTitleLabel_);
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("bnOk", bnOk_);
    bindOutlet("bnCancel", bnCancel_);
    bindAction("onOk:", [this](ui::Control& sender) { onOk(sender); });
    bindAction("onCancel:", [this](ui::Control& sender) { onCancel(sender); });
    registerNib();
    loadPopViewNibNamed(kNibName);
    setDismissesOnBackdropTap(false);
    if (popView())
        popView()->setBackgroundColor(ui::Color::whiteColor());
    auto config = MVAppConfigManager::sharedManager();
    // The outlets are weak members, so each accessor can answer null, and a text is set only where
    // its view exists.
    if (auto label = firstTitleLabel())
        label->setText(config->evaluationChanceFirstTitle());
    if (auto label = secondTitleLabel())
        label->setText(config->evaluationChanceSecondTitle());
    if (auto label = contentLabel())
        label->setText(config->evaluationChanceContent());
    if (auto ok = bnOk())
        ok->setTitle(config->evaluationChanceButtonTitle(), ui::ControlStateNormal);

    // The glow spans the overlay's width at its own height, centred, behind the content.
    auto image = QBSkin::sharedManager()->imageForKey("icon_evaluation_chance_effect");
    effectImageView_ = ui::View::create<ui::ImageView>();
    effectImageView_->setImage(image);
    effectImageView_->setContentMode(ui::ContentMode::ScaleToFill);
    // Without an image the height is 0, so the glow takes up no space and the popup works as
    // usual.
    const double height = image ? image->size().height : 0;
    // In an overlay 600 high, an image 200 high starts at 200, leaving the same space above and
    // below.
    effectImageView_->setFrame({0, (bounds().height() - height) / 2, bounds().width(), height});
    // The flexible width and margins keep the glow as wide as the overlay and centred when the
    // overlay is resized, while its height stays fixed.
    effectImageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin |
                                          ui::AutoresizingFlexibleBottomMargin);
    if (contentView())
        insertSubviewBelow(effectImageView_, contentView());
    else
        addSubview(effectImageView_);
    // Runs after the texts are set, since the height needed depends on how they wrap at this
    // width.
    heightToFitWithWidth(kWidth);
}

// Leaves the popup open, as onCancel does; once the delegate is gone a tap has no effect.
void MVEvaluationChanceView::onOk(ui::Control& /*sender*/) {
    MV_CHECK_MAIN_LOOP();
    if (auto d = delegate_.lock())
        d->okClickedWithEvaluationChanceView(*this);
}

void MVEvaluationChanceView::onCancel(ui::Control& /*sender*/) {
    MV_CHECK_MAIN_LOOP();
    if (auto d = delegate_.lock())
        d->cancelClickedWithEvaluationChanceView(*this);
}
