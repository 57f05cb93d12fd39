#pragma once

#include "Interface/PopView/QBPopView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <functional>
#include <memory>
#include <string>

// The dialog of the application: a centred pop-up with a title, a message and no button, one middle button or
// a left and a right one, each with its block. Its panel is the "QBAlertView" layout. Features make alerts
// through the presets of MVAlertViewHelper, which keep each alert alive until it has hidden.
class QBAlertView : public QBPopView {
public:
    using ButtonBlock = std::function<void()>;

    static constexpr const char* kNibName = "QBAlertView";
    static constexpr double kPadSideMargin = 150;
    static constexpr double kSideMargin = 25;
    static constexpr double kButtonRowHeight = 44;
    static constexpr double kPadButtonRowHeight = 55;
    static constexpr double kHairline = 0.5;

    // Loads the panel from its layout: white, hairlines of half a point, empty texts, buttons clear with a
    // 0xF0F0F0 highlight.
    QBAlertView();

    // Made once per process state: 150 points on a pad, 25 on any other device.
    static double sideMargin();

    void setAlertViewWithTitle(const std::string& title, const std::string& content);
    void setAlertViewWithTitle(const std::string& title, const std::string& content,
                               const std::string& middleButtonTitle, ButtonBlock middleButtonClickedBlock);
    void setAlertViewWithTitle(const std::string& title, const std::string& content, const std::string& leftButtonTitle,
                               ButtonBlock leftButtonClickedBlock, const std::string& rightButtonTitle,
                               ButtonBlock rightButtonClickedBlock);
    // The panel's height from its texts and button row, centred in the pop-up.
    void resize();

    // Each runs its block, when one is stored, then hides the alert.
    void onLeftButton(ui::Control& sender);
    void onRightButton(ui::Control& sender);
    void onMiddleButton(ui::Control& sender);

    // Outlets of the layout.
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Button>& leftButton() const { return leftButton_; }
    const std::shared_ptr<ui::Button>& rightButton() const { return rightButton_; }
    const std::shared_ptr<ui::Button>& middleButton() const { return middleButton_; }
    const std::shared_ptr<ui::View>& hline() const { return hline_; }
    const std::shared_ptr<ui::View>& vline() const { return vline_; }
    const std::shared_ptr<ui::View>& buttonContainerView() const { return buttonContainerView_; }
    const std::shared_ptr<ui::LayoutConstraint>& hlineHeightCt() const { return hlineHeightCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& vlineWidthCt() const { return vlineWidthCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& buttonContainerViewHeightCt() const {
        return buttonContainerViewHeightCt_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& titleLabelHeightCt() const { return titleLabelHeightCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& titleLabelTopGapCt() const { return titleLabelTopGapCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& contentLabelTopGapCt() const { return contentLabelTopGapCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& buttonContainerViewTopGapCt() const {
        return buttonContainerViewTopGapCt_;
    }

    const ButtonBlock& leftButtonClickedBlock() const { return leftButtonClickedBlock_; }
    const ButtonBlock& rightButtonClickedBlock() const { return rightButtonClickedBlock_; }
    const ButtonBlock& middleButtonClickedBlock() const { return middleButtonClickedBlock_; }

    // Registers the "QBAlertView" layout unless it is registered already.
    static void registerNib();

private:
    void setTexts(const std::string& title, const std::string& content);
    void runAndHide(const ButtonBlock& block);

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Button> leftButton_;
    std::shared_ptr<ui::Button> rightButton_;
    std::shared_ptr<ui::Button> middleButton_;
    std::shared_ptr<ui::View> hline_;
    std::shared_ptr<ui::View> vline_;
    std::shared_ptr<ui::View> buttonContainerView_;
    std::shared_ptr<ui::LayoutConstraint> hlineHeightCt_;
    std::shared_ptr<ui::LayoutConstraint> vlineWidthCt_;
    std::shared_ptr<ui::LayoutConstraint> buttonContainerViewHeightCt_;
    std::shared_ptr<ui::LayoutConstraint> titleLabelHeightCt_;
    std::shared_ptr<ui::LayoutConstraint> titleLabelTopGapCt_;
    std::shared_ptr<ui::LayoutConstraint> contentLabelTopGapCt_;
    std::shared_ptr<ui::LayoutConstraint> buttonContainerViewTopGapCt_;

    ButtonBlock leftButtonClickedBlock_;
    ButtonBlock rightButtonClickedBlock_;
    ButtonBlock middleButtonClickedBlock_;
};
