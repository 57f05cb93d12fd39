/*
 * Declares the input bar as a wrapper subclass that is also the delegate of the asset picker it
 * opens. The wrapper reaches the bar and the field through two overrides, and its show and hide
 * hooks are passed on to the compose delegate. The views are made during construction and shared
 * with callers through the accessors.
 */
#pragma once

#include "CallUI/MVCallComposeBarView.h"

#include "Interface/InputBar/QBLInputWrapperView.h"
#include "MediaUI/QBAssetsMultiSelectionViewController.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextView.h"
#include "ui/View.h"

#include <memory>

// The live chat's input: a translucent bar with the text field and a "more" button, and a photo panel in the
// keyboard's place with the camera and the album. Its delegate (the wrapper's) is the live chat panel, which
// also answers MVCallComposeBarViewDelegate. Made with inputWrapperViewWithSuperview<MVLiveChatInputBarView>().
class MVLiveChatInputBarView : public QBLInputWrapperView, public QBAssetsMultiSelectionViewControllerDelegate {
public:
    static constexpr double kBarHeight = 50;
    // Captions start 81 points down the panel, so a smaller height soon cuts them off.
    static constexpr double kPanelHeight = 110;
    // Given to the picker as its limit; the completion callback does not count the assets again.
    static constexpr long kMaximumPhotos = 9;

    MVLiveChatInputBarView();

    // Null until buildBar() has run. The wrapper's own constructor cannot reach this override, as
    // the derived part does not exist yet.
    std::shared_ptr<ui::View> inputBarView() override { return complexInputBarView_; }
    std::shared_ptr<ui::TextView> inputTextView() override { return myInputTextView_; }
    void customConfig() override;
    void didShowKeyboard() override;
    void didShowInputView() override;
    void didHideKeyboard() override;
    void didHideInputView() override;

    void onMore();
    void onCamera();
    void onPhoto();

    void assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) override;
    void assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                     const Assets& assets) override;

    // Casts across at run time, so one object has to implement both the wrapper's delegate and
    // this interface. The result is null when there is no delegate or it lacks the second
    // interface, and callers test for that.
    std::shared_ptr<MVCallComposeBarViewDelegate> composeDelegate() const {
        return std::dynamic_pointer_cast<MVCallComposeBarViewDelegate>(delegate());
    }

    const std::shared_ptr<ui::View>& complexInputBarView() const { return complexInputBarView_; }
    const std::shared_ptr<ui::View>& moreInputView() const { return moreInputView_; }
    const std::shared_ptr<ui::View>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::TextView>& myInputTextView() const { return myInputTextView_; }
    const std::shared_ptr<ui::Button>& bnMore() const { return bnMore_; }
    const std::shared_ptr<ui::Button>& bnCamera() const { return bnCamera_; }
    const std::shared_ptr<ui::Button>& bnPhoto() const { return bnPhoto_; }
    const std::shared_ptr<ui::Label>& cameraLabel() const { return cameraLabel_; }
    const std::shared_ptr<ui::Label>& photoLabel() const { return photoLabel_; }

private:
    void buildBar();
    void buildPanel();

    std::shared_ptr<ui::View> complexInputBarView_;
    // Not a subview of the bar: customConfig() hands it to the wrapper as the custom input view.
    std::shared_ptr<ui::View> moreInputView_;
    std::shared_ptr<ui::View> toolbar_;
    std::shared_ptr<ui::TextView> myInputTextView_;
    std::shared_ptr<ui::Button> bnMore_;
    std::shared_ptr<ui::Button> bnCamera_;
    std::shared_ptr<ui::Button> bnPhoto_;
    std::shared_ptr<ui::Label> cameraLabel_;
    std::shared_ptr<ui::Label> photoLabel_;
};
