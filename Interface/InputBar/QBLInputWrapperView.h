#pragma once

#include "Interface/InputBar/QBLInputFollower.h"

#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/Responds.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/TextView.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <string_view>

class QBLInputWrapperView;

// What a concrete wrapper supplies: its bar, the text view inside it and its own settings, and optionally
// hears of the keyboard and the panel coming and going (before the delegate does).
class QBLInputWrapperViewInterface {
public:
    virtual ~QBLInputWrapperViewInterface() = default;
    virtual std::shared_ptr<ui::View> inputBarView() = 0;
    virtual std::shared_ptr<ui::TextView> inputTextView() = 0;
    virtual void customConfig() = 0;
    virtual void didShowKeyboard() {}
    virtual void didShowInputView() {}
    virtual void didHideKeyboard() {}
    virtual void didHideInputView() {}
};

// All optional: a delegate that leaves one out answers false for its selector in respondsToSelector. Whether
// it answers "@" and submit changes what the wrapper does with the key.
class QBLInputWrapperViewDelegate : public platform::Responder {
public:
    static constexpr std::string_view kHeightDidChangedSelector = "inputWrapperView:heightDidChanged:";
    static constexpr std::string_view kShouldBeginInputingSelector = "inputWrapperViewShouldBeginInputing:";
    static constexpr std::string_view kSubmitWithTextSelector = "inputWrapperView:submitWithText:";
    static constexpr std::string_view kAtInputtedSelector = "atInputtedWithInputWrapperView:";
    static constexpr std::string_view kDidShowKeyboardSelector = "inputWrapperViewDidShowKeyboard:";
    static constexpr std::string_view kDidShowInputViewSelector = "inputWrapperViewDidShowInputView:";
    static constexpr std::string_view kDidHideKeyboardSelector = "inputWrapperViewDidHideKeyboard:";
    static constexpr std::string_view kDidHideInputViewSelector = "inputWrapperViewDidHideInputView:";

    // The wrapper's frame, centre or bounds changed; its bounds height.
    virtual void inputWrapperViewHeightDidChanged(QBLInputWrapperView& /*wrapper*/, double /*height*/) {}
    virtual bool inputWrapperViewShouldBeginInputing(QBLInputWrapperView& /*wrapper*/) { return true; }
    virtual void inputWrapperViewSubmitWithText(QBLInputWrapperView& /*wrapper*/, const std::string& /*text*/) {}
    virtual void atInputtedWithInputWrapperView(QBLInputWrapperView& /*wrapper*/) {}
    virtual void inputWrapperViewDidShowKeyboard(QBLInputWrapperView& /*wrapper*/) {}
    virtual void inputWrapperViewDidShowInputView(QBLInputWrapperView& /*wrapper*/) {}
    virtual void inputWrapperViewDidHideKeyboard(QBLInputWrapperView& /*wrapper*/) {}
    virtual void inputWrapperViewDidHideInputView(QBLInputWrapperView& /*wrapper*/) {}
};

// A clear box pinned to the bottom of its superview holding a subclass's bar, a back view under the bar and an
// optional custom input panel. It grows upwards by the keyboard's or the panel's height, so its height is the
// bar's plus the bottom inset, and tells its subclass and then its delegate when the keyboard or the panel
// comes or goes. Typing follows the input bar's rules.
//
// Made through inputWrapperViewWithSuperview<T>(); the subclass's constructor prepares its bar. Main run loop
// only.
class QBLInputWrapperView : public ui::View, public QBLInputWrapperViewInterface, public ui::TextViewDelegate {
public:
    template <class T>
    static std::shared_ptr<T> inputWrapperViewWithSuperview(const std::shared_ptr<ui::View>& superview) {
        MV_CHECK_MAIN_LOOP();
        auto wrapper = ui::View::create<T>();
        static_cast<QBLInputWrapperView&>(*wrapper).initWithSuperview(superview);
        return wrapper;
    }

    QBLInputWrapperView();
    ~QBLInputWrapperView() override;

    // The observation step below shares the name.
    using ui::View::addObserver;

    std::shared_ptr<QBLInputWrapperViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QBLInputWrapperViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<ui::TextView>& textView() const { return pri_inputTextView_; }
    const std::shared_ptr<ui::View>& inputBar() const { return pri_inputBarView_; }
    const std::shared_ptr<ui::View>& backView() const { return pri_backView_; }

    // Held weakly: the backdrop is usually an ancestor of the wrapper, which it would then keep alive.
    std::shared_ptr<ui::View> cancelBackdropView() const { return follower_.cancelBackdropView(); }
    void setCancelBackdropView(const std::shared_ptr<ui::View>& view);
    const std::shared_ptr<ui::ScrollView>& cancelOnDragScrollView() const { return follower_.cancelOnDragScrollView(); }
    void setCancelOnDragScrollView(const std::shared_ptr<ui::ScrollView>& scrollView);

    const std::shared_ptr<ui::View>& customInputView() const { return follower_.customInputView(); }
    // Set once; the panel must carry its final height in its bounds.
    void setCustomInputView(const std::shared_ptr<ui::View>& panel);
    const ui::Color& customInputViewBackViewBackgroundColor() const { return backViewColor_; }
    void setCustomInputViewBackViewBackgroundColor(const ui::Color& color);

    bool returnToSubmit() const { return follower_.returnToSubmit; }
    void setReturnToSubmit(bool on) { follower_.returnToSubmit = on; }
    bool enableAt() const { return follower_.enableAt; }
    void setEnableAt(bool on) { follower_.enableAt = on; }
    double inputTextViewMinHeight() const { return follower_.inputTextViewMinHeight; }
    void setInputTextViewMinHeight(double height) { follower_.inputTextViewMinHeight = height; }
    double inputTextViewMaxHeight() const { return follower_.inputTextViewMaxHeight; }
    void setInputTextViewMaxHeight(double height) { follower_.inputTextViewMaxHeight = height; }

    void showKeyboard();
    void hideKeyboard();
    bool isShowKeyboard() const { return pri_isShowKeyboard_; }
    void showCustomInputView();
    void hideCustomInputView();
    bool isShowCustomInputView() const { return follower_.isShowCustomInputView(); }
    // The keyboard first, else the panel.
    void hideKeyboardOrCustomInputViewIfNeeded();

    // Inserts a mention (name + U+2005) behind the "@" the user typed.
    void inputAtString(const std::string& name);

    void setInputTextViewFixedHeight(double height);
    void setInputTextViewHeightAuto();

    const std::shared_ptr<ui::LayoutConstraint>& inputBarViewBottomConstraint() const {
        return follower_.bottomConstraint();
    }
    const std::shared_ptr<ui::LayoutConstraint>& inputTextViewHeightConstraint() const {
        return follower_.heightConstraint();
    }
    const std::shared_ptr<ui::LayoutConstraint>& customInputViewBottomConstraint() const {
        return follower_.customInputViewBottomConstraint();
    }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const {
        return follower_.tapGestureRecognizer();
    }

    // Text view delegate.
    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    void textViewDidBeginEditing(ui::TextView& textView) override;
    void textViewDidEndEditing(ui::TextView& textView) override;
    bool textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                         const std::string& replacementText) override;

protected:
    // The factory's steps, in order.
    void initWithSuperview(const std::shared_ptr<ui::View>& superview);
    void defaultConfig();
    void wrapperViewAddConstraints();
    void backViewAddConstraints();
    void inputBarViewAddConstraints();
    void addObserver();

    void customInputViewAddConstraints(const std::shared_ptr<ui::View>& panel);
    void setInputTextViewHeight(double height);
    void layoutBarViewWithBottomInset(double inset);
    void frameChanged();
    // Backdrop tap and user drag: the panel first, else the keyboard.
    void onHideAll();

private:
    std::shared_ptr<QBLInputWrapperView> self();
    void tellDidShowKeyboard();
    void tellDidShowInputView();
    void tellDidHideKeyboard();
    void tellDidHideInputView();

    std::shared_ptr<ui::View> pri_backView_;
    std::shared_ptr<ui::View> pri_inputBarView_;
    std::shared_ptr<ui::TextView> pri_inputTextView_;
    bool pri_isShowKeyboard_ = false;

    std::weak_ptr<QBLInputWrapperViewDelegate> delegate_;
    ui::Color backViewColor_ = ui::Color::whiteColor();
    // The keyboard, the panel's place, the text height, the backdrop and drag, and the typing rules.
    QBLInputFollower follower_;
};

// A ready wrapper whose bar is a white view holding one text view with the input bar's look.
class QBLSimpleInputWrapperView : public QBLInputWrapperView {
public:
    QBLSimpleInputWrapperView();

    const std::shared_ptr<ui::View>& simpleInputBarView() const { return simpleInputBarView_; }
    void setSimpleInputBarView(std::shared_ptr<ui::View> view) { simpleInputBarView_ = std::move(view); }

    std::shared_ptr<ui::View> inputBarView() override { return simpleInputBarView_; }
    std::shared_ptr<ui::TextView> inputTextView() override;
    void customConfig() override;

private:
    std::shared_ptr<ui::View> simpleInputBarView_;
};
