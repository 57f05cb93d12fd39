#pragma once

#include "Interface/InputBar/QBLInputBarView.h"
#include "Interface/InputBar/QBLInputTextView.h"

#include "Funtion/Photos/QBLAsset.h"

#include "ui/Button.h"
#include "ui/Image.h"

#include <memory>
#include <string_view>
#include <vector>

// The delegate of a chat input over a running call or a live room. Every operation is optional: a delegate that
// leaves one out answers false for its selector, and the bar then does not call it.
class MVCallComposeBarViewDelegate : public QBLInputBarViewDelegate {
public:
    static constexpr std::string_view kDidBecomeFirstResponderSelector = "didBecomeFirstResponder";
    static constexpr std::string_view kDidResignFirstResponderSelector = "didResignFirstResponder";
    static constexpr std::string_view kTakePhotoWithImageSelector = "takePhotoWithImage:";
    static constexpr std::string_view kSelectedAssetsArraySelector = "selectedAssetsArray:";
    // Not the protocol's own: the call screen's answer to the image button.
    static constexpr std::string_view kAddImageClickedSelector = "addImageClicked";

    // The input became active (keyboard or input panel shown).
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    // A photo taken with the camera, to be sent.
    virtual void takePhotoWithImage(const ui::ImageRef& /*image*/) {}
    // Photos chosen from the album, to be sent.
    virtual void selectedAssetsArray(const std::vector<std::shared_ptr<QBLAsset>>& /*assets*/) {}
    virtual void addImageClicked() {}
};

// The in-call chat's compose bar: a growing text field that submits on Return and an image button, no
// mentions. Made with QBLInputBarView::inputBarViewWithSuperview<MVCallComposeBarView>(view).
class MVCallComposeBarView : public QBLInputBarView {
public:
    static constexpr double kImageButtonWidth = 50;

    static std::shared_ptr<MVCallComposeBarView> inputBarView();

    std::shared_ptr<MVCallComposeBarViewDelegate> composeDelegate() const {
        return std::dynamic_pointer_cast<MVCallComposeBarViewDelegate>(delegate());
    }

    void onImage();
    void didBecomeFirstResponder(QBLInputTextView& textView) override;
    void didResignFirstResponder(QBLInputTextView& textView) override;

    const std::shared_ptr<QBLInputTextView>& myInputTextView() const { return myInputTextView_; }
    const std::shared_ptr<ui::Button>& bnImage() const { return bnImage_; }

protected:
    std::shared_ptr<QBLInputTextView> inputTextView() override;
    void customConfig() override;

private:
    std::shared_ptr<QBLInputTextView> myInputTextView_;
    std::shared_ptr<ui::Button> bnImage_;
};
