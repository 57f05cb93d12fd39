/*
 * Builds an input bar at the bottom of a superview and switches it between the keyboard and a
 * custom panel. initWithSuperview() fetches the subclass's bar and text view, pins everything and
 * then connects follower_, which holds the panel, the constraints and the typing settings. Two
 * flags carry the state: pri_isShowKeyboard_ here and the panel flag in follower_. Text view
 * callbacks and the show and hide methods change them, then tell the subclass and the delegate.
 */
#include "Interface/InputBar/QBLInputWrapperView.h"

#include "Interface/InputBar/QBLInputTextRules.h"
#include "Interface/InputBar/QBLInputTextView.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

using ui::anchor;
using ui::LayoutAttribute;

QBLInputWrapperView::QBLInputWrapperView() = default;

QBLInputWrapperView::~QBLInputWrapperView() = default;

std::shared_ptr<QBLInputWrapperView> QBLInputWrapperView::self() {
    // Methods that end in subclass or delegate callbacks hold this pointer for their whole run,
    // since a callback may release the wrapper.
    return sharedFrom(this);
}

// --- building ---

void QBLInputWrapperView::initWithSuperview(const std::shared_ptr<ui::View>& superview) {
    // Comes first because the back view below takes its colour from backViewColor_, which is set
    // here.
    defaultConfig();
    pri_backView_ = ui::View::create();
    pri_backView_->setBackgroundColor(backViewColor_);
    // The bar is asked for before the text view, and each just once; QBLSimpleInputWrapperView
    // puts a new text view into its bar on each request.
    pri_inputBarView_ = inputBarView();
    pri_inputTextView_ = inputTextView();
    // An empty view stands in for a missing bar, because the constraints below need one. A missing
    // text view is allowed, and the methods that use it check for null.
    if (!pri_inputBarView_)
        pri_inputBarView_ = ui::View::create();
    if (pri_inputTextView_) {
        // An aliasing pointer: it shares ownership with the wrapper but points at its text view
        // delegate part, so no second owner is created.
        pri_inputTextView_->setDelegate(std::shared_ptr<ui::TextViewDelegate>(self(), this));
        pri_inputTextView_->setScrollsToTop(false);
        pri_inputTextView_->layoutManager().setAllowsNonContiguousLayout(false);
    }
    // The views must be in one hierarchy before constraints between them can be activated, so all
    // adding comes before the constraint steps.
    if (superview)
        superview->addSubview(shared_from_this());
    addSubview(pri_backView_);
    addSubview(pri_inputBarView_);
    wrapperViewAddConstraints();
    backViewAddConstraints();
    inputBarViewAddConstraints();
    // Runs after the defaults and with all views in place, so the subclass's settings are not
    // overwritten by defaultConfig().
    customConfig();
    layoutIfNeeded();
    // Last, so the first layout pass runs before the follower has the wrapper's callbacks.
    addObserver();
}

void QBLInputWrapperView::defaultConfig() {
    setBackgroundColor(ui::Color::clearColor());
    follower_.setCancelBackdropView(nullptr, false);
    follower_.setCancelOnDragScrollView(nullptr);
    follower_.resetSettings();
    // Overwrites a colour set in a subclass's constructor; customConfig() is the place to choose
    // another.
    backViewColor_ = ui::Color::whiteColor();
    pri_isShowKeyboard_ = false;
}

void QBLInputWrapperView::wrapperViewAddConstraints() {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    auto superview = this->superview();
    // Without a superview there is nothing to pin to, and the wrapper is left without position
    // constraints.
    if (!superview)
        return;
    auto wrapper = shared_from_this();
    // No top or height: the bar and the bottom inset give the height.
    ui::LayoutConstraint::activateConstraints({
        anchor(wrapper, LayoutAttribute::Bottom).equalTo(anchor(superview, LayoutAttribute::Bottom), 0),
        anchor(wrapper, LayoutAttribute::Left).equalTo(anchor(superview, LayoutAttribute::Left), 0),
        anchor(wrapper, LayoutAttribute::Right).equalTo(anchor(superview, LayoutAttribute::Right), 0),
    });
}

void QBLInputWrapperView::backViewAddConstraints() {
    auto wrapper = shared_from_this();
    // The back view spans from the bar's bottom to the wrapper's bottom. It has no height while
    // the two coincide and fills the gap once the bar is lifted.
    pri_backView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        anchor(pri_backView_, LayoutAttribute::Top).equalTo(anchor(pri_inputBarView_, LayoutAttribute::Bottom), 0),
        anchor(pri_backView_, LayoutAttribute::Bottom).equalTo(anchor(wrapper, LayoutAttribute::Bottom), 0),
        anchor(pri_backView_, LayoutAttribute::Left).equalTo(anchor(wrapper, LayoutAttribute::Left), 0),
        anchor(pri_backView_, LayoutAttribute::Right).equalTo(anchor(wrapper, LayoutAttribute::Right), 0),
    });
}

void QBLInputWrapperView::inputBarViewAddConstraints() {
    auto wrapper = shared_from_this();
    follower_.constrainTextViewHeight(pri_inputTextView_);
    pri_inputBarView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto bottom =
        anchor(pri_inputBarView_, LayoutAttribute::Bottom).equalTo(anchor(wrapper, LayoutAttribute::Bottom), 0);
    // The follower gets the same constraint object that is activated below, so a change to its
    // constant moves the bar.
    follower_.setBottomConstraint(bottom);
    ui::LayoutConstraint::activateConstraints({
        bottom,
        anchor(pri_inputBarView_, LayoutAttribute::Top).equalTo(anchor(wrapper, LayoutAttribute::Top), 0),
        anchor(pri_inputBarView_, LayoutAttribute::Left).equalTo(anchor(wrapper, LayoutAttribute::Left), 0),
        anchor(pri_inputBarView_, LayoutAttribute::Right).equalTo(anchor(wrapper, LayoutAttribute::Right), 0),
    });
}

void QBLInputWrapperView::addObserver() {
    // The callbacks capture a plain this because they are moved into follower_, a member of the
    // wrapper. A shared pointer in them would make the wrapper keep itself alive.
    QBLInputFollower::Owner owner;
    owner.view = weak_from_this();
    // The wrapper grows upwards by itself; its delegate lays the rest of the screen out around it.
    owner.layout = [this] { layoutIfNeeded(); };
    // Either the keyboard or the panel counts as editing, and onHideAll() can close either.
    owner.isEditing = [this] { return pri_isShowKeyboard_ || isShowCustomInputView(); };
    owner.endEditing = [this] { onHideAll(); };
    owner.geometryChanged = [this] {
        if (auto d = delegate(); d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kHeightDidChangedSelector))
            d->inputWrapperViewHeightDidChanged(*this, bounds().height());
    };
    follower_.follow(std::move(owner), true);
    follower_.watchContentSize(pri_inputTextView_);
}

// --- text height ---

void QBLInputWrapperView::setInputTextViewHeight(double height) {
    follower_.setTextViewHeight(height);
}

void QBLInputWrapperView::setInputTextViewFixedHeight(double height) {
    MV_CHECK_MAIN_LOOP();
    follower_.setFixedHeight(height);
}

void QBLInputWrapperView::setInputTextViewHeightAuto() {
    MV_CHECK_MAIN_LOOP();
    if (pri_inputTextView_)
        follower_.setHeightAuto(pri_inputTextView_->contentSize().height);
}

void QBLInputWrapperView::frameChanged() {
    follower_.frameChanged();
}

// --- keyboard ---

void QBLInputWrapperView::layoutBarViewWithBottomInset(double inset) {
    follower_.layoutWithBottomInset(inset);
}

// --- keyboard and panel state ---

void QBLInputWrapperView::tellDidShowKeyboard() {
    didShowKeyboard();
    // The local d keeps the weakly held delegate alive for the length of the call. The other tell
    // methods follow the same pattern.
    if (auto d = delegate(); d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kDidShowKeyboardSelector))
        d->inputWrapperViewDidShowKeyboard(*this);
}

void QBLInputWrapperView::tellDidShowInputView() {
    didShowInputView();
    if (auto d = delegate(); d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kDidShowInputViewSelector))
        d->inputWrapperViewDidShowInputView(*this);
}

void QBLInputWrapperView::tellDidHideKeyboard() {
    didHideKeyboard();
    if (auto d = delegate(); d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kDidHideKeyboardSelector))
        d->inputWrapperViewDidHideKeyboard(*this);
}

void QBLInputWrapperView::tellDidHideInputView() {
    didHideInputView();
    if (auto d = delegate(); d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kDidHideInputViewSelector))
        d->inputWrapperViewDidHideInputView(*this);
}

void QBLInputWrapperView::textViewDidBeginEditing(ui::TextView& /*textView*/) {
    MV_CHECK_MAIN_LOOP();
    auto keepAlive = self();
    // Also needed here because a tap in the text view gives it focus without going through
    // showKeyboard().
    pri_isShowKeyboard_ = true;
    if (isShowCustomInputView()) {
        // The panel is put away without setting the inset to 0, unlike in hideCustomInputView():
        // the keyboard is taking its place, and the bar would otherwise drop first. Listeners hear
        // that the panel went before they hear that the keyboard came.
        follower_.setShowCustomInputView(false);
        follower_.moveCustomInputView(false);
        tellDidHideInputView();
    }
    tellDidShowKeyboard();
}

void QBLInputWrapperView::textViewDidEndEditing(ui::TextView& /*textView*/) {
    MV_CHECK_MAIN_LOOP();
    auto keepAlive = self();
    // Covers focus lost by other ways than hideKeyboard(). The hidden notice is sent from here, so
    // hideKeyboard() sends none itself.
    pri_isShowKeyboard_ = false;
    tellDidHideKeyboard();
}

void QBLInputWrapperView::showKeyboard() {
    MV_CHECK_MAIN_LOOP();
    if (pri_isShowKeyboard_ || !pri_inputTextView_)
        return;
    auto keepAlive = self();
    // Set before asking for focus, so a nested showKeyboard() returns early and callbacks already
    // see the keyboard as shown. The shown notice comes from textViewDidBeginEditing().
    pri_isShowKeyboard_ = true;
    // A refused focus (the delegate said no) leaves no keyboard behind the flag.
    if (!pri_inputTextView_->becomeFirstResponder())
        pri_isShowKeyboard_ = false;
}

void QBLInputWrapperView::hideKeyboard() {
    MV_CHECK_MAIN_LOOP();
    if (!pri_isShowKeyboard_)
        return;
    auto keepAlive = self();
    // Cleared before focus is given up, so a hideKeyboard() call from a callback finds nothing to
    // do.
    pri_isShowKeyboard_ = false;
    if (pri_inputTextView_)
        pri_inputTextView_->resignFirstResponder();
}

void QBLInputWrapperView::showCustomInputView() {
    MV_CHECK_MAIN_LOOP();
    const auto& panel = customInputView();
    if (!panel || isShowCustomInputView())
        return;
    auto keepAlive = self();
    // Marked first, so that the keyboard's will-hide leaves the bar up.
    follower_.setShowCustomInputView(true);
    if (pri_isShowKeyboard_)
        hideKeyboard();
    // The keyboard has been dismissed by now, so its hidden notice normally precedes the panel's
    // shown notice. A panel 260 high then gives a bottom inset of 260.
    follower_.moveCustomInputView(true);
    layoutBarViewWithBottomInset(panel->bounds().height());
    tellDidShowInputView();
}

void QBLInputWrapperView::hideCustomInputView() {
    MV_CHECK_MAIN_LOOP();
    if (!customInputView() || !isShowCustomInputView())
        return;
    auto keepAlive = self();
    // The flag drops first, so callbacks during the layout below already see the panel as hidden
    // and a nested call returns early.
    follower_.setShowCustomInputView(false);
    follower_.moveCustomInputView(false);
    layoutBarViewWithBottomInset(0);
    tellDidHideInputView();
}

void QBLInputWrapperView::hideKeyboardOrCustomInputViewIfNeeded() {
    MV_CHECK_MAIN_LOOP();
    // One call closes one thing. Both flags can be up in the middle of a switch, because
    // showCustomInputView() marks the panel before it hides the keyboard; only then does the order
    // of these tests matter.
    if (pri_isShowKeyboard_)
        hideKeyboard();
    else if (isShowCustomInputView())
        hideCustomInputView();
}

void QBLInputWrapperView::onHideAll() {
    auto keepAlive = self();
    if (isShowCustomInputView())
        hideCustomInputView();
    else if (pri_isShowKeyboard_)
        hideKeyboard();
}

// --- custom input panel ---

void QBLInputWrapperView::setCustomInputView(const std::shared_ptr<ui::View>& panel) {
    MV_CHECK_MAIN_LOOP();
    // A second panel is ignored, not swapped in, so the constraints of the first stay valid.
    if (!panel || customInputView())
        return;
    addSubview(panel);
    customInputViewAddConstraints(panel);
}

void QBLInputWrapperView::customInputViewAddConstraints(const std::shared_ptr<ui::View>& panel) {
    auto wrapper = shared_from_this();
    // Read once and fixed in the constraints. With a height of 260 the panel's bottom lies 260
    // below the wrapper's bottom, which puts its top exactly on that edge. A panel with zero
    // bounds would get zero height.
    double height = panel->bounds().height();
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    // It waits just below the wrapper, out of sight.
    auto bottom = anchor(panel, LayoutAttribute::Bottom).equalTo(anchor(wrapper, LayoutAttribute::Bottom), height);
    follower_.setCustomInputView(panel, bottom);
    ui::LayoutConstraint::activateConstraints({
        bottom,
        anchor(panel, LayoutAttribute::Height).equalToConstant(height),
        anchor(panel, LayoutAttribute::Left).equalTo(anchor(wrapper, LayoutAttribute::Left), 0),
        anchor(panel, LayoutAttribute::Right).equalTo(anchor(wrapper, LayoutAttribute::Right), 0),
    });
}

void QBLInputWrapperView::setCustomInputViewBackViewBackgroundColor(const ui::Color& color) {
    MV_CHECK_MAIN_LOOP();
    // Kept even without a back view, but a value set before initWithSuperview() is replaced by the
    // default there.
    backViewColor_ = color;
    if (pri_backView_)
        pri_backView_->setBackgroundColor(color);
}

// --- ending editing ---

void QBLInputWrapperView::setCancelBackdropView(const std::shared_ptr<ui::View>& view) {
    MV_CHECK_MAIN_LOOP();
    follower_.setCancelBackdropView(view, pri_isShowKeyboard_);
}

void QBLInputWrapperView::setCancelOnDragScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) {
    MV_CHECK_MAIN_LOOP();
    follower_.setCancelOnDragScrollView(scrollView);
}

// --- typing ---

bool QBLInputWrapperView::textViewShouldBeginEditing(ui::TextView& /*textView*/) {
    MV_CHECK_MAIN_LOOP();
    auto d = delegate();
    // Without a delegate, or with one that does not answer, editing is allowed.
    if (d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kShouldBeginInputingSelector))
        return d->inputWrapperViewShouldBeginInputing(*this);
    return true;
}

bool QBLInputWrapperView::textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                                          const std::string& replacementText) {
    MV_CHECK_MAIN_LOOP();
    auto keepAlive = self();
    // A handler stays empty when the delegate does not answer its selector, and the typing rules
    // depend on that: "@" is then left to the text view, while a submitting Return is swallowed.
    // The lambdas hold d strongly, but handlers is local, so that hold ends with this call.
    QBLInputTextRules::Handlers handlers;
    auto d = delegate();
    if (d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kAtInputtedSelector))
        handlers.atInputted = [this, d] { d->atInputtedWithInputWrapperView(*this); };
    if (d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kSubmitWithTextSelector))
        handlers.submit = [this, d](const std::string& text) { d->inputWrapperViewSubmitWithText(*this, text); };
    return follower_.shouldChangeText(textView, range, replacementText, handlers);
}

void QBLInputWrapperView::inputAtString(const std::string& name) {
    MV_CHECK_MAIN_LOOP();
    // Adds no "@" of its own. With "@" typed and the caret at 1, "Bob" gives "@Bob" plus U+2005
    // and the caret at 5.
    if (pri_inputTextView_)
        QBLInputTextRules::insertAtString(*pri_inputTextView_, name);
}

// --- the simple wrapper ---

QBLSimpleInputWrapperView::QBLSimpleInputWrapperView() {
    // Made in the constructor because initWithSuperview() asks for the bar right after
    // construction. Replacing it later with setSimpleInputBarView() changes only this member, not
    // the bar already on screen.
    simpleInputBarView_ = ui::View::create();
    simpleInputBarView_->setBackgroundColor(ui::Color::whiteColor());
}

std::shared_ptr<ui::TextView> QBLSimpleInputWrapperView::inputTextView() {
    auto textView = ui::View::create<ui::TextView>();
    QBLInputTextView::applyDefaultLook(*textView);
    // The text view goes into the current bar, so simpleInputBarView_ must be set before this
    // runs.
    QBLInputFollower::placeTextView(simpleInputBarView_, textView);
    return textView;
}

void QBLSimpleInputWrapperView::customConfig() {
    QBLInputFollower::addTopHairline(simpleInputBarView_);
}
