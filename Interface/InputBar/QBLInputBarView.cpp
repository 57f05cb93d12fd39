#include "Interface/InputBar/QBLInputBarView.h"

#include "Interface/InputBar/QBLInputTextRules.h"

#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Keyboard.h"

#include <algorithm>

using ui::anchor;
using ui::LayoutAttribute;

namespace {

constexpr unsigned kGeometryOptions = platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld;
constexpr const char* kGeometryKeys[] = {"frame", "center", "bounds"};

} // namespace

std::shared_ptr<QBLInputBarView> QBLInputBarView::inputBarView() {
    auto bar = ui::View::create<QBLInputBarView>();
    bar->setBackgroundColor(ui::Color::whiteColor());
    return bar;
}

QBLInputBarView::QBLInputBarView() = default;

QBLInputBarView::~QBLInputBarView() {
    if (observing_) {
        for (const char* key : kGeometryKeys)
            removeObserver(*this, key);
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    }
    if (pri_tapGestureRecognizer_)
        if (auto* holder = pri_tapGestureRecognizer_->view())
            holder->removeGestureRecognizer(pri_tapGestureRecognizer_);
    if (cancelOnDragScrollView_)
        cancelOnDragScrollView_->removeObserver(*this, "contentOffset");
}

std::shared_ptr<QBLInputBarView> QBLInputBarView::self() {
    return sharedFrom(this);
}

// --- building ---

void QBLInputBarView::buildInSuperview(const std::shared_ptr<ui::View>& superview) {
    if (superview)
        superview->addSubview(shared_from_this());
    defaultConfig();
    pri_inputTextView_ = inputTextView();
    if (pri_inputTextView_)
        pri_inputTextView_->setDelegate(std::shared_ptr<ui::TextViewDelegate>(self(), this));
    inputBarViewAddConstraints();
    customConfig();
    layoutIfNeeded();
    addObserver();
}

void QBLInputBarView::defaultConfig() {
    cancelBackdropView_.reset();
    returnToSubmit_ = true;
    enableAt_ = true;
    inputTextViewMinHeight_ = kDefaultInputTextViewMinHeight;
    inputTextViewMaxHeight_ = kDefaultInputTextViewMaxHeight;
    isInputTextViewHeightFixed_ = false;
    isShowCustomInputView_ = false;
}

std::shared_ptr<QBLInputTextView> QBLInputBarView::inputTextView() {
    auto textView = QBLInputTextView::inputTextView();
    textView->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(textView);
    auto bar = shared_from_this();
    ui::LayoutConstraint::activateConstraints({
        anchor(textView, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Top), kTextViewVerticalMargin),
        anchor(textView, LayoutAttribute::Bottom)
            .equalTo(anchor(bar, LayoutAttribute::Bottom), -kTextViewVerticalMargin),
        anchor(textView, LayoutAttribute::Left).equalTo(anchor(bar, LayoutAttribute::Left), kTextViewHorizontalMargin),
        anchor(textView, LayoutAttribute::Right)
            .equalTo(anchor(bar, LayoutAttribute::Right), -kTextViewHorizontalMargin),
    });
    return textView;
}

void QBLInputBarView::inputBarViewAddConstraints() {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    if (pri_inputTextView_) {
        inputTextViewHeightConstraint_ =
            anchor(pri_inputTextView_, LayoutAttribute::Height).equalToConstant(inputTextViewMinHeight_);
        inputTextViewHeightConstraint_->setActive(true);
    }
    auto superview = this->superview();
    if (!superview)
        return;
    auto bar = shared_from_this();
    bottomConstraint_ = anchor(bar, LayoutAttribute::Bottom).equalTo(anchor(superview, LayoutAttribute::Bottom), 0);
    ui::LayoutConstraint::activateConstraints({
        bottomConstraint_,
        anchor(bar, LayoutAttribute::Left).equalTo(anchor(superview, LayoutAttribute::Left), 0),
        anchor(bar, LayoutAttribute::Right).equalTo(anchor(superview, LayoutAttribute::Right), 0),
    });
}

void QBLInputBarView::customConfig() {
    auto hairline = ui::View::create();
    hairline->setBackgroundColor(kHairlineColor);
    hairline->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(hairline);
    auto bar = shared_from_this();
    ui::LayoutConstraint::activateConstraints({
        anchor(hairline, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Top), 0),
        anchor(hairline, LayoutAttribute::Left).equalTo(anchor(bar, LayoutAttribute::Left), 0),
        anchor(hairline, LayoutAttribute::Right).equalTo(anchor(bar, LayoutAttribute::Right), 0),
        anchor(hairline, LayoutAttribute::Height).equalToConstant(kHairlineHeight),
    });
}

void QBLInputBarView::addObserver() {
    for (const char* key : kGeometryKeys)
        addObserver(*this, key, kGeometryOptions);
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<QBLInputBarView> weak = self();
    center.addObserver(this, ui::kKeyboardWillShowNotification, nullptr,
                       platform::weakCall(weak, [](QBLInputBarView& bar, const platform::Notification& n) {
                           bar.keyboardWillShow(n);
                       }));
    center.addObserver(this, ui::kKeyboardWillHideNotification, nullptr,
                       platform::weakCall(weak, [](QBLInputBarView& bar, const platform::Notification& n) {
                           bar.keyboardWillHide(n);
                       }));
    observing_ = true;
}

// --- text height ---

void QBLInputBarView::setInputTextViewHeight(double height) {
    double clamped = std::min(std::max(height, inputTextViewMinHeight_), inputTextViewMaxHeight_);
    if (!inputTextViewHeightConstraint_ || clamped == inputTextViewHeightConstraint_->constant())
        return;
    inputTextViewHeightConstraint_->setConstant(clamped);
    frameChanged();
}

void QBLInputBarView::setInputTextViewFixedHeight(double height) {
    isInputTextViewHeightFixed_ = true;
    setInputTextViewHeight(height);
}

void QBLInputBarView::setInputTextViewHeightAuto() {
    isInputTextViewHeightFixed_ = false;
    if (pri_inputTextView_)
        setInputTextViewHeight(pri_inputTextView_->contentSize().height);
}

void QBLInputBarView::inputTextViewContentHeightDidChanged(QBLInputTextView& /*textView*/, double contentHeight,
                                                           double /*boundsHeight*/) {
    if (!isInputTextViewHeightFixed_)
        setInputTextViewHeight(contentHeight);
}

void QBLInputBarView::frameChanged() {
    auto keepAlive = self();
    ui::View::animateWithDuration(kFrameAnimationDuration, [&] {
        if (auto superview = this->superview())
            superview->layoutIfNeeded();
        else
            layoutIfNeeded();
    });
}

// --- keyboard ---

void QBLInputBarView::keyboardWillShow(const platform::Notification& notification) {
    // The keyboard's own duration and curve are not read: the bar always slides in 0.25 s.
    if (auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey))
        layoutBarViewWithBottomInset(end->height());
}

void QBLInputBarView::keyboardWillHide(const platform::Notification& /*notification*/) {
    // The panel takes the keyboard's place: the bar stays on top of it.
    if (!isShowCustomInputView_)
        layoutBarViewWithBottomInset(0);
}

void QBLInputBarView::layoutBarViewWithBottomInset(double inset) {
    if (bottomConstraint_)
        bottomConstraint_->setConstant(-inset);
    frameChanged();
    auto backdrop = cancelBackdropView_.lock();
    if (!backdrop || !pri_tapGestureRecognizer_)
        return;
    const auto& attached = backdrop->gestureRecognizers();
    bool isAttached = std::find(attached.begin(), attached.end(), pri_tapGestureRecognizer_) != attached.end();
    if (inset > 0 && !isAttached)
        backdrop->addGestureRecognizer(pri_tapGestureRecognizer_);
    else if (inset <= 0 && isAttached)
        backdrop->removeGestureRecognizer(pri_tapGestureRecognizer_);
}

// --- custom input panel ---

void QBLInputBarView::setCustomInputView(const std::shared_ptr<ui::View>& panel) {
    if (!panel || customInputView_)
        return;
    customInputView_ = panel;
    isShowCustomInputView_ = false;
    auto superview = this->superview();
    if (!superview)
        return;
    superview->insertSubviewBelow(panel, shared_from_this());
    customInputViewAddConstraints();
    setInputViewBackgroundView();
}

void QBLInputBarView::customInputViewAddConstraints() {
    auto superview = this->superview();
    if (!superview || !customInputView_)
        return;
    double height = customInputView_->bounds().height();
    customInputView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    customInputViewBottomConstraint_ =
        anchor(customInputView_, LayoutAttribute::Bottom).equalTo(anchor(superview, LayoutAttribute::Bottom), height);
    ui::LayoutConstraint::activateConstraints({
        customInputViewBottomConstraint_,
        anchor(customInputView_, LayoutAttribute::Height).equalToConstant(height),
        anchor(customInputView_, LayoutAttribute::Left).equalTo(anchor(superview, LayoutAttribute::Left), 0),
        anchor(customInputView_, LayoutAttribute::Right).equalTo(anchor(superview, LayoutAttribute::Right), 0),
    });
}

void QBLInputBarView::setInputViewBackgroundView() {
    auto superview = this->superview();
    if (!superview || !customInputView_)
        return;
    inputViewBackgroundView_ = ui::View::create();
    inputViewBackgroundView_->setBackgroundColor(ui::Color::whiteColor());
    inputViewBackgroundView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    superview->insertSubviewBelow(inputViewBackgroundView_, customInputView_);
    auto bar = shared_from_this();
    ui::LayoutConstraint::activateConstraints({
        anchor(inputViewBackgroundView_, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Bottom), 0),
        anchor(inputViewBackgroundView_, LayoutAttribute::Height).equalToConstant(customInputView_->bounds().height()),
        anchor(inputViewBackgroundView_, LayoutAttribute::Left).equalTo(anchor(superview, LayoutAttribute::Left), 0),
        anchor(inputViewBackgroundView_, LayoutAttribute::Right).equalTo(anchor(superview, LayoutAttribute::Right), 0),
    });
}

void QBLInputBarView::showCustomInputView() {
    // Without a panel there is nothing to show, and the keyboard stays.
    if (!customInputView_ || isShowCustomInputView_)
        return;
    auto keepAlive = self();
    isShowCustomInputView_ = true;
    if (pri_inputTextView_ && pri_inputTextView_->isFirstResponder())
        pri_inputTextView_->resignFirstResponder();
    if (customInputViewBottomConstraint_)
        customInputViewBottomConstraint_->setConstant(0);
    layoutBarViewWithBottomInset(customInputView_->bounds().height());
}

void QBLInputBarView::hideCustomInputViewWithShowKeyboard(bool show) {
    auto keepAlive = self();
    if (isShowCustomInputView_) {
        isShowCustomInputView_ = false;
        if (customInputViewBottomConstraint_ && customInputView_)
            customInputViewBottomConstraint_->setConstant(customInputView_->bounds().height());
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
    // A panel still up would stay behind the keyboard, and stick out above the bar once the keyboard went.
    if (isShowCustomInputView_ && customInputViewBottomConstraint_ && customInputView_)
        customInputViewBottomConstraint_->setConstant(customInputView_->bounds().height());
    isShowCustomInputView_ = false;
    return pri_inputTextView_ && pri_inputTextView_->becomeFirstResponder();
}

bool QBLInputBarView::resignFirstResponder() {
    auto keepAlive = self();
    hideCustomInputViewWithShowKeyboard(false);
    return !pri_inputTextView_ || pri_inputTextView_->resignFirstResponder();
}

bool QBLInputBarView::isFirstResponder() const {
    return pri_inputTextView_ && pri_inputTextView_->isFirstResponder();
}

bool QBLInputBarView::canBecomeFirstResponder() const {
    return pri_inputTextView_ && pri_inputTextView_->canBecomeFirstResponder();
}

// --- ending editing ---

void QBLInputBarView::setCancelBackdropView(const std::shared_ptr<ui::View>& view) {
    if (pri_tapGestureRecognizer_)
        if (auto* holder = pri_tapGestureRecognizer_->view())
            holder->removeGestureRecognizer(pri_tapGestureRecognizer_);
    cancelBackdropView_ = view;
    if (!view) {
        pri_tapGestureRecognizer_.reset();
        return;
    }
    view->setUserInteractionEnabled(true);
    pri_tapGestureRecognizer_ = std::make_shared<ui::TapGestureRecognizer>();
    pri_tapGestureRecognizer_->addAction(
        platform::weakCall(self(), [](QBLInputBarView& bar, ui::GestureRecognizer&) { bar.onTapBackdropView(); }));
    if (isFirstResponder())
        view->addGestureRecognizer(pri_tapGestureRecognizer_);
}

void QBLInputBarView::onTapBackdropView() {
    resignFirstResponder();
}

void QBLInputBarView::setCancelOnDragScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) {
    if (scrollView == cancelOnDragScrollView_)
        return;
    if (cancelOnDragScrollView_)
        cancelOnDragScrollView_->removeObserver(*this, "contentOffset");
    cancelOnDragScrollView_ = scrollView;
    if (cancelOnDragScrollView_)
        cancelOnDragScrollView_->addObserver(*this, "contentOffset", platform::KeyValueObservingOptionNew);
}

void QBLInputBarView::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                             const platform::KeyValueChange& /*change*/, void* /*context*/) {
    auto keepAlive = self();
    if (object == static_cast<platform::KeyValueObservable*>(this)) {
        if (auto d = delegate();
            d && platform::respondsTo(*d, QBLInputBarViewDelegate::kInputBarViewFrameDidChangedSelector))
            d->inputBarViewFrameDidChanged(*this);
        return;
    }
    if (cancelOnDragScrollView_ &&
        object == static_cast<platform::KeyValueObservable*>(cancelOnDragScrollView_.get()) &&
        keyPath == "contentOffset") {
        // Only the user's finger ends editing; programmatic scrolling and deceleration do not.
        if ((isFirstResponder() || isShowCustomInputView_) && cancelOnDragScrollView_->isTracking())
            resignFirstResponder();
    }
}

// --- typing ---

bool QBLInputBarView::textViewShouldBeginEditing(ui::TextView& /*textView*/) {
    auto d = delegate();
    if (d && platform::respondsTo(*d, QBLInputBarViewDelegate::kInputBarViewShouldBeginInputingSelector))
        return d->inputBarViewShouldBeginInputing(*this);
    return true;
}

bool QBLInputBarView::textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                                      const std::string& replacementText) {
    auto keepAlive = self();
    QBLInputTextRules::Handlers handlers;
    auto d = delegate();
    if (d && platform::respondsTo(*d, QBLInputBarViewDelegate::kAtInputtedWithinputBarViewSelector))
        handlers.atInputted = [this, d] { d->atInputtedWithinputBarView(*this); };
    if (d && platform::respondsTo(*d, QBLInputBarViewDelegate::kInputBarViewSubmitWithTextSelector))
        handlers.submit = [this, d](const std::string& text) { d->inputBarViewSubmitWithText(*this, text); };
    return QBLInputTextRules::shouldChangeText(textView, range, replacementText, enableAt_, returnToSubmit_, handlers);
}

void QBLInputBarView::inputAtString(const std::string& name) {
    if (pri_inputTextView_)
        QBLInputTextRules::insertAtString(*pri_inputTextView_, name);
}
