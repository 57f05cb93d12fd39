#pragma once

#include "Interface/InputBar/QBLInputFollower.h"
#include "Interface/InputBar/QBLInputTextView.h"

#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/Responds.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <string_view>

class QBLInputBarView;

// All optional: a delegate that leaves one out answers false for its selector in respondsToSelector. Whether
// it answers "@" and submit changes what the bar does with the key.
class QBLInputBarViewDelegate : public platform::Responder {
public:
    static constexpr std::string_view kInputBarViewFrameDidChangedSelector = "inputBarViewFrameDidChanged:";
    static constexpr std::string_view kInputBarViewShouldBeginInputingSelector = "inputBarViewShouldBeginInputing:";
    static constexpr std::string_view kInputBarViewSubmitWithTextSelector = "inputBarView:submitWithText:";
    static constexpr std::string_view kAtInputtedWithinputBarViewSelector = "atInputtedWithinputBarView:";

    // The bar's frame, centre or bounds changed.
    virtual void inputBarViewFrameDidChanged(QBLInputBarView& /*bar*/) {}
    virtual bool inputBarViewShouldBeginInputing(QBLInputBarView& /*bar*/) { return true; }
    // Return was pressed with a non-empty text; the bar clears the field after the call.
    virtual void inputBarViewSubmitWithText(QBLInputBarView& /*bar*/, const std::string& /*text*/) {}
    // "@" was typed and is in the text; the delegate lets the user pick a person and calls inputAtString.
    virtual void atInputtedWithinputBarView(QBLInputBarView& /*bar*/) {}
};

// The base of the text input bars: pinned to the bottom of its superview, it rises with the keyboard or with
// a custom input panel that takes the keyboard's place, its growing text view stays between a minimum and a
// maximum height, Return submits, and "@" mentions are typed and deleted as one unit.
//
// Made only through inputBarViewWithSuperview<T>(), which calls the hooks in a fixed order; subclasses
// override inputBarView() (a static that makes the subclass), inputTextView() and customConfig().
// Main run loop only.
class QBLInputBarView : public ui::View, public QBLInputTextViewDelegate {
public:
    template <class T = QBLInputBarView>
    static auto inputBarViewWithSuperview(const std::shared_ptr<ui::View>& superview) {
        MV_CHECK_MAIN_LOOP();
        auto bar = T::inputBarView();
        if (bar)
            static_cast<QBLInputBarView&>(*bar).buildInSuperview(superview);
        return bar;
    }
    // Hook: the base makes a plain white bar, whatever class asked.
    static std::shared_ptr<QBLInputBarView> inputBarView();

    QBLInputBarView();
    ~QBLInputBarView() override;

    // The observation step below shares the name.
    using ui::View::addObserver;

    std::shared_ptr<QBLInputBarViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QBLInputBarViewDelegate>& delegate) { delegate_ = delegate; }

    // Held weakly: it is often an ancestor of the bar.
    std::shared_ptr<ui::View> cancelBackdropView() const { return follower_.cancelBackdropView(); }
    void setCancelBackdropView(const std::shared_ptr<ui::View>& view);
    const std::shared_ptr<ui::ScrollView>& cancelOnDragScrollView() const { return follower_.cancelOnDragScrollView(); }
    void setCancelOnDragScrollView(const std::shared_ptr<ui::ScrollView>& scrollView);

    const std::shared_ptr<ui::View>& customInputView() const { return follower_.customInputView(); }
    // Set once; the panel must carry its final height in its bounds.
    void setCustomInputView(const std::shared_ptr<ui::View>& panel);
    void showCustomInputView();
    void hideCustomInputViewWithShowKeyboard(bool show);
    bool isShowCustomInputView() const { return follower_.isShowCustomInputView(); }

    bool returnToSubmit() const { return follower_.returnToSubmit; }
    void setReturnToSubmit(bool on) { follower_.returnToSubmit = on; }
    bool enableAt() const { return follower_.enableAt; }
    void setEnableAt(bool on) { follower_.enableAt = on; }
    double inputTextViewMinHeight() const { return follower_.inputTextViewMinHeight; }
    void setInputTextViewMinHeight(double height) { follower_.inputTextViewMinHeight = height; }
    double inputTextViewMaxHeight() const { return follower_.inputTextViewMaxHeight; }
    void setInputTextViewMaxHeight(double height) { follower_.inputTextViewMaxHeight = height; }

    void setInputTextViewFixedHeight(double height);
    void setInputTextViewHeightAuto();
    bool isInputTextViewHeightFixed() const { return follower_.isHeightFixed(); }

    // The text view the inputTextView hook gave.
    const std::shared_ptr<QBLInputTextView>& textView() const { return pri_inputTextView_; }
    const std::shared_ptr<ui::LayoutConstraint>& bottomConstraint() const { return follower_.bottomConstraint(); }
    const std::shared_ptr<ui::LayoutConstraint>& inputTextViewHeightConstraint() const {
        return follower_.heightConstraint();
    }
    const std::shared_ptr<ui::LayoutConstraint>& customInputViewBottomConstraint() const {
        return follower_.customInputViewBottomConstraint();
    }
    const std::shared_ptr<ui::View>& inputViewBackgroundView() const { return inputViewBackgroundView_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const {
        return follower_.tapGestureRecognizer();
    }

    // Hook: inserts a mention (name + U+2005) behind the "@" the user typed.
    virtual void inputAtString(const std::string& name);

    // The focus is the text view's.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const;
    bool canBecomeFirstResponder() const override;

    // Text view delegate.
    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    bool textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                         const std::string& replacementText) override;
    void inputTextViewContentHeightDidChanged(QBLInputTextView& textView, double contentHeight,
                                              double boundsHeight) override;

protected:
    // Hooks, called once by the factory.
    virtual std::shared_ptr<QBLInputTextView> inputTextView();
    virtual void customConfig();

    // The factory's steps, in order.
    void buildInSuperview(const std::shared_ptr<ui::View>& superview);
    void defaultConfig();
    void inputBarViewAddConstraints();
    void addObserver();

    void customInputViewAddConstraints(const std::shared_ptr<ui::View>& panel);
    void setInputViewBackgroundView();
    void layoutBarViewWithBottomInset(double inset);
    void frameChanged();
    void setInputTextViewHeight(double height);
    void onTapBackdropView();

private:
    std::shared_ptr<QBLInputBarView> self();

    std::weak_ptr<QBLInputBarViewDelegate> delegate_;
    std::shared_ptr<QBLInputTextView> pri_inputTextView_;
    std::shared_ptr<ui::View> inputViewBackgroundView_;
    // The keyboard, the panel's place, the text height, the backdrop and drag, and the typing rules.
    QBLInputFollower follower_;
};
