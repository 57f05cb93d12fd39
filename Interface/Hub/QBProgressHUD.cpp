/*
 * Lays out a progress box in the middle of its host and fades it in and out. The setters store
 * mode and caption and ask for a layout, which sizes the box around what is visible. show() and
 * hide() share the shown flag, a serial number that both raise and a single delayed-hide timer
 * that both cancel, so the latest call decides. Hiding ends in done(), which stops the spinner and
 * may take the overlay off its host.
 */
#include "Interface/Hub/QBProgressHUD.h"
#include "Interface/Skin/MVInterfaceStyle.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <algorithm>

QBProgressHUD::QBProgressHUD(const std::shared_ptr<ui::View>& host) : ui::View(host ? host->bounds() : ui::Rect{}) {
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    setBackgroundColor(ui::Color::clearColor());
    setAlpha(0);
    box_ = ui::View::create();
    box_->setBackgroundColor(MVInterfaceStyle::kProgressBox);
    box_->layer().setCornerRadius(kCornerRadius);
    box_->setClipsToBounds(true);
    addSubview(box_);
    indicator_ = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    box_->addSubview(indicator_);
    captionLabel_ = ui::View::create<ui::Label>();
    captionLabel_->setFont(ui::Font::boldSystemFontOfSize(16));
    captionLabel_->setTextColor(ui::Color::whiteColor());
    captionLabel_->setTextAlignment(ui::TextAlignment::Center);
    captionLabel_->setNumberOfLines(0);
    box_->addSubview(captionLabel_);
}

QBProgressHUD::~QBProgressHUD() {
    cancelDelayedHide();
}

void QBProgressHUD::setMode(Mode mode) {
    MV_CHECK_MAIN_LOOP();
    mode_ = mode;
    setNeedsLayout();
}

void QBProgressHUD::setCaption(std::optional<std::string> caption) {
    MV_CHECK_MAIN_LOOP();
    caption_ = std::move(caption);
    captionLabel_->setText(caption_.value_or(""));
    setNeedsLayout();
}

void QBProgressHUD::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    const bool spinning = mode_ == Mode::Indeterminate;
    const bool captioned = caption_ && !caption_->empty();
    indicator_->setHidden(!spinning);
    captionLabel_->setHidden(!captioned);

    ui::Size spinner = spinning ? indicator_->sizeThatFits({}) : ui::Size{0, 0};
    ui::Size text{0, 0};
    // The text may use the host's width less one margin on each side outside the box and one on
    // each side inside it: a host 320 wide leaves 320 - 80 = 240. The lower bound of 0 keeps a
    // very narrow host from giving a negative width.
    if (captioned)
        text = captionLabel_->sizeThatFits({std::max(0.0, size.width - 4 * kMargin), 0});
    // The box wraps the wider of the two parts. A spinner 36 square over a text of 100 by 20 gives
    // a width of 100 + 40 = 140 and a height of 36 + 4 + 20 + 40 = 100.
    const double width = std::max(spinner.width, text.width) + 2 * kMargin;
    const double gap = spinning && captioned ? kSpacing : 0;
    const double height = spinner.height + gap + text.height + 2 * kMargin;
    box_->setFrame({(size.width - width) / 2, (size.height - height) / 2, width, height});
    indicator_->setFrame({(width - spinner.width) / 2, kMargin, spinner.width, spinner.height});
    captionLabel_->setFrame({(width - text.width) / 2, kMargin + spinner.height + gap, text.width, text.height});
}

void QBProgressHUD::show(bool animated) {
    MV_CHECK_MAIN_LOOP();
    cancelDelayedHide();
    shown_ = true;
    // Makes the completion of a fade-out still running find another number, so it does not take
    // off an overlay that was shown again.
    ++hideSerial_;
    // The spinner is started only here, so the mode has to be set before show().
    if (mode_ == Mode::Indeterminate)
        indicator_->startAnimating();
    setNeedsLayout();
    if (!animated) {
        setAlpha(1);
        return;
    }
    setAlpha(0);
    ui::View::animateWithDuration(kAnimationDuration, [this] { setAlpha(1); });
}

void QBProgressHUD::hide(bool animated) {
    MV_CHECK_MAIN_LOOP();
    cancelDelayedHide();
    // Hiding an overlay that is not shown changes nothing on screen, but a pending delayed hide
    // has been dropped by now.
    if (!shown_)
        return;
    shown_ = false;
    // If show() made the serial 1, this hide takes 2. A show() during the fade makes it 3, and the
    // completion, still carrying 2, leaves the overlay alone.
    const uint64_t serial = ++hideSerial_;
    if (!animated) {
        setAlpha(0);
        done();
        return;
    }
    // The completion waits on the overlay's own layer: holding the overlay weakly keeps that from being a cycle
    // (its host holds it until done() takes it off).
    auto weak = weakFrom(this);
    ui::View::animateWithDuration(
        kAnimationDuration, [this] { setAlpha(0); },
        [weak, serial](bool) {
            auto self = weak.lock();
            // A show that came in meanwhile keeps the overlay.
            if (self && self->hideSerial_ == serial)
                self->done();
        });
}

// Taking the overlay off its host comes last, since the host's reference may be the last one and
// the members must not be touched after it goes.
void QBProgressHUD::done() {
    indicator_->stopAnimating();
    if (removeFromSuperViewOnHide_)
        removeFromSuperview();
}

void QBProgressHUD::hideAfterDelay(bool animated, double delay) {
    MV_CHECK_MAIN_LOOP();
    cancelDelayedHide();
    auto weak = weakFrom(this);
    // The timer holds the overlay weakly, so a long delay does not keep a dropped overlay alive.
    hideTimer_ = platform::RunLoop::main().scheduleTimer(delay, false, [weak, animated](platform::Timer&) {
        if (auto self = weak.lock())
            self->hide(animated);
    });
}

// The timer is held weakly here, so one that is already gone needs no invalidating.
void QBProgressHUD::cancelDelayedHide() {
    if (auto timer = hideTimer_.lock())
        timer->invalidate();
    hideTimer_.reset();
}
