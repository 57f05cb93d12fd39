/*
 * Builds the splash layout in code and registers it as a nib, which the factory then loads and
 * completes with the title, the cached picture and a tap recognizer. Layout and view meet only
 * through outlet and action names. Taps on the image and the button go to the delegate; the view
 * does not remove itself.
 */
#include "Main/MVSplashView.h"

#include "Base/QBAdditions/QBColorAdditions.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "WebImage/MVWebImageManager.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/StringTable.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

#include <spdlog/spdlog.h>

namespace {

std::vector<std::shared_ptr<ui::View>> buildSplashLayout(ui::NibContext& context) {
    const auto bounds = ui::Screen::main().bounds();
    auto splash = ui::View::create<MVSplashView>();
    splash->setFrame(bounds);
    splash->setBackgroundColor(ui::Color::whiteColor());
    splash->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);

    auto image = ui::View::create<ui::ImageView>(bounds);
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    image->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    splash->addSubview(image);

    // Placed from the right edge: on a screen 375 wide, x is 375 - 15 - 54 = 306, which leaves a
    // gap of 15.
    auto skip = ui::View::create<ui::Button>(
        ui::Rect{bounds.size.width - MVSplashView::kSkipRightGap - MVSplashView::kSkipWidth, MVSplashView::kSkipTopGap,
                 MVSplashView::kSkipWidth, MVSplashView::kSkipHeight});
    // Only the left and bottom margins stretch, so the button keeps its size and its distance from
    // the top right corner when the splash is resized.
    skip->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleBottomMargin);
    skip->setBackgroundColor(MVPalette::kDimming);
    skip->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    skip->titleLabel()->setFont(ui::Font::systemFontOfSize(MVSplashView::kSkipFontSize));
    splash->addSubview(skip);

    // These names must match the ones bound in the constructor. The view keeps only weak
    // references to both controls, so they must be in its subview tree before the local pointers
    // here go away.
    context.connectOutlet(*splash, "splashImageView", image);
    context.connectOutlet(*splash, "bnSkip", skip);
    context.connectAction(*skip, ui::ControlEventTouchUpInside, *splash, "onSkip:");
    return {splash};
}

} // namespace

// The factory calls this before every load; the check keeps the layout from being registered
// twice.
void MVSplashView::registerNib() {
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildSplashLayout);
}

MVSplashView::MVSplashView() {
    bindOutlet("splashImageView", splashImageView_);
    bindOutlet("bnSkip", bnSkip_);
    bindAction("onSkip:", [this](ui::Control&) { onSkip(); });
}

std::shared_ptr<MVSplashView>
MVSplashView::splashViewWithActionModel(const std::shared_ptr<MVSplashActionModel>& model) {
    registerNib();
    auto view = ui::Nib::loadFirst<MVSplashView>(kNibName);
    if (!view) {
        spdlog::error("the splash layout could not be loaded");
        return nullptr;
    }
    view->setFrame(ui::Screen::main().bounds());
    view->splashActionModel_ = model;

    if (auto skip = view->bnSkip()) {
        skip->setTitle(platform::StringTable::shared().localizedString("跳过"), ui::ControlStateNormal);
        skip->layer().setCornerRadius(kSkipCornerRadius);
        skip->setClipsToBounds(true);
    }
    if (auto image = view->splashImageView()) {
        // The caches only: the splash is never shown for an image that still has to be fetched.
        if (model && !model->imageUrl().empty())
            image->setImage(MVWebImageManager::sharedManager()->cachedImage(model->imageUrl()));
        image->setUserInteractionEnabled(true);
        // The splash holds the image view, which holds the recognizer, so a strong capture would
        // be a cycle that keeps the splash alive.
        std::weak_ptr<MVSplashView> weak = view;
        image->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->onImageTapped();
        }));
    }
    return view;
}

// Passes the view itself so that the delegate can read splashActionModel(); without a live
// delegate the tap does nothing.
void MVSplashView::onImageTapped() {
    if (auto delegate = delegate_.lock())
        delegate->actionClickedAtSplashView(*this);
}

void MVSplashView::onSkip() {
    if (auto delegate = delegate_.lock())
        delegate->skipClickedAtSplashView(*this);
}
