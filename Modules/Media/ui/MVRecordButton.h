#pragma once

#include "ui/Button.h"

#include <memory>

class MVRecordButton;

// The touches of a hold-to-record button; each is optional.
class MVRecordButtonDelegate {
public:
    virtual ~MVRecordButtonDelegate() = default;
    virtual void didTouchDown(MVRecordButton& /*button*/) {}
    virtual void didTouchDragOutside(MVRecordButton& /*button*/) {}
    virtual void didTouchDragDragInside(MVRecordButton& /*button*/) {}
    virtual void didTouchUpOutside(MVRecordButton& /*button*/) {}
    virtual void didTouchUpInside(MVRecordButton& /*button*/) {}
};

// A button that reports press, leaving and re-entering its bounds, and release inside or outside.
class MVRecordButton : public ui::Button {
public:
    MVRecordButton();
    explicit MVRecordButton(const ui::Rect& frame);
    void awakeFromNib() override;

    std::shared_ptr<MVRecordButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVRecordButtonDelegate>& delegate) { delegate_ = delegate; }

private:
    void buildUI();

    std::weak_ptr<MVRecordButtonDelegate> delegate_;
    bool built_ = false;
};
