#pragma once

#include "ui/Button.h"

#include <functional>
#include <memory>

// A two-image toggle: the normal image when off, the selected image when on. A tap flips it (unless the
// state is left to code) and then calls the target's action with the button; the image can bounce as it
// turns on. A button whose target has gone ignores taps.
class QBSwitchButton : public ui::Button {
public:
    using SwitchAction = std::function<void(QBSwitchButton& button)>;

    QBSwitchButton(const ui::Rect& frame, ui::ImageRef normalImage, ui::ImageRef selectedImage);
    template <class T>
    QBSwitchButton(const ui::Rect& frame, ui::ImageRef normalImage, ui::ImageRef selectedImage,
                   const std::shared_ptr<T>& target, void (T::*switchAction)(QBSwitchButton&))
        : QBSwitchButton(frame, std::move(normalImage), std::move(selectedImage)) {
        addTarget(target, switchAction);
    }

    void setNormalImage(ui::ImageRef normalImage, ui::ImageRef selectedImage);
    const ui::ImageRef& normalImage() const { return normalImage_; }
    const ui::ImageRef& selectedImage() const { return selectedImage_; }

    // The target is held weakly.
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*switchAction)(QBSwitchButton&)) {
        std::weak_ptr<T> weak = target;
        addTarget(std::weak_ptr<void>(target), [weak, switchAction](QBSwitchButton& button) {
            if (auto t = weak.lock())
                ((*t).*switchAction)(button);
        });
    }
    void addTarget(std::weak_ptr<void> target, SwitchAction switchAction);

    // Touch-up-inside.
    void touchUpInsideAction();
    // Bounces only when animated, bounceAnimate is on and the button is now selected.
    void setSelected(bool selected, bool animated);
    using ui::Button::setSelected;

    // On: a tap does not change the state, only code does.
    bool manualSelectState() const { return manualSelectState_; }
    void setManualSelectState(bool manual) { manualSelectState_ = manual; }
    // On: the image bounces when the button turns on.
    bool bounceAnimate() const { return bounceAnimate_; }
    void setBounceAnimate(bool bounce) { bounceAnimate_ = bounce; }

private:
    ui::ImageRef normalImage_;
    ui::ImageRef selectedImage_;
    std::weak_ptr<void> target_;
    SwitchAction switchAction_;
    bool actionInstalled_ = false;
    bool manualSelectState_ = false;
    bool bounceAnimate_ = false;
};
