/*
 * Turns keyboard notifications and observed value changes into new constraint constants, then runs
 * the owner's layout inside an animation. The pattern is the same throughout: set the constant
 * first, then call frameChanged to slide to it. follow supplies the owner, and before it has run
 * constants can change but nothing slides and no callback fires. Handlers lock the owner's view
 * before they act, and the destructor undoes the registrations through stopWatching.
 */
#include "Interface/InputBar/QBLInputFollower.h"

#include "Interface/Skin/MVPalette.h"

#include "platform/MainLoopChecker.h"
#include "ui/Keyboard.h"

#include <algorithm>

using ui::anchor;
using ui::LayoutAttribute;

namespace {

constexpr unsigned kChangeOptions = platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld;
// Adding and removing observers both loop over this list, which keeps them paired when a key is
// added.
constexpr const char* kGeometryKeys[] = {"frame", "center", "bounds"};

} // namespace

QBLInputFollower::~QBLInputFollower() {
    stopWatching();
}

// The text view, scroll view, backdrop and notification centre can all outlive the follower, and
// their registrations point back to it, so each one is undone here.
void QBLInputFollower::stopWatching() {
    // In QBLInputBarView the follower is a member, so it is destroyed before the ui::View base.
    // The weak pointer no longer locks by then, but the base still exists and the raw pointer can
    // be used to unregister.
    if (observedView_) {
        for (const char* key : kGeometryKeys)
            observedView_->removeObserver(*this, key);
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        observedView_ = nullptr;
    }
    if (watchedTextView_)
        watchedTextView_->removeObserver(*this, "contentSize");
    watchedTextView_.reset();
    // The recogniser's action captures this, and the backdrop may go on holding the recogniser, so
    // it is taken off.
    if (tapGestureRecognizer_)
        if (auto* holder = tapGestureRecognizer_->view())
            holder->removeGestureRecognizer(tapGestureRecognizer_);
    cancelBackdropView_.reset();
    if (cancelOnDragScrollView_)
        cancelOnDragScrollView_->removeObserver(*this, "contentOffset");
    cancelOnDragScrollView_.reset();
}

void QBLInputFollower::follow(Owner owner, bool ignoreEmptyKeyboard) {
    MV_CHECK_MAIN_LOOP();
    auto view = owner.view.lock();
    // Works once: a second call, or one whose view is gone, changes nothing, so no key is
    // registered twice.
    if (!view || observedView_)
        return;
    // Stored before any observer is added, because observeValueForKeyPath drops every change while
    // owner_.view is empty.
    owner_ = std::move(owner);
    ignoreEmptyKeyboard_ = ignoreEmptyKeyboard;
    observedView_ = view.get();
    for (const char* key : kGeometryKeys)
        view->addObserver(*this, key, kChangeOptions);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The owner's view keeps this alive: while it lives, so does the follower.
    std::weak_ptr<ui::View> weak = owner_.view;
    center.addObserver(this, ui::kKeyboardWillShowNotification, nullptr,
                       [this, weak](const platform::Notification& notification) {
                           if (auto alive = weak.lock())
                               keyboardWillShow(notification);
                       });
    center.addObserver(this, ui::kKeyboardWillHideNotification, nullptr, [this, weak](const platform::Notification&) {
        if (auto alive = weak.lock())
            keyboardWillHide();
    });
}

// Changes values only. A height constraint that already exists keeps its constant until the next
// setTextViewHeight.
void QBLInputFollower::resetSettings() {
    MV_CHECK_MAIN_LOOP();
    cancelBackdropView_.reset();
    returnToSubmit = true;
    enableAt = true;
    inputTextViewMinHeight = kDefaultInputTextViewMinHeight;
    inputTextViewMaxHeight = kDefaultInputTextViewMaxHeight;
    isHeightFixed_ = false;
    isShowCustomInputView_ = false;
}

// --- following the keyboard ---

void QBLInputFollower::keyboardWillShow(const platform::Notification& notification) {
    // The keyboard's own duration and curve are not read: the bar always slides in 0.25 s.
    auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
    // Without an end frame the bar stays where it is. A height of 0 is dropped only when the owner
    // asked for that; otherwise it lowers the bar to rest.
    if (!end || (ignoreEmptyKeyboard_ && end->height() == 0))
        return;
    layoutWithBottomInset(end->height());
}

void QBLInputFollower::keyboardWillHide() {
    // The panel takes the keyboard's place: the bar stays on top of it.
    if (!isShowCustomInputView_)
        layoutWithBottomInset(0);
}

void QBLInputFollower::layoutWithBottomInset(double inset) {
    MV_CHECK_MAIN_LOOP();
    // The constant is negative because y grows downwards: an inset of 300 puts the bar's bottom
    // edge 300 above the superview's.
    if (bottomConstraint_)
        bottomConstraint_->setConstant(-inset);
    frameChanged();
    auto backdrop = cancelBackdropView_.lock();
    if (!backdrop || !tapGestureRecognizer_)
        return;
    // The backdrop's own list is checked, since several will-shows can come in a row and the tap
    // must be added only once. At inset 0 it is removed, so that a resting bar does not react to
    // taps on the backdrop.
    const auto& attached = backdrop->gestureRecognizers();
    bool isAttached = std::find(attached.begin(), attached.end(), tapGestureRecognizer_) != attached.end();
    if (inset > 0 && !isAttached)
        backdrop->addGestureRecognizer(tapGestureRecognizer_);
    else if (inset <= 0 && isAttached)
        backdrop->removeGestureRecognizer(tapGestureRecognizer_);
}

// Expects the constant to be changed already, as the animation covers only what the layout
// callback moves. Without an owner it returns, and the new constant waits for an ordinary layout
// pass.
void QBLInputFollower::frameChanged() {
    MV_CHECK_MAIN_LOOP();
    auto keepAlive = owner_.view.lock();
    if (!keepAlive || !owner_.layout)
        return;
    ui::View::animateWithDuration(kFrameAnimationDuration, [&] { owner_.layout(); });
}

// --- the custom panel ---

void QBLInputFollower::setCustomInputView(std::shared_ptr<ui::View> panel,
                                          std::shared_ptr<ui::LayoutConstraint> bottomConstraint) {
    // A null constraint is accepted; moveCustomInputView then does nothing. The flag starts as
    // hidden, which matches a panel waiting below the edge.
    MV_CHECK_MAIN_LOOP();
    customInputView_ = std::move(panel);
    customInputViewBottomConstraint_ = std::move(bottomConstraint);
    isShowCustomInputView_ = false;
}

// Sets the constant without laying out, so a caller follows it with a slide. For a panel 216 high,
// down is 216 and up is 0.
void QBLInputFollower::moveCustomInputView(bool up) {
    MV_CHECK_MAIN_LOOP();
    if (customInputViewBottomConstraint_ && customInputView_)
        customInputViewBottomConstraint_->setConstant(up ? 0 : customInputView_->bounds().height());
}

// --- text height ---

void QBLInputFollower::constrainTextViewHeight(const std::shared_ptr<ui::View>& textView) {
    MV_CHECK_MAIN_LOOP();
    if (!textView)
        return;
    // Starts at the minimum, 36 by default. Changing the minimum later does not touch this
    // constraint until a height is set again.
    heightConstraint_ = anchor(textView, LayoutAttribute::Height).equalToConstant(inputTextViewMinHeight);
    heightConstraint_->setActive(true);
}

void QBLInputFollower::setTextViewHeight(double height) {
    MV_CHECK_MAIN_LOOP();
    // With the defaults 20 becomes 36, 80 stays 80 and 300 becomes 112. The maximum is applied
    // last, so it wins if the two are set the wrong way round.
    double clamped = std::min(std::max(height, inputTextViewMinHeight), inputTextViewMaxHeight);
    // Text that grows beyond the maximum ends here: content heights of 130 and then 148 both clamp
    // to 112, and no second slide starts.
    if (!heightConstraint_ || clamped == heightConstraint_->constant())
        return;
    heightConstraint_->setConstant(clamped);
    frameChanged();
}

void QBLInputFollower::setFixedHeight(double height) {
    MV_CHECK_MAIN_LOOP();
    // Set before the height changes, because the layout that follows may report a content height,
    // which must already be ignored.
    isHeightFixed_ = true;
    setTextViewHeight(height);
}

void QBLInputFollower::setHeightAuto(double contentHeight) {
    MV_CHECK_MAIN_LOOP();
    isHeightFixed_ = false;
    setTextViewHeight(contentHeight);
}

void QBLInputFollower::contentHeightChanged(double contentHeight, double boundsHeight) {
    MV_CHECK_MAIN_LOOP();
    // Equal heights mean the view already fits its text. Content of 54 in a view of 36 sets the
    // height to 54; the next report, 54 against 54, ends the exchange.
    if (contentHeight != boundsHeight && !isHeightFixed_)
        setTextViewHeight(contentHeight);
}

void QBLInputFollower::watchContentSize(const std::shared_ptr<ui::TextView>& textView) {
    MV_CHECK_MAIN_LOOP();
    // The old view is released from observation before the pointer is replaced, as nothing else
    // here remembers it. Passing null just stops the watching.
    if (watchedTextView_)
        watchedTextView_->removeObserver(*this, "contentSize");
    watchedTextView_ = textView;
    if (watchedTextView_)
        watchedTextView_->addObserver(*this, "contentSize", kChangeOptions);
}

// --- ending editing ---

void QBLInputFollower::setCancelBackdropView(const std::shared_ptr<ui::View>& view, bool attachNow) {
    MV_CHECK_MAIN_LOOP();
    // The old recogniser is found through its own view, so it comes off even when the weak
    // backdrop pointer has been reset.
    if (tapGestureRecognizer_)
        if (auto* holder = tapGestureRecognizer_->view())
            holder->removeGestureRecognizer(tapGestureRecognizer_);
    cancelBackdropView_ = view;
    if (!view) {
        tapGestureRecognizer_.reset();
        return;
    }
    view->setUserInteractionEnabled(true);
    tapGestureRecognizer_ = std::make_shared<ui::TapGestureRecognizer>();
    // The owner's view is copied now, not at the time of the tap. follow must therefore have run
    // first, which in QBLInputBarView means after customConfig; with an empty owner the tap has no
    // effect.
    std::weak_ptr<ui::View> weak = owner_.view;
    // The lock also keeps the owner alive while endEditing runs, since that can reach code outside
    // the bar.
    tapGestureRecognizer_->addAction([this, weak](ui::GestureRecognizer&) {
        if (auto alive = weak.lock(); alive && owner_.endEditing)
            owner_.endEditing();
    });
    if (attachNow)
        view->addGestureRecognizer(tapGestureRecognizer_);
}

void QBLInputFollower::setCancelOnDragScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) {
    MV_CHECK_MAIN_LOOP();
    // Setting the same view again keeps the one registration it has.
    if (scrollView == cancelOnDragScrollView_)
        return;
    if (cancelOnDragScrollView_)
        cancelOnDragScrollView_->removeObserver(*this, "contentOffset");
    cancelOnDragScrollView_ = scrollView;
    if (cancelOnDragScrollView_)
        cancelOnDragScrollView_->addObserver(*this, "contentOffset", platform::KeyValueObservingOptionNew);
}

void QBLInputFollower::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                              const platform::KeyValueChange& /*change*/, void* /*context*/) {
    MV_CHECK_MAIN_LOOP();
    // Held to the end, because the callbacks below may release the last other reference to the
    // owner and with it this follower.
    auto keepAlive = owner_.view.lock();
    if (!keepAlive)
        return;
    // Both sides are compared as KeyValueObservable pointers, the type the callback receives. The
    // key needs no test, as the owner's view is observed for geometry alone.
    if (object == static_cast<platform::KeyValueObservable*>(observedView_)) {
        if (owner_.geometryChanged)
            owner_.geometryChanged();
        return;
    }
    if (watchedTextView_ && object == static_cast<platform::KeyValueObservable*>(watchedTextView_.get()) &&
        keyPath == "contentSize") {
        // Reads the sizes from the view itself, so the values are the current ones whatever the
        // change record carries.
        contentHeightChanged(watchedTextView_->contentSize().height, watchedTextView_->bounds().height());
        return;
    }
    if (cancelOnDragScrollView_ &&
        object == static_cast<platform::KeyValueObservable*>(cancelOnDragScrollView_.get()) &&
        keyPath == "contentOffset") {
        // Only the user's finger ends editing; programmatic scrolling and deceleration do not.
        if (cancelOnDragScrollView_->isTracking() && owner_.isEditing && owner_.isEditing() && owner_.endEditing)
            owner_.endEditing();
    }
}

// --- typing ---

bool QBLInputFollower::shouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement,
                                        const QBLInputTextRules::Handlers& handlers) const {
    MV_CHECK_MAIN_LOOP();
    // The two switches are passed on each call, so a changed setting applies from the next
    // keystroke.
    return QBLInputTextRules::shouldChangeText(textView, range, replacement, enableAt, returnToSubmit, handlers);
}

// --- the look of a simple bar ---

void QBLInputFollower::placeTextView(const std::shared_ptr<ui::View>& bar, const std::shared_ptr<ui::View>& textView) {
    MV_CHECK_MAIN_LOOP();
    textView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added before the constraints are activated, since they tie the two views together and need
    // them in one hierarchy. Right and bottom use negative constants to move inwards: in a bar 375
    // wide the text view runs from 15 to 360.
    bar->addSubview(textView);
    ui::LayoutConstraint::activateConstraints({
        anchor(textView, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Top), kTextViewVerticalMargin),
        anchor(textView, LayoutAttribute::Bottom)
            .equalTo(anchor(bar, LayoutAttribute::Bottom), -kTextViewVerticalMargin),
        anchor(textView, LayoutAttribute::Left).equalTo(anchor(bar, LayoutAttribute::Left), kTextViewHorizontalMargin),
        anchor(textView, LayoutAttribute::Right)
            .equalTo(anchor(bar, LayoutAttribute::Right), -kTextViewHorizontalMargin),
    });
}

// The line lies inside the bar at its top edge and is tied to nothing else, so it does not add to
// the bar's height.
void QBLInputFollower::addTopHairline(const std::shared_ptr<ui::View>& bar) {
    MV_CHECK_MAIN_LOOP();
    auto hairline = ui::View::create();
    hairline->setBackgroundColor(MVPalette::kInputBarHairline);
    hairline->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->addSubview(hairline);
    ui::LayoutConstraint::activateConstraints({
        anchor(hairline, LayoutAttribute::Top).equalTo(anchor(bar, LayoutAttribute::Top), 0),
        anchor(hairline, LayoutAttribute::Left).equalTo(anchor(bar, LayoutAttribute::Left), 0),
        anchor(hairline, LayoutAttribute::Right).equalTo(anchor(bar, LayoutAttribute::Right), 0),
        anchor(hairline, LayoutAttribute::Height).equalToConstant(kHairlineHeight),
    });
}
