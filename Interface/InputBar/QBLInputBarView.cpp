/*
 * Builds a text input bar at the bottom of a superview and connects its text view, its delegate
 * and an optional panel to one follower object. buildInSuperview runs the setup steps, and each
 * step uses what the one before left behind. Afterwards, focus changes, panel calls and keyboard
 * notifications all end as an inset or a height handed to follower_, which changes a constraint
 * and slides the layout. Keyboard and panel replace each other, and the follower's panel flag
 * decides whether a hiding keyboard lowers the bar.
 */
#include "Interface/InputBar/QBLInputBarView.h"

#include "Interface/InputBar/QBLInputTextRules.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

using ui::anchor;
using ui::LayoutAttribute;

// The bar comes back bare: it has no text view, constraints or observers until buildInSuperview
// has run on it.
std::shared_ptr<QBLInputBarView> QBLInputBarView::inputBarView() {
    MV_CHECK_MAIN_LOOP();
    auto bar = ui::View::create<QBLInputBarView>();
    bar->setBackgroundColor(ui::Color::whiteColor());
    return bar;
}

QBLInputBarView::QBLInputBarView() = default;

QBLInputBarView::~QBLInputBarView() = default;

// Gives a typed owning pointer. Methods that call out to the delegate or change focus hold one, so
// that the bar outlives the call even if that code drops the last other reference.
std::shared_ptr<QBLInputBarView> QBLInputBarView::self() {
    return sharedFrom(this);
}

// --- building ---

void QBLInputBarView::buildInSuperview(const std::shared_ptr<ui::View>& superview) {
    // Attached first, because inputBarViewAddConstraints reads superview() back and pins nothing
    // when there is none.
    if (superview)
        superview->addSubview(shared_from_this());
    // Runs before the height constraint is made, which starts at the minimum height set here.
    // Settings made before this point are lost, so a subclass changes them in customConfig.
    defaultConfig();
    pri_inputTextView_ = inputTextView();
    // The aliasing constructor shares ownership with the bar but points at its text view delegate
    // base.
    if (pri_inputTextView_)
        pri_inputTextView_->setDelegate(std::shared_ptr<ui::TextViewDelegate>(self(), this));
    inputBarViewAddConstraints();
    customConfig();
    // The first layout runs before addObserver, so the initial placement is neither animated by
    // the follower nor reported to the delegate.
    layoutIfNeeded();
    addObserver();
}

void QBLInputBarView::defaultConfig() {
    follower_.resetSettings();
}

// An override has to add its text view to the bar itself, as placeTextView does here. It may
// return null: the later steps and the focus methods check for it.
std::shared_ptr<QBLInputTextView> QBLInputBarView::inputTextView() {
    auto textView = QBLInputTextView::inputTextView();
    QBLInputFollower::placeTextView(shared_from_this(), textView);
    return textView;
}

// The bar gets no height of its own. With the text view placed by the base hook it follows from
// the text: 36 plus margins of 10 above and below gives 56, and at the maximum of 112 it is 132.
void QBLInputBarView::inputBarViewAddConstraints() {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    follower_.constrainTextViewHeight(pri_inputTextView_);
    auto superview = this->superview();
    if (!superview)
        return;
    auto bar = shared_from_this();
    auto bottom = anchor(bar, LayoutAttribute::Bottom).equalTo(anchor(superview, LayoutAttribute::Bottom), 0);
    // The follower keeps this one because it is the constraint whose constant raises and lowers
    // the bar.
    follower_.setBottomConstraint(bottom);
    ui::LayoutConstraint::activateConstraints({
        bottom,
        anchor(bar, LayoutAttribute::Left).equalTo(anchor(superview, LayoutAttribute::Left), 0),
        anchor(bar, LayoutAttribute::Right).equalTo(anchor(superview, LayoutAttribute::Right), 0),
    });
}

// An override that does not call this one gets a bar without the hairline.
void QBLInputBarView::customConfig() {
    QBLInputFollower::addTopHairline(shared_from_this());
}

void QBLInputBarView::addObserver() {
    // The callbacks capture this raw, since follower_ is a member of the bar and a shared pointer
    // stored in it would keep the bar alive for good. The follower locks owner.view before it
    // calls them.
    QBLInputFollower::Owner owner;
    owner.view = weak_from_this();
    // Every change of height or inset slides the whole screen's layout.
    owner.layout = [this] {
        if (auto superview = this->superview())
            superview->layoutIfNeeded();
        else
            layoutIfNeeded();
    };
    // Both tests are needed: showing the panel takes the focus away from the text view, yet a drag
    // must still end editing.
    owner.isEditing = [this] { return isFirstResponder() || isShowCustomInputView(); };
    owner.endEditing = [this] { onTapBackdropView(); };
    owner.geometryChanged = [this] {
        if (auto d = delegate();
            d && platform::respondsTo(*d, QBLInputBarViewDelegate::kInputBarViewFrameDidChangedSelector))
            d->inputBarViewFrameDidChanged(*this);
    };
    // With false, a keyboard reported with height 0 is followed too and gives an inset of 0.
    follower_.follow(std::move(owner), false);
}

// --- text height ---

void QBLInputBarView::setInputTextViewHeight(double height) {
    follower_.setTextViewHeight(height);
}

// The fixed height is still clamped: 200 with a maximum of 112 gives 112. Typing no longer changes
// it until setInputTextViewHeightAuto is called.
void QBLInputBarView::setInputTextViewFixedHeight(double height) {
    MV_CHECK_MAIN_LOOP();
    follower_.setFixedHeight(height);
}

void QBLInputBarView::setInputTextViewHeightAuto() {
    MV_CHECK_MAIN_LOOP();
    // The current content height is applied at once, because text typed while the height was fixed
    // was not followed.
    if (pri_inputTextView_)
        follower_.setHeightAuto(pri_inputTextView_->contentSize().height);
}

void QBLInputBarView::inputTextViewContentHeightDidChanged(QBLInputTextView& /*textView*/, double contentHeight,
                                                           double boundsHeight) {
    MV_CHECK_MAIN_LOOP();
    follower_.contentHeightChanged(contentHeight, boundsHeight);
}

void QBLInputBarView::frameChanged() {
    follower_.frameChanged();
}

// --- keyboard ---

void QBLInputBarView::layoutBarViewWithBottomInset(double inset) {
    follower_.layoutWithBottomInset(inset);
}

// --- custom input panel ---

void QBLInputBarView::setCustomInputView(const std::shared_ptr<ui::View>& panel) {
    MV_CHECK_MAIN_LOOP();
    // Null does not remove a panel, and a second panel is ignored.
    if (!panel || customInputView())
        return;
    auto superview = this->superview();
    if (!superview) {
        follower_.setCustomInputView(panel, nullptr);
        return;
    }
    // Below the bar in the stacking order, so the bar covers the panel where they overlap during a
    // slide.
    superview->insertSubviewBelow(panel, shared_from_this());
    customInputViewAddConstraints(panel);
    setInputViewBackgroundView();
}

// Needs a superview that already holds the panel. A panel 216 high gets a bottom constant of 216,
// which puts its top edge exactly on the superview's bottom edge; showing it sets the constant to
// 0.
void QBLInputBarView::customInputViewAddConstraints(const std::shared_ptr<ui::View>& panel) {
    auto superview = this->superview();
    double height = panel->bounds().height();
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    // It waits just below the visible area.
    auto bottom = anchor(panel, LayoutAttribute::Bottom).equalTo(anchor(superview, LayoutAttribute::Bottom), height);
    follower_.setCustomInputView(panel, bottom);
    ui::LayoutConstraint::activateConstraints({
        bottom,
        anchor(panel, LayoutAttribute::Height).equalToConstant(height),
        anchor(panel, LayoutAttribute::Left).equalTo(anchor(superview, LayoutAttribute::Left), 0),
        anchor(panel, LayoutAttribute::Right).equalTo(anchor(superview, LayoutAttribute::Right), 0),
    });
}

// Runs after customInputViewAddConstraints, which stores the panel read here. The filler hangs
// from the bar's bottom edge and so travels with it, covering the strip under the bar with white.
// It lies behind the panel, which hides it once in place.
void QBLInputBarView::setInputViewBackgroundView() {
    auto superview = this->superview();
    const auto& panel = customInputView();
    if (!superview || !panel)
        return;
    inputViewBackgroundView_ = ui::View::create();
    inputViewBackgroundView_->setBackgroundColor(ui::Color::whiteColor());
    inputViewBackgroundView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    superview->insertSubviewBelow(inputViewBackgroundView_, panel);
    auto bar = shared_from_this();
    ui::LayoutConstraint::activateConstraints({
        anchor(inputViewBackgroundView_, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Bottom), 0),
        anchor(inputViewBackgroundView_, LayoutAttribute::Height).equalToConstant(panel->bounds().height()),
        anchor(inputViewBackgroundView_, LayoutAttribute::Left).equalTo(anchor(superview, LayoutAttribute::Left), 0),
        anchor(inputViewBackgroundView_, LayoutAttribute::Right).equalTo(anchor(superview, LayoutAttribute::Right), 0),
    });
}

void QBLInputBarView::showCustomInputView() {
    MV_CHECK_MAIN_LOOP();
    // Without a panel there is nothing to show, and the keyboard stays.
    const auto& panel = customInputView();
    if (!panel || isShowCustomInputView())
        return;
    auto keepAlive = self();
    // Marked first, so that the keyboard's will-hide leaves the bar up.
    follower_.setShowCustomInputView(true);
    if (pri_inputTextView_ && pri_inputTextView_->isFirstResponder())
        pri_inputTextView_->resignFirstResponder();
    // Only the constant changes here. The next call lays out the superview inside the animation,
    // so panel and bar rise in one slide.
    follower_.moveCustomInputView(true);
    layoutBarViewWithBottomInset(panel->bounds().height());
}

// When the keyboard is to come, the panel's constant is lowered without a slide of its own; the
// keyboard's will-show then moves both. With no panel up and show false this does nothing.
void QBLInputBarView::hideCustomInputViewWithShowKeyboard(bool show) {
    MV_CHECK_MAIN_LOOP();
    auto keepAlive = self();
    if (isShowCustomInputView()) {
        follower_.setShowCustomInputView(false);
        follower_.moveCustomInputView(false);
        if (!show) {
            layoutBarViewWithBottomInset(0);
            return;
        }
    }
    if (show)
        becomeFirstResponder();
}

// --- focus ---

bool QBLInputBarView::becomeFirstResponder() {
    MV_CHECK_MAIN_LOOP();
    // A panel still up would stay behind the keyboard, and stick out above the bar once the keyboard went.
    if (isShowCustomInputView())
        follower_.moveCustomInputView(false);
    // Cleared before the text view takes the focus. Left set, it would make the next will-hide
    // keep the bar raised with nothing beneath it.
    follower_.setShowCustomInputView(false);
    return pri_inputTextView_ && pri_inputTextView_->becomeFirstResponder();
}

// Closes whichever is up, panel or keyboard. Without a text view the answer is true, as there is
// no focus to give up.
bool QBLInputBarView::resignFirstResponder() {
    MV_CHECK_MAIN_LOOP();
    auto keepAlive = self();
    hideCustomInputViewWithShowKeyboard(false);
    return !pri_inputTextView_ || pri_inputTextView_->resignFirstResponder();
}

// Tells only about the text view, so it can be false while the panel is up.
bool QBLInputBarView::isFirstResponder() const {
    MV_CHECK_MAIN_LOOP();
    return pri_inputTextView_ && pri_inputTextView_->isFirstResponder();
}

bool QBLInputBarView::canBecomeFirstResponder() const {
    MV_CHECK_MAIN_LOOP();
    return pri_inputTextView_ && pri_inputTextView_->canBecomeFirstResponder();
}

// --- ending editing ---

void QBLInputBarView::setCancelBackdropView(const std::shared_ptr<ui::View>& view) {
    MV_CHECK_MAIN_LOOP();
    // If the text view already has the focus, the tap is attached now; otherwise it waits for the
    // next layout with an inset above 0.
    follower_.setCancelBackdropView(view, isFirstResponder());
}

// Both a backdrop tap and a user's drag arrive here, through owner.endEditing.
void QBLInputBarView::onTapBackdropView() {
    auto keepAlive = self();
    resignFirstResponder();
}

void QBLInputBarView::setCancelOnDragScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) {
    MV_CHECK_MAIN_LOOP();
    follower_.setCancelOnDragScrollView(scrollView);
}

// --- typing ---

bool QBLInputBarView::textViewShouldBeginEditing(ui::TextView& /*textView*/) {
    MV_CHECK_MAIN_LOOP();
    auto d = delegate();
    if (d && platform::respondsTo(*d, QBLInputBarViewDelegate::kInputBarViewShouldBeginInputingSelector))
        return d->inputBarViewShouldBeginInputing(*this);
    return true;
}

bool QBLInputBarView::textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                                      const std::string& replacementText) {
    MV_CHECK_MAIN_LOOP();
    auto keepAlive = self();
    // A handler stays empty when the delegate does not answer its selector, and the typing rules
    // see that. The handlers capture this raw, which keepAlive covers for the length of the call,
    // and hold the delegate strongly.
    QBLInputTextRules::Handlers handlers;
    auto d = delegate();
    if (d && platform::respondsTo(*d, QBLInputBarViewDelegate::kAtInputtedWithinputBarViewSelector))
        handlers.atInputted = [this, d] { d->atInputtedWithinputBarView(*this); };
    if (d && platform::respondsTo(*d, QBLInputBarViewDelegate::kInputBarViewSubmitWithTextSelector))
        handlers.submit = [this, d](const std::string& text) { d->inputBarViewSubmitWithText(*this, text); };
    return follower_.shouldChangeText(textView, range, replacementText, handlers);
}

void QBLInputBarView::inputAtString(const std::string& name) {
    MV_CHECK_MAIN_LOOP();
    if (pri_inputTextView_)
        QBLInputTextRules::insertAtString(*pri_inputTextView_, name);
}
