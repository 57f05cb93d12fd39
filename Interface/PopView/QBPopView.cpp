/*
 * Puts a dimmed layer with one content view over a host view, and takes it through one show and
 * one hide. Creation adds the layer hidden; the content can be loaded or replaced until
 * showWithAnimate places it in the content button. Showing moves from the start pose to the end
 * pose, and hiding runs the same poses backwards, with popViewFrame_ remembering where a bottom
 * sheet rests. Backdrop taps, the screen watch and direct calls all meet in hide, and didHide
 * finishes it by telling the delegate and leaving the host.
 */
#include "Interface/PopView/QBPopView.h"

#include "Base/QBAdditions/QBColorAdditions.h"
#include "Interface/Skin/MVPalette.h"
#include "platform/Log.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/LayoutConstraint.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <cmath>

QBPopView::QBPopView() : QBPopView(nullptr) {}

QBPopView::QBPopView(const std::shared_ptr<ui::View>& superView) {
    auto host = superView ? superView : topMostHostView();
    superView_ = host;
    // Without any host the frame stays empty, and the views made in build start from that empty
    // size.
    if (host)
        setFrame(host->bounds());
    build();
}

QBPopView::~QBPopView() = default;

std::shared_ptr<ui::View> QBPopView::topMostHostView() {
    MV_CHECK_MAIN_LOOP();
    auto window = ui::Window::keyWindow();
    if (!window)
        return nullptr;
    auto controller = window->rootViewController();
    if (!controller)
        return window;
    // Follows the chain to the last presented screen, so the pop-up lies above the modal screens
    // rather than under them. If that screen's view is in no window yet, the key window found
    // above is used.
    while (auto presented = controller->presentedViewController())
        controller = presented;
    if (auto host = controller->view()->windowRef())
        return host;
    return window;
}

void QBPopView::build() {
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    setBackgroundColor(ui::Color::clearColor());
    setHidden(true);

    const ui::Rect whole = bounds();
    maskView_ = ui::View::create(whole);
    maskView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    maskView_->setBackgroundColor(MVPalette::kDimming);
    maskView_->setUserInteractionEnabled(true);
    addSubview(maskView_);

    // As large as the mask and added after it, so this button lies on top and receives the touches
    // that fall outside the content.
    contentView_ = ui::View::create<ui::Button>(whole);
    contentView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    addSubview(contentView_);

    // Default content, deliberately not added to a parent yet: showWithAnimate does that, so a
    // layout loaded before the show simply takes its place. On a 320 x 480 host it is 270 x 100 at
    // (25, 190).
    popView_ =
        ui::View::create(ui::Rect{kCenterGap, (whole.size.height - 100) / 2, whole.size.width - 2 * kCenterGap, 100});
    popView_->setBackgroundColor(ui::Color::whiteColor());
    popView_->layer().setCornerRadius(kCornerRadius);
    popView_->setClipsToBounds(true);
}

void QBPopView::attachToSuperView() {
    // The button belongs to the pop-up and keeps this action, so the pop-up is captured weakly to
    // avoid a cycle.
    auto weak = weakFrom(this);
    contentView_->addAction(
        [weak](ui::Control& sender, const ui::Event* event) {
            // A touch that the content's own views took only travels up to the button: no backdrop tap.
            if (event)
                for (auto* touch : event->allTouches())
                    if (touch && touch->view().get() != &sender)
                        return;
            if (auto self = weak.lock())
                self->onContentView();
        },
        ui::ControlEventTouchDown);
    if (auto host = superView_.lock())
        host->addSubview(shared_from_this());
    didAttach();
}

void QBPopView::loadPopViewNibNamed(const std::string& name) {
    MV_CHECK_MAIN_LOOP();
    loadPopViewNibNamed(name, 0.0);
}

void QBPopView::loadPopViewNibNamed(const std::string& name, double popViewHeight) {
    MV_CHECK_MAIN_LOOP();
    // The gap depends on gravity at the moment of loading, as do the rounded corners, so gravity
    // has to be set before the layout is loaded.
    loadPopViewNibNamed(name, popViewHeight, isCentered() ? kCenterGap : 0.0);
}

void QBPopView::loadPopViewNibNamedPopViewHeightPopViewWidth(const std::string& name, double popViewHeight,
                                                             double popViewWidth) {
    MV_CHECK_MAIN_LOOP();
    // Half of what is left over goes to each side: a width of 200 in a 320 wide pop-up gives a gap
    // of 60.
    loadPopViewNibNamed(name, popViewHeight, (bounds().size.width - popViewWidth) / 2);
}

void QBPopView::loadPopViewNibNamed(const std::string& name, double popViewHeight, double horizontalGap) {
    MV_CHECK_MAIN_LOOP();
    // A failed load leaves no content at all, not the default one. The methods that move or
    // measure the content therefore check for null first.
    popView_ = ui::Nib::loadFirstTopLevelObject(name, this);
    if (!popView_)
        return;
    const ui::Size size = bounds().size;
    popView_->setFrame(
        {horizontalGap, (size.height - popViewHeight) / 2, size.width - 2 * horizontalGap, popViewHeight});
    if (isCentered()) {
        popView_->layer().setCornerRadius(kCornerRadius);
        popView_->setClipsToBounds(true);
    }
}

void QBPopView::heightToFitWithWidth(double width) {
    MV_CHECK_MAIN_LOOP();
    if (!popView_)
        return;
    ui::Rect frame = popView_->frame();
    frame.size.width = width;
    popView_->setFrame(frame);
    // The width is pinned only for the measurement, so that wrapping text reports its height at
    // this width. Left in place, the constraint would keep forcing the width in later layouts.
    auto widthCt =
        ui::LayoutConstraint::constraintWithItem(popView_, ui::LayoutAttribute::Width, ui::LayoutRelation::Equal,
                                                 nullptr, ui::LayoutAttribute::NotAnAttribute, 1, width);
    ui::addConstraint(*popView_, widthCt);
    const ui::Size fitted = ui::systemLayoutSizeFittingSize(*popView_, ui::kLayoutFittingCompressedSize);
    ui::removeConstraint(*popView_, widthCt);
    const double w = popView_->frame().size.width;
    // Rounded up so the last line is not cut: a fitted height of 120.3 becomes 121. The position
    // then comes from the main screen's size, not from the pop-up's bounds.
    const double h = std::ceil(fitted.height);
    const ui::Size screen = ui::Screen::main().size();
    popView_->setFrame({(screen.width - w) / 2, (screen.height - h) / 2, w, h});
}

void QBPopView::showWithAnimate(bool animated) {
    MV_CHECK_MAIN_LOOP();
    if (popView_ && !popView_->superview()) {
        popView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        contentView_->addSubview(popView_);
    }
    // Remembered for hide, which animates only if the show did.
    animated_ = animated;
    shown_ = true;
    if (!animated) {
        // The shown pose of a bottom pop-up is the frame it was given; without the start pose nothing else
        // would have remembered it.
        if (!isCentered() && popView_)
            popViewFrame_ = popView_->frame();
        showEnd();
        maskView_->setAlpha(1);
        setHidden(false);
        return;
    }
    // The start pose and the clear mask are set while the view is still hidden and outside the
    // animation block, so the animation has a state to start from and the shown pose does not
    // flash first.
    showStart();
    maskView_->setAlpha(0);
    setHidden(false);
    auto self = sharedFrom(this);
    if (!isCentered()) {
        // Touches land where the sheet will rest, not where it is drawn as it slides up: a tap on a button
        // drawn there would reach what lies under the button's final place. The backdrop takes them meanwhile.
        contentView_->setUserInteractionEnabled(false);
        std::weak_ptr<QBPopView> weak = self;
        platform::RunLoop::main().scheduleTimer(
            animatedDuration_, false,
            [weak](platform::Timer&) {
                if (auto popView = weak.lock())
                    popView->contentView_->setUserInteractionEnabled(true);
            },
            platform::RunLoopMode::Common);
    }
    ui::View::animateWithDuration(animatedDuration_, 0, ui::AnimationOptionCurveEaseIn, [self] {
        self->showEnd();
        self->maskView_->setAlpha(1);
    });
}

void QBPopView::hide() {
    MV_CHECK_MAIN_LOOP();
    if (hiding_)
        return;
    // Never cleared again, which is why a pop-up can be hidden only once. It also makes
    // onContentView ignore touches during the hide.
    hiding_ = true;
    screenWatch_.reset();
    // Kept alive until it has left its host, even if that host goes first.
    auto self = sharedFrom(this);
    if (!animated_) {
        hideEnd();
        maskView_->setAlpha(0);
        didHide();
        return;
    }
    // For a bottom sheet this puts the content back at popViewFrame_. hideEnd saves the current
    // frame again through showStart, so the sheet must be at its resting place by then.
    hideStart();
    maskView_->setAlpha(1);
    std::weak_ptr<QBPopView> weak = self;
    ui::View::animateWithDuration(
        animatedDuration_, 0, ui::AnimationOptionCurveEaseIn,
        [self] {
            self->hideEnd();
            self->maskView_->setAlpha(0);
        },
        [weak](bool) {
            if (auto popView = weak.lock())
                popView->didHide();
        });
    // Its own animation holds the pop-up weakly, or an end that never comes would keep it for ever. The run
    // loop holds it instead, through the hide even if its host goes first, and ends the hide on time.
    platform::RunLoop::main().scheduleTimer(
        animatedDuration_, false, [self](platform::Timer&) { self->didHide(); }, platform::RunLoopMode::Common);
}

void QBPopView::didHide() {
    // The animation's end and the run loop's deadline both end a hide: the first one does.
    if (hidden_)
        return;
    hidden_ = true;
    // Leaving the host may drop the last shared reference; this one keeps the object alive until
    // the function returns.
    auto keep = shared_from_this();
    shown_ = false;
    // The delegate is called while the pop-up is still in its host but already reports isShown()
    // as false.
    if (auto delegate = popViewDelegate_.lock();
        delegate && platform::respondsTo(*delegate, QBPopViewDelegate::kViewDidHideSelector))
        delegate->viewDidHide(*this);
    removeFromSuperview();
}

void QBPopView::showStart() {
    MV_CHECK_MAIN_LOOP();
    if (isCentered()) {
        contentView_->setAlpha(0);
        return;
    }
    if (!popView_)
        return;
    // Saved before the move, as showEnd returns the content to exactly this frame. A sheet resting
    // at y = 440 in a 640 high pop-up starts at y = 640, just below the bottom edge, with x and
    // size unchanged.
    popViewFrame_ = popView_->frame();
    popView_->setFrame(
        {popViewFrame_.origin.x, bounds().size.height, popViewFrame_.size.width, popViewFrame_.size.height});
}

void QBPopView::showEnd() {
    MV_CHECK_MAIN_LOOP();
    if (isCentered()) {
        contentView_->setAlpha(1);
        return;
    }
    if (popView_)
        popView_->setFrame(popViewFrame_);
}

void QBPopView::onContentView() {
    MV_CHECK_MAIN_LOOP();
    // The hiding check comes before the delegate call, so a second touch during the hide is not
    // reported as another backdrop tap.
    if (!dismissesOnBackdropTap_ || hiding_)
        return;
    // The delegate may release the pop-up or remove it from its host; this reference keeps it
    // valid for the hide that follows.
    auto keep = shared_from_this();
    if (auto delegate = popViewDelegate_.lock();
        delegate && platform::respondsTo(*delegate, QBPopViewDelegate::kBackdropDidClickedSelector))
        delegate->backdropDidClicked(*this);
    hide();
}

void QBPopView::hideWithCurrentScreen() {
    MV_CHECK_MAIN_LOOP();
    // The pop-up owns the watch, so the callback holds it weakly; a shared reference would keep
    // both alive. Calling this again replaces the earlier watch.
    std::weak_ptr<QBPopView> weak = sharedFrom(this);
    screenWatch_ = QBScreenLeaveWatch::watchCurrentScreen(platform::weakCall(weak, &QBPopView::hide));
}

void QBPopView::setDismissesOnBackdropTap(bool dismisses) {
    MV_CHECK_MAIN_LOOP();
    dismissesOnBackdropTap_ = dismisses;
    maskView_->setUserInteractionEnabled(dismisses);
}

void QBPopView::setMaskColor(const ui::Color& color) {
    MV_CHECK_MAIN_LOOP();
    maskColor_ = color;
    maskView_->setBackgroundColor(color);
}
