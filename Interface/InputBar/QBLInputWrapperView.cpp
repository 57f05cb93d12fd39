#include "Interface/InputBar/QBLInputWrapperView.h"

#include "Interface/InputBar/QBLInputTextRules.h"
#include "Interface/InputBar/QBLInputTextView.h"

#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Keyboard.h"

#include <algorithm>

using ui::anchor;
using ui::LayoutAttribute;

namespace {

constexpr unsigned kChangeOptions = platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld;
constexpr const char* kGeometryKeys[] = {"frame", "center", "bounds"};

} // namespace

QBLInputWrapperView::QBLInputWrapperView() = default;

QBLInputWrapperView::~QBLInputWrapperView() {
    if (observing_) {
        for (const char* key : kGeometryKeys)
            removeObserver(*this, key);
        if (pri_inputTextView_)
            pri_inputTextView_->removeObserver(*this, "contentSize");
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    }
    if (pri_tapGestureRecognizer_)
        if (auto* holder = pri_tapGestureRecognizer_->view())
            holder->removeGestureRecognizer(pri_tapGestureRecognizer_);
    cancelBackdropView_.reset();
    if (cancelOnDragScrollView_)
        cancelOnDragScrollView_->removeObserver(*this, "contentOffset");
    cancelOnDragScrollView_.reset();
}

std::shared_ptr<QBLInputWrapperView> QBLInputWrapperView::self() {
    return sharedFrom(this);
}

// --- building ---

void QBLInputWrapperView::initWithSuperview(const std::shared_ptr<ui::View>& superview) {
    defaultConfig();
    pri_backView_ = ui::View::create();
    pri_backView_->setBackgroundColor(backViewColor_);
    pri_inputBarView_ = inputBarView();
    pri_inputTextView_ = inputTextView();
    if (!pri_inputBarView_)
        pri_inputBarView_ = ui::View::create();
    if (pri_inputTextView_) {
        pri_inputTextView_->setDelegate(std::shared_ptr<ui::TextViewDelegate>(self(), this));
        pri_inputTextView_->setScrollsToTop(false);
        pri_inputTextView_->layoutManager().setAllowsNonContiguousLayout(false);
    }
    if (superview)
        superview->addSubview(shared_from_this());
    addSubview(pri_backView_);
    addSubview(pri_inputBarView_);
    wrapperViewAddConstraints();
    backViewAddConstraints();
    inputBarViewAddConstraints();
    customConfig();
    layoutIfNeeded();
    addObserver();
}

void QBLInputWrapperView::defaultConfig() {
    setBackgroundColor(ui::Color::clearColor());
    cancelBackdropView_.reset();
    cancelOnDragScrollView_.reset();
    customInputView_.reset();
    backViewColor_ = ui::Color::whiteColor();
    returnToSubmit_ = true;
    enableAt_ = true;
    inputTextViewMinHeight_ = kDefaultInputTextViewMinHeight;
    inputTextViewMaxHeight_ = kDefaultInputTextViewMaxHeight;
    pri_isInputTextViewHeightFixed_ = false;
    pri_isShowKeyboard_ = false;
    pri_isShowCustomInputView_ = false;
}

void QBLInputWrapperView::wrapperViewAddConstraints() {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    auto superview = this->superview();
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
    if (pri_inputTextView_) {
        pri_inputTextViewHeightConstraint_ =
            anchor(pri_inputTextView_, LayoutAttribute::Height).equalToConstant(inputTextViewMinHeight_);
        pri_inputTextViewHeightConstraint_->setActive(true);
    }
    pri_inputBarView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    pri_inputBarViewBottomConstraint_ =
        anchor(pri_inputBarView_, LayoutAttribute::Bottom).equalTo(anchor(wrapper, LayoutAttribute::Bottom), 0);
    ui::LayoutConstraint::activateConstraints({
        pri_inputBarViewBottomConstraint_,
        anchor(pri_inputBarView_, LayoutAttribute::Top).equalTo(anchor(wrapper, LayoutAttribute::Top), 0),
        anchor(pri_inputBarView_, LayoutAttribute::Left).equalTo(anchor(wrapper, LayoutAttribute::Left), 0),
        anchor(pri_inputBarView_, LayoutAttribute::Right).equalTo(anchor(wrapper, LayoutAttribute::Right), 0),
    });
}

void QBLInputWrapperView::addObserver() {
    for (const char* key : kGeometryKeys)
        addObserver(*this, key, kChangeOptions);
    if (pri_inputTextView_)
        pri_inputTextView_->addObserver(*this, "contentSize", kChangeOptions);
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<QBLInputWrapperView> weak = self();
    center.addObserver(this, ui::kKeyboardWillShowNotification, nullptr,
                       platform::weakCall(weak, [](QBLInputWrapperView& wrapper, const platform::Notification& n) {
                           wrapper.keyboardWillShow(n);
                       }));
    center.addObserver(this, ui::kKeyboardWillHideNotification, nullptr,
                       platform::weakCall(weak, [](QBLInputWrapperView& wrapper, const platform::Notification& n) {
                           wrapper.keyboardWillHide(n);
                       }));
    observing_ = true;
}

// --- text height ---

void QBLInputWrapperView::setInputTextViewHeight(double height) {
    double clamped = std::min(std::max(height, inputTextViewMinHeight_), inputTextViewMaxHeight_);
    if (!pri_inputTextViewHeightConstraint_ || clamped == pri_inputTextViewHeightConstraint_->constant())
        return;
    pri_inputTextViewHeightConstraint_->setConstant(clamped);
    frameChanged();
}

void QBLInputWrapperView::setInputTextViewFixedHeight(double height) {
    pri_isInputTextViewHeightFixed_ = true;
    setInputTextViewHeight(height);
}

void QBLInputWrapperView::setInputTextViewHeightAuto() {
    pri_isInputTextViewHeightFixed_ = false;
    if (pri_inputTextView_)
        setInputTextViewHeight(pri_inputTextView_->contentSize().height);
}

void QBLInputWrapperView::frameChanged() {
    auto keepAlive = self();
    ui::View::animateWithDuration(kFrameAnimationDuration, [&] { layoutIfNeeded(); });
}

// --- keyboard ---

void QBLInputWrapperView::keyboardWillShow(const platform::Notification& notification) {
    auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
    if (!end || end->height() == 0)
        return;
    layoutBarViewWithBottomInset(end->height());
}

void QBLInputWrapperView::keyboardWillHide(const platform::Notification& /*notification*/) {
    if (!pri_isShowCustomInputView_)
        layoutBarViewWithBottomInset(0);
}

void QBLInputWrapperView::layoutBarViewWithBottomInset(double inset) {
    pri_inputBarViewBottomConstraint_->setConstant(-inset);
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

// --- keyboard and panel state ---

void QBLInputWrapperView::tellDidShowKeyboard() {
    didShowKeyboard();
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
    auto keepAlive = self();
    pri_isShowKeyboard_ = true;
    if (pri_isShowCustomInputView_) {
        pri_isShowCustomInputView_ = false;
        if (pri_customInputViewBottomConstraint_ && customInputView_)
            pri_customInputViewBottomConstraint_->setConstant(customInputView_->bounds().height());
        tellDidHideInputView();
    }
    tellDidShowKeyboard();
}

void QBLInputWrapperView::textViewDidEndEditing(ui::TextView& /*textView*/) {
    auto keepAlive = self();
    pri_isShowKeyboard_ = false;
    tellDidHideKeyboard();
}

void QBLInputWrapperView::showKeyboard() {
    if (pri_isShowKeyboard_ || !pri_inputTextView_)
        return;
    auto keepAlive = self();
    pri_isShowKeyboard_ = true;
    // A refused focus (the delegate said no) leaves no keyboard behind the flag.
    if (!pri_inputTextView_->becomeFirstResponder())
        pri_isShowKeyboard_ = false;
}

void QBLInputWrapperView::hideKeyboard() {
    if (!pri_isShowKeyboard_)
        return;
    auto keepAlive = self();
    pri_isShowKeyboard_ = false;
    if (pri_inputTextView_)
        pri_inputTextView_->resignFirstResponder();
}

void QBLInputWrapperView::showCustomInputView() {
    if (!customInputView_ || pri_isShowCustomInputView_)
        return;
    auto keepAlive = self();
    pri_isShowCustomInputView_ = true;
    // Set first, so that the keyboard's will-hide leaves the bar up.
    if (pri_isShowKeyboard_)
        hideKeyboard();
    if (pri_customInputViewBottomConstraint_)
        pri_customInputViewBottomConstraint_->setConstant(0);
    layoutBarViewWithBottomInset(customInputView_->bounds().height());
    tellDidShowInputView();
}

void QBLInputWrapperView::hideCustomInputView() {
    if (!customInputView_ || !pri_isShowCustomInputView_)
        return;
    auto keepAlive = self();
    pri_isShowCustomInputView_ = false;
    if (pri_customInputViewBottomConstraint_)
        pri_customInputViewBottomConstraint_->setConstant(customInputView_->bounds().height());
    layoutBarViewWithBottomInset(0);
    tellDidHideInputView();
}

void QBLInputWrapperView::hideKeyboardOrCustomInputViewIfNeeded() {
    if (pri_isShowKeyboard_)
        hideKeyboard();
    else if (pri_isShowCustomInputView_)
        hideCustomInputView();
}

void QBLInputWrapperView::onHideAll() {
    if (pri_isShowCustomInputView_)
        hideCustomInputView();
    else if (pri_isShowKeyboard_)
        hideKeyboard();
}

// --- custom input panel ---

void QBLInputWrapperView::setCustomInputView(const std::shared_ptr<ui::View>& panel) {
    if (!panel || customInputView_)
        return;
    customInputView_ = panel;
    pri_isShowCustomInputView_ = false;
    addSubview(panel);
    customInputViewAddConstraints();
}

void QBLInputWrapperView::customInputViewAddConstraints() {
    auto wrapper = shared_from_this();
    double height = customInputView_->bounds().height();
    customInputView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // It waits just below the wrapper, out of sight.
    pri_customInputViewBottomConstraint_ =
        anchor(customInputView_, LayoutAttribute::Bottom).equalTo(anchor(wrapper, LayoutAttribute::Bottom), height);
    ui::LayoutConstraint::activateConstraints({
        pri_customInputViewBottomConstraint_,
        anchor(customInputView_, LayoutAttribute::Height).equalToConstant(height),
        anchor(customInputView_, LayoutAttribute::Left).equalTo(anchor(wrapper, LayoutAttribute::Left), 0),
        anchor(customInputView_, LayoutAttribute::Right).equalTo(anchor(wrapper, LayoutAttribute::Right), 0),
    });
}

void QBLInputWrapperView::setCustomInputViewBackViewBackgroundColor(const ui::Color& color) {
    backViewColor_ = color;
    if (pri_backView_)
        pri_backView_->setBackgroundColor(color);
}

// --- ending editing ---

void QBLInputWrapperView::setCancelBackdropView(const std::shared_ptr<ui::View>& view) {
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
        platform::weakCall(self(), [](QBLInputWrapperView& wrapper, ui::GestureRecognizer&) { wrapper.onHideAll(); }));
    if (pri_isShowKeyboard_)
        view->addGestureRecognizer(pri_tapGestureRecognizer_);
}

void QBLInputWrapperView::setCancelOnDragScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) {
    if (scrollView == cancelOnDragScrollView_)
        return;
    if (cancelOnDragScrollView_)
        cancelOnDragScrollView_->removeObserver(*this, "contentOffset");
    cancelOnDragScrollView_ = scrollView;
    if (cancelOnDragScrollView_)
        cancelOnDragScrollView_->addObserver(*this, "contentOffset", platform::KeyValueObservingOptionNew);
}

void QBLInputWrapperView::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                                 const platform::KeyValueChange& /*change*/, void* /*context*/) {
    auto keepAlive = self();
    if (object == static_cast<platform::KeyValueObservable*>(this)) {
        if (auto d = delegate(); d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kHeightDidChangedSelector))
            d->inputWrapperViewHeightDidChanged(*this, bounds().height());
        return;
    }
    if (pri_inputTextView_ && object == static_cast<platform::KeyValueObservable*>(pri_inputTextView_.get()) &&
        keyPath == "contentSize") {
        double contentHeight = pri_inputTextView_->contentSize().height;
        if (contentHeight != pri_inputTextView_->bounds().height() && !pri_isInputTextViewHeightFixed_)
            setInputTextViewHeight(contentHeight);
        return;
    }
    if (cancelOnDragScrollView_ &&
        object == static_cast<platform::KeyValueObservable*>(cancelOnDragScrollView_.get()) &&
        keyPath == "contentOffset") {
        // Only the user's finger hides them; programmatic scrolling and deceleration do not.
        if ((pri_isShowKeyboard_ || pri_isShowCustomInputView_) && cancelOnDragScrollView_->isTracking())
            onHideAll();
    }
}

// --- typing ---

bool QBLInputWrapperView::textViewShouldBeginEditing(ui::TextView& /*textView*/) {
    auto d = delegate();
    if (d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kShouldBeginInputingSelector))
        return d->inputWrapperViewShouldBeginInputing(*this);
    return true;
}

bool QBLInputWrapperView::textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                                          const std::string& replacementText) {
    auto keepAlive = self();
    QBLInputTextRules::Handlers handlers;
    auto d = delegate();
    if (d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kAtInputtedSelector))
        handlers.atInputted = [this, d] { d->atInputtedWithInputWrapperView(*this); };
    if (d && platform::respondsTo(*d, QBLInputWrapperViewDelegate::kSubmitWithTextSelector))
        handlers.submit = [this, d](const std::string& text) { d->inputWrapperViewSubmitWithText(*this, text); };
    return QBLInputTextRules::shouldChangeText(textView, range, replacementText, enableAt_, returnToSubmit_, handlers);
}

void QBLInputWrapperView::inputAtString(const std::string& name) {
    if (pri_inputTextView_)
        QBLInputTextRules::insertAtString(*pri_inputTextView_, name);
}

// --- the simple wrapper ---

QBLSimpleInputWrapperView::QBLSimpleInputWrapperView() {
    simpleInputBarView_ = ui::View::create();
    simpleInputBarView_->setBackgroundColor(ui::Color::whiteColor());
}

std::shared_ptr<ui::TextView> QBLSimpleInputWrapperView::inputTextView() {
    auto textView = ui::View::create<ui::TextView>();
    QBLInputTextView::applyDefaultLook(*textView);
    textView->setTranslatesAutoresizingMaskIntoConstraints(false);
    simpleInputBarView_->addSubview(textView);
    const auto& bar = simpleInputBarView_;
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

void QBLSimpleInputWrapperView::customConfig() {
    auto hairline = ui::View::create();
    hairline->setBackgroundColor(kHairlineColor);
    hairline->setTranslatesAutoresizingMaskIntoConstraints(false);
    const auto& bar = simpleInputBarView_;
    bar->addSubview(hairline);
    ui::LayoutConstraint::activateConstraints({
        anchor(hairline, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Top), 0),
        anchor(hairline, LayoutAttribute::Left).equalTo(anchor(bar, LayoutAttribute::Left), 0),
        anchor(hairline, LayoutAttribute::Right).equalTo(anchor(bar, LayoutAttribute::Right), 0),
        anchor(hairline, LayoutAttribute::Height).equalToConstant(kHairlineHeight),
    });
}
