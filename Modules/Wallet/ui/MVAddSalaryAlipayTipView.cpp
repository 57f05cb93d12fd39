/*
 * Shows a picture above two buttons and passes the tap to a delegate. The constructor registers a
 * layout built in code, loads it under its nib name and so receives its views through named
 * outlets. Attaching starts the picture's load; when it ends, the picture's height goes into one
 * constraint and the pop-up is fitted again. A static preload fetches the same URL earlier, so
 * that the picture is likely to be at hand by then.
 */
#include "WalletUI/MVAddSalaryAlipayTipView.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "platform/Localized.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "ui/Nib.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using ui::LayoutAttribute;

constexpr double kSalaryTipInset = 15;

// Activates the constraint at once, so both views must already be in one view tree. The constant
// is added to the target edge: a positive one moves the view down or right.
void pinTo(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute, const std::shared_ptr<ui::View>& to,
           LayoutAttribute toAttribute, double constant = 0) {
    ui::anchor(view, attribute).equalTo(ui::anchor(to, toAttribute), 1, constant)->setActive(true);
}

// Returns the constraint so that its constant can be changed later; only the picture's height
// makes use of that.
std::shared_ptr<ui::LayoutConstraint> fixTo(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute,
                                            double value) {
    auto constraint = ui::anchor(view, attribute).equalToConstant(value);
    constraint->setActive(true);
    return constraint;
}

std::shared_ptr<ui::Button> tipButton(const ui::Color& color) {
    auto button = ui::View::create<ui::Button>();
    button->setTitleColor(color, ui::ControlStateNormal);
    button->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    return button;
}

std::vector<std::shared_ptr<ui::View>> buildSalaryTipLayout(ui::NibContext& context) {
    // The height of 200 is only a starting frame. The real height follows from the constraints
    // below, which run unbroken from the panel's top edge to its bottom.
    auto panel = ui::View::create(ui::Rect{0, 0, MVAddSalaryAlipayTipView::kWidth, 200});
    auto image = ui::View::create<MVImageView>();
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    auto line = ui::View::create();
    line->setBackgroundColor(MVPalette::kSeparator);
    auto middle = ui::View::create();
    middle->setBackgroundColor(MVPalette::kSeparator);
    auto ok = tipButton(MVPalette::kGreen);
    auto cancel = tipButton(MVPalette::kTextMedium);
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{image, line, middle, ok, cancel}) {
        // Otherwise the view's frame would be turned into constraints of its own, which would
        // clash with the ones set here.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        panel->addSubview(view);
    }
    pinTo(image, LayoutAttribute::Top, panel, LayoutAttribute::Top, kSalaryTipInset);
    pinTo(image, LayoutAttribute::CenterX, panel, LayoutAttribute::CenterX);
    fixTo(image, LayoutAttribute::Width, MVAddSalaryAlipayTipView::kImageWidth);
    // Starts at 0 as the picture's size is not known yet. Until it loads, the panel needs 15 + 0 +
    // 15 + 0.5 + 44 = 74.5 points.
    auto imageHeight = fixTo(image, LayoutAttribute::Height, 0);
    pinTo(line, LayoutAttribute::Top, image, LayoutAttribute::Bottom, kSalaryTipInset);
    pinTo(line, LayoutAttribute::Left, panel, LayoutAttribute::Left);
    pinTo(line, LayoutAttribute::Right, panel, LayoutAttribute::Right);
    fixTo(line, LayoutAttribute::Height, 0.5);
    // "返回重填" on the left, "确认提交" on the right, split by a hairline.
    pinTo(cancel, LayoutAttribute::Top, line, LayoutAttribute::Bottom);
    pinTo(cancel, LayoutAttribute::Left, panel, LayoutAttribute::Left);
    pinTo(cancel, LayoutAttribute::Right, panel, LayoutAttribute::CenterX);
    fixTo(cancel, LayoutAttribute::Height, MVAddSalaryAlipayTipView::kButtonHeight);
    pinTo(ok, LayoutAttribute::Top, line, LayoutAttribute::Bottom);
    // The two buttons meet at the panel's centre, so at a width of 270 each is 135 wide.
    pinTo(ok, LayoutAttribute::Left, panel, LayoutAttribute::CenterX);
    pinTo(ok, LayoutAttribute::Right, panel, LayoutAttribute::Right);
    fixTo(ok, LayoutAttribute::Height, MVAddSalaryAlipayTipView::kButtonHeight);
    pinTo(middle, LayoutAttribute::Top, line, LayoutAttribute::Bottom);
    pinTo(middle, LayoutAttribute::CenterX, panel, LayoutAttribute::CenterX);
    fixTo(middle, LayoutAttribute::Width, 0.5);
    fixTo(middle, LayoutAttribute::Height, MVAddSalaryAlipayTipView::kButtonHeight);
    // Closes the vertical chain: without it the panel's height would not follow the picture's, and
    // fitting the pop-up would have nothing to measure.
    pinTo(panel, LayoutAttribute::Bottom, ok, LayoutAttribute::Bottom);

    // The outlet and action names must match those bound in the constructor letter for letter, as
    // the strings are the only link between the two.
    context.connectOutlet("imageView", image);
    context.connectOutlet("bnOk", ok);
    context.connectOutlet("bnCancel", cancel);
    context.connectOutlet("imageViewHeightCt", imageHeight);
    context.connectAction(*ok, ui::ControlEventTouchUpInside, "onOk:");
    context.connectAction(*cancel, ui::ControlEventTouchUpInside, "onCancel:");
    return {panel};
}

std::string salaryTipImageUrl() {
    return MVAppConfigManager::sharedManager()->salaryTipImageUrl();
}

} // namespace

void MVAddSalaryAlipayTipView::registerNib() {
    // Each new pop-up passes through here, but the layout is registered just once.
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildSalaryTipLayout);
}

MVAddSalaryAlipayTipView::MVAddSalaryAlipayTipView(const std::shared_ptr<MVAddSalaryAlipayTipViewDelegate>& delegate)
    : delegate_(delegate) {
    // The bindings come before the nib is loaded, since loading is what connects the layout's
    // views and actions to these names.
    bindOutlet("imageView", imageView_);
    bindOutlet("bnOk", bnOk_);
    bindOutlet("bnCancel", bnCancel_);
    bindOutlet("imageViewHeightCt", imageViewHeightCt_);
    bindAction("onOk:", [this](ui::Control& sender) { onOk(sender); });
    bindAction("onCancel:", [this](ui::Control& sender) { onCancel(sender); });
    registerNib();
    loadPopViewNibNamed(kNibName);
    setDismissesOnBackdropTap(false);
    // If an outlet is missing, the pop-up is left without colour, titles and fitting rather than
    // reaching through a null pointer.
    if (!popView() || !imageView_ || !bnOk_ || !bnCancel_ || !imageViewHeightCt_)
        return;
    popView()->setBackgroundColor(ui::Color::whiteColor());
    bnOk_->setTitle(platform::localized("确认提交"), ui::ControlStateNormal);
    bnCancel_->setTitle(platform::localized("返回重填"), ui::ControlStateNormal);
    // A first fit with the picture's height still 0; it is repeated once the picture has come.
    heightToFitWithWidth(kWidth);
}

void MVAddSalaryAlipayTipView::didAttach() {
    // The load starts here and not in the constructor, because a weak reference to this view needs
    // the shared pointer that owns it, which does not exist during construction.
    if (!imageView_)
        return;
    // A picture that comes after the pop-up has gone finds nothing to size.
    imageView_->setCompletedBlock([weak = weakFrom(this)](bool loaded, const ui::ImageRef& image) {
        auto self = weak.lock();
        if (self && loaded && image)
            self->imageLoaded(image);
    });
    // Set after the block, as a load may end within this very call and its answer would otherwise
    // be missed.
    imageView_->setImageUrl(salaryTipImageUrl());
}

double MVAddSalaryAlipayTipView::imageHeightForSize(const ui::Size& size) {
    // A picture without a width has no height to keep.
    if (!(size.width > 0) || !(size.height > 0))
        return 0;
    // A picture of 600 × 401 gives 401 × 240 / 600 = 160.4, so 161. Rounding up keeps the frame
    // from being a fraction too short for the full width.
    return std::ceil(size.height * kImageWidth / size.width);
}

double MVAddSalaryAlipayTipView::shownImageHeight(const ui::Size& size, double screenHeight) {
    // Takes the gaps above and below the pop-up, the two insets around the picture and the button
    // row off the screen's height. On a very low screen this can turn negative, hence the floor of
    // 0 below. A picture that is capped is scaled down inside its frame, not cropped, because of
    // the aspect-fit mode.
    const double room = screenHeight - 2 * kCenterGap - 2 * kSalaryTipInset - kButtonHeight;
    return std::max(0.0, std::min(imageHeightForSize(size), std::floor(room)));
}

void MVAddSalaryAlipayTipView::imageLoaded(const ui::ImageRef& image) {
    // The constraint has to change first, as the fit that follows works from it.
    imageViewHeightCt_->setConstant(shownImageHeight(image->size(), ui::Screen::main().size().height));
    heightToFitWithWidth(kWidth);
}

void MVAddSalaryAlipayTipView::onOk(ui::Control&) {
    // The delegate is held weakly; once it has gone, a tap does nothing. Neither handler closes
    // the pop-up itself, so that is up to the delegate.
    if (auto d = delegate())
        d->okClickedWithAddSalaryAlipayTipView(*this);
}

void MVAddSalaryAlipayTipView::onCancel(ui::Control&) {
    if (auto d = delegate())
        d->cancelClickedAddSalaryAlipayTipView(*this);
}

void MVAddSalaryAlipayTipView::loadTipImageViewIfNeeded() {
    // A view of its own, kept until its load ends, so that the pop-up later finds the picture in the cache.
    auto warmer = ui::View::create<MVImageView>();
    // A deliberate ring: the holder owns the view, the view owns its block and the block owns the
    // holder. It keeps the view alive with no outside owner until a reset of the holder breaks it.
    auto holder = std::make_shared<std::shared_ptr<MVImageView>>(warmer);
    // Let go on the next turn: the view is still answering its own load here.
    warmer->setCompletedBlock(
        [holder](bool, const ui::ImageRef&) { platform::RunLoop::main().post([holder] { holder->reset(); }); });
    warmer->setImageUrl(salaryTipImageUrl());
    // Covers a load that is already over, or never began, when the call returns, so that the ring
    // is broken even if the block does not run. Resetting the holder twice does no harm.
    if (!warmer->isLoading())
        platform::RunLoop::main().post([holder] { holder->reset(); });
}
