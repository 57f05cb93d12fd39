#pragma once

#include "Interface/Base/QBViewController.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Label.h"

#include <memory>
#include <string>

// The application's base screen: the skin background, its own navigation bar restyled on every appearance, a
// back or dismiss button by the screen's place, and the hint layer refitted as it appears.
//
// The view's children, back to front: the content, the hint layer, the own bar.
class MVViewController : public QBViewController {
public:
    static constexpr double kTitleFontSize = 18;
    static constexpr double kHintLabelFontSize = 15;
    static constexpr ui::Color kHintLabelColor = MVPalette::kHintGray;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The back button's action; screens with unsaved input override it to ask first.
    virtual void popSelf();
    // The dismiss button's action.
    virtual void dismissSelf();

    // Plain white views of no size: the hint layer shows only its own background.
    std::shared_ptr<ui::View> createNoNetworkView() override;
    std::shared_ptr<ui::View> createNoDataView() override;

    // A centred grey 15-point label of any number of lines, at most the screen's width less 30 wide.
    std::shared_ptr<ui::Label> hitLabelWithText(const std::string& text) const;

    // A dismiss button instead of a back button, for a screen presented in its own navigation controller.
    // Read once, when the view loads.
    bool showDismissButton() const { return showDismissButton_; }
    void setShowDismissButton(bool show) { showDismissButton_ = show; }

private:
    bool showDismissButton_ = false;
};
