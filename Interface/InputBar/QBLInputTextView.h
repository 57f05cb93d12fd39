#pragma once

#include "platform/KeyValueObserving.h"
#include "ui/TextView.h"

#include <memory>
#include <string>

class QBLInputTextView;

// The growing text view's delegate: told of every content height that differs from the view's height.
class QBLInputTextViewDelegate : public ui::TextViewDelegate {
public:
    virtual void inputTextViewContentHeightDidChanged(QBLInputTextView& textView, double contentHeight,
                                                      double boundsHeight) = 0;
    virtual void didBecomeFirstResponder(QBLInputTextView& /*textView*/) {}
    virtual void didResignFirstResponder(QBLInputTextView& /*textView*/) {}
};

// The input bars' text view: a fixed look, and a report of each content height that no longer matches its
// bounds, so that the bar can grow or shrink it.
class QBLInputTextView : public ui::TextView, public platform::KeyValueObserver {
public:
    static constexpr double kCornerRadius = 5;
    static constexpr double kBorderWidth = 0.5;
    static constexpr double kFontSize = 16;
    static constexpr double kHorizontalTextInset = 8;

    static std::shared_ptr<QBLInputTextView> inputTextView();

    QBLInputTextView();
    explicit QBLInputTextView(const ui::Rect& frame);
    ~QBLInputTextView() override;

    // The look the input bars give their text views; the input wrapper's simple bar uses it on a plain one.
    static void applyDefaultLook(ui::TextView& textView);

    // The delegate when it is an input text view delegate.
    std::shared_ptr<QBLInputTextViewDelegate> inputTextViewDelegate() const;

    // Takes effect at once, also while editing.
    void setInputView(std::shared_ptr<ui::View> view);

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

protected:
    void defaultConfig();
    void contentHeightDidChanged();

private:
    void pri_init();
};
