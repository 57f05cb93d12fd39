#pragma once

#include "Base/QBModel.h"

#include "ui/Button.h"
#include "ui/Geometry.h"
#include "ui/ImageView.h"
#include "ui/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Newcomer guides: a picture over a dark overlay that points at a feature the first time a person reaches a
// screen, each shown at most once per installation; and a few tip switches other screens read and clear. The
// flags live in one file for the installation, saved at once on every change. Main run loop only.
class MVNewerGuideManager : public QBModelOf<MVNewerGuideManager, QBModel, "MVNewerGuideManager"> {
public:
    using TapAction = std::function<void()>;

    static constexpr double kWindowLevel = 2000;
    static constexpr double kBackdropAlpha = 0.7;
    static constexpr double kFadeDuration = 0.2;

    // Loaded from disk on first call.
    static std::shared_ptr<MVNewerGuideManager> sharedManager();

    // Each shows its picture once per installation. While another guide's overlay is on screen a request does
    // nothing and leaves its flag unset, so the guide still shows on a later visit.
    void showNewerGuideForCallPageCousePhoto();
    void showNewerGuideForCallPageWhiteBoard();
    void showNewerGuideForLivePageWhiteBoard();
    void showNewerGuideForTeacherPhotoTip();

    // Shows the image view (placed by the caller) over the dark overlay. A target rectangle with a positive size,
    // in window coordinates, becomes a clear tap area that closes the overlay and then runs the action once.
    // With an overlay on screen already only the tap area moves.
    void showViewWithTargetFrame(const ui::Rect& targetFrame, const std::shared_ptr<ui::ImageView>& imageView,
                                 TapAction tapViewAction);
    // The view's frame converted to the application window's coordinates (no tap area without a view).
    void showViewWithTargetView(const std::shared_ptr<ui::View>& targetView,
                                const std::shared_ptr<ui::ImageView>& imageView, TapAction tapViewAction);
    // Removes the overlay at once, without animation and without running the action.
    void hide();

    // The backdrop was touched: fades out when hideWhenTapBackground allows it; the action is not run.
    void overViewClicked();
    // The target area was tapped: fades out, then runs the action once.
    void tapTarget();

    bool showCourseTipInHomePage() const { return showCourseTipInHomePage_; }
    void setShowCourseTipInHomePage(bool show);
    bool showChatGroupTipInHomePage() const { return showChatGroupTipInHomePage_; }
    void setShowChatGroupTipInHomePage(bool show);
    bool showLanguageSettingWhenTranslate() const { return showLanguageSettingWhenTranslate_; }
    void setShowLanguageSettingWhenTranslate(bool show);

    const std::string& ver() const { return ver_; }
    void setVer(std::string ver) { ver_ = std::move(ver); }
    int64_t stepState() const { return stepState_; }
    void setStepState(int64_t state) { stepState_ = state; }
    bool hasShowNewerGuideForSearchTeacherFor1_6_0() const { return hasShowNewerGuideForSearchTeacherFor1_6_0_; }
    void setHasShowNewerGuideForSearchTeacherFor1_6_0(bool shown) {
        hasShowNewerGuideForSearchTeacherFor1_6_0_ = shown;
    }
    bool hasShowNewerGuideForCallPageCousePhoto() const { return hasShowNewerGuideForCallPageCousePhoto_; }
    bool hasShowNewerGuideForCallPageWhiteBoard() const { return hasShowNewerGuideForCallPageWhiteBoard_; }
    bool hasShowNewerGuideForLivePageWhiteBoard() const { return hasShowNewerGuideForLivePageWhiteBoard_; }
    bool hasShowNewerGuideForTeacherPhotoTipFor1_6_2() const { return hasShowNewerGuideForTeacherPhotoTipFor1_6_2_; }

    bool hideWhenTapBackground() const { return hideWhenTapBackground_; }
    void setHideWhenTapBackground(bool hide) { hideWhenTapBackground_ = hide; }
    const TapAction& block() const { return block_; }
    void setBlock(TapAction block) { block_ = std::move(block); }
    const std::shared_ptr<ui::Window>& overWindow() const { return overWindow_; }
    const std::shared_ptr<ui::Button>& overButton() const { return overButton_; }
    const std::shared_ptr<ui::Button>& targetButton() const { return targetButton_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }

    // The guide flags and tip switches are stored; the overlay's state is not.
    static void describeProperties(QBPropertyTable<MVNewerGuideManager>& table);
    void setDefaultValues() override;

private:
    enum class Placement { RightMargin15, RightMargin35, Centered };
    struct Guide {
        bool MVNewerGuideManager::*flag;
        const char* chineseImage;
        const char* otherImage;
        Placement placement;
        double y;
    };

    void showGuide(const Guide& guide);
    void fadeOutThen(std::function<void()> after);
    void releaseOverlay();

    std::string ver_;
    int64_t stepState_ = 0;
    bool hasShowNewerGuideForSearchTeacherFor1_6_0_ = false;
    bool hasShowNewerGuideForCallPageCousePhoto_ = false;
    bool hasShowNewerGuideForCallPageWhiteBoard_ = false;
    bool hasShowNewerGuideForLivePageWhiteBoard_ = false;
    bool hasShowNewerGuideForTeacherPhotoTipFor1_6_2_ = false;
    bool showCourseTipInHomePage_ = true;
    bool showChatGroupTipInHomePage_ = true;
    bool showLanguageSettingWhenTranslate_ = true;

    bool hideWhenTapBackground_ = true;
    TapAction block_;
    std::shared_ptr<ui::Window> overWindow_;
    std::shared_ptr<ui::Button> overButton_;
    std::shared_ptr<ui::Button> targetButton_;
    std::shared_ptr<ui::ImageView> imageView_;
};
