/*
 * Shows one overlay at a time in a window of its own and remembers which guides were already
 * shown. The four guide methods describe their picture and flag to showGuide(), which records the
 * guide and calls the same overlay method that other callers use with a target. The window,
 * backdrop button and target button are created together; a non-null overWindow_ means that an
 * overlay is up. Taps fade it out through fadeOutThen(), while hide() drops it directly, and both
 * end in releaseOverlay().
 */
#include "MainStores/MVNewerGuideManager.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "ui/Screen.h"

using nlohmann::json;

std::shared_ptr<MVNewerGuideManager> MVNewerGuideManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVNewerGuideManager>::get([] { return MVNewerGuideManager::modelFromDisk(); });
}

// ---- the four guides

void MVNewerGuideManager::showNewerGuideForCallPageCousePhoto() {
    MV_CHECK_MAIN_LOOP();
    // The flag is passed as a member pointer, so showGuide() can test and set it without knowing
    // which guide it serves. The last number is the picture's top edge in the overlay.
    showGuide({&MVNewerGuideManager::hasShowNewerGuideForCallPageCousePhoto_, "icon_new_guide_couse_photo_cn",
               "icon_new_guide_couse_photo_en", Placement::RightMargin15, 64});
}

void MVNewerGuideManager::showNewerGuideForCallPageWhiteBoard() {
    MV_CHECK_MAIN_LOOP();
    showGuide({&MVNewerGuideManager::hasShowNewerGuideForCallPageWhiteBoard_, "icon_new_guide_call_white_board_cn",
               "icon_new_guide_call_white_board_en", Placement::RightMargin15, 64});
}

void MVNewerGuideManager::showNewerGuideForLivePageWhiteBoard() {
    MV_CHECK_MAIN_LOOP();
    showGuide({&MVNewerGuideManager::hasShowNewerGuideForLivePageWhiteBoard_, "icon_new_guide_live_white_board_cn",
               "icon_new_guide_live_white_board_en", Placement::RightMargin35, 50});
}

void MVNewerGuideManager::showNewerGuideForTeacherPhotoTip() {
    MV_CHECK_MAIN_LOOP();
    showGuide({&MVNewerGuideManager::hasShowNewerGuideForTeacherPhotoTipFor1_6_2_,
               "icon_new_guide_teacher_photo_tip_cn", "icon_new_guide_teacher_photo_tip_en", Placement::Centered, 164});
}

void MVNewerGuideManager::showGuide(const Guide& guide) {
    // A guide asked for while another one is on screen would be marked as shown without ever being seen; it
    // waits for a later visit instead.
    if (overWindow_ || this->*guide.flag)
        return;
    // Recorded and written before the overlay appears, so a guide does not come back if the
    // application ends while it is on screen.
    this->*guide.flag = true;
    saveToDiskImmediately();
    // Guides have no target area, so a touch on the backdrop is the user's only way to close them.
    // This undoes an earlier setHideWhenTapBackground(false).
    hideWhenTapBackground_ = true;

    auto image = QBSkin::sharedManager()->imageForKey(MVAppConfigManager::isChineseLanguage() ? guide.chineseImage
                                                                                              : guide.otherImage);
    auto imageView = ui::View::create<ui::ImageView>(image);
    // Without an image the frame gets size 0 x 0, and the placement below still works.
    const ui::Size size = image ? image->size() : ui::Size{};
    const double screenWidth = ui::Screen::main().bounds().size.width;
    double x = 0;
    // On a screen 375 wide with a picture 200 wide, x is 160 for RightMargin15, 140 for
    // RightMargin35 and 87.5 for Centered.
    switch (guide.placement) {
    case Placement::RightMargin15:
        x = screenWidth - size.width - 15;
        break;
    case Placement::RightMargin35:
        x = screenWidth - size.width - 35;
        break;
    case Placement::Centered:
        x = (screenWidth - size.width) / 2;
        break;
    }
    imageView->setFrame({x, guide.y, size.width, size.height});
    showViewWithTargetFrame({}, imageView, nullptr);
}

// ---- overlay

void MVNewerGuideManager::showViewWithTargetFrame(const ui::Rect& targetFrame,
                                                  const std::shared_ptr<ui::ImageView>& imageView,
                                                  TapAction tapViewAction) {
    MV_CHECK_MAIN_LOOP();
    // Replaced on every call, even when an overlay is already up, so the target tap runs the
    // action of the latest call.
    block_ = std::move(tapViewAction);
    // Both sides must be positive; the empty rectangle passed by showGuide() therefore creates no
    // tap area.
    const bool hasTarget = targetFrame.size.width > 0 && targetFrame.size.height > 0;
    if (!overWindow_) {
        const ui::Rect bounds = ui::Screen::main().bounds();
        overWindow_ = ui::View::create<ui::Window>(bounds);
        overWindow_->setWindowLevel(kWindowLevel);
        overWindow_->setHidden(false);
        // Starts transparent so that the animation at the end of the method can fade it in.
        overWindow_->setAlpha(0);

        // The manager owns the window, and through it the buttons and their handlers, so the
        // handlers must not own the manager.
        auto weakSelf = weakFrom(this);
        overButton_ = ui::View::create<ui::Button>(bounds);
        overButton_->setBackgroundColor(ui::Color::blackColor().withAlpha(kBackdropAlpha));
        overButton_->addAction(
            [weakSelf](ui::Control&, const ui::Event*) {
                if (auto self = weakSelf.lock())
                    self->overViewClicked();
            },
            ui::ControlEventTouchDown);
        overWindow_->addSubview(overButton_);
        if (imageView)
            overButton_->addSubview(imageView);
        if (hasTarget) {
            // Added after the picture, so it lies above it and receives the taps where the two
            // overlap.
            targetButton_ = ui::View::create<ui::Button>(targetFrame);
            targetButton_->setBackgroundColor(ui::Color::clearColor());
            targetButton_->addAction(
                [weakSelf](ui::Control&, const ui::Event*) {
                    if (auto self = weakSelf.lock())
                        self->tapTarget();
                },
                ui::ControlEventTouchUpInside);
            overButton_->addSubview(targetButton_);
        }
    } else if (targetButton_) {
        targetButton_->setFrame(targetFrame);
    }
    // The animation gets its own reference to the window, independent of the member that hide()
    // may reset meanwhile.
    auto window = overWindow_;
    ui::View::animateWithDuration(kFadeDuration, [window] { window->setAlpha(1); });
}

void MVNewerGuideManager::showViewWithTargetView(const std::shared_ptr<ui::View>& targetView,
                                                 const std::shared_ptr<ui::ImageView>& imageView,
                                                 TapAction tapViewAction) {
    MV_CHECK_MAIN_LOOP();
    ui::Rect frame;
    if (targetView) {
        // A view's frame is expressed in its superview's coordinates, so the conversion has to
        // start from the superview. With no view or no superview the rectangle keeps its default
        // and no tap area is made.
        if (auto superview = targetView->superview()) {
            auto window = ui::Window::keyWindow();
            frame = superview->convertRectTo(targetView->frame(), window.get());
        }
    }
    showViewWithTargetFrame(frame, imageView, std::move(tapViewAction));
}

// Leaves block_ alone: closing by the backdrop does not count as following the guide.
void MVNewerGuideManager::overViewClicked() {
    MV_CHECK_MAIN_LOOP();
    if (!hideWhenTapBackground_)
        return;
    fadeOutThen(nullptr);
}

void MVNewerGuideManager::tapTarget() {
    MV_CHECK_MAIN_LOOP();
    auto weakSelf = weakFrom(this);
    fadeOutThen([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The action is taken out and the member cleared before the call, since the action may
        // itself open another overlay and store a new action. Clearing it afterwards would wipe
        // that one.
        auto action = std::move(self->block_);
        self->block_ = nullptr;
        if (action)
            action();
    });
}

// Captures the window that was current at the call and uses it as the identity of the overlay.
// With two quick taps, two fades run on the same window; the first to finish resets overWindow_,
// the second sees a mismatch and returns, so the follow-up runs once.
void MVNewerGuideManager::fadeOutThen(std::function<void()> after) {
    auto window = overWindow_;
    if (!window)
        return;
    auto weakSelf = weakFrom(this);
    ui::View::animateWithDuration(
        kFadeDuration, [window] { window->setAlpha(0); },
        [weakSelf, window, after = std::move(after)](bool) {
            auto self = weakSelf.lock();
            // A second tap during the fade, or hide(), may have released this overlay already.
            if (!self || self->overWindow_ != window)
                return;
            // Released before the follow-up runs, so an action that asks for another guide finds
            // overWindow_ empty and is not turned away.
            self->releaseOverlay();
            if (after)
                after();
        });
}

void MVNewerGuideManager::hide() {
    MV_CHECK_MAIN_LOOP();
    if (overWindow_)
        releaseOverlay();
}

void MVNewerGuideManager::releaseOverlay() {
    // Hidden explicitly because a running fade may still hold the window after the member is
    // reset.
    if (overWindow_)
        overWindow_->setHidden(true);
    overWindow_.reset();
    overButton_.reset();
    targetButton_.reset();
    imageView_.reset();
}

// ---- switches

void MVNewerGuideManager::setShowCourseTipInHomePage(bool show) {
    MV_CHECK_MAIN_LOOP();
    showCourseTipInHomePage_ = show;
    saveToDiskImmediately();
}

void MVNewerGuideManager::setShowChatGroupTipInHomePage(bool show) {
    MV_CHECK_MAIN_LOOP();
    showChatGroupTipInHomePage_ = show;
    saveToDiskImmediately();
}

void MVNewerGuideManager::setShowLanguageSettingWhenTranslate(bool show) {
    MV_CHECK_MAIN_LOOP();
    showLanguageSettingWhenTranslate_ = show;
    saveToDiskImmediately();
}

// ---- stored form

void MVNewerGuideManager::describeProperties(QBPropertyTable<MVNewerGuideManager>& table) {
    MV_CHECK_MAIN_LOOP();
    using M = MVNewerGuideManager;
    // The strings are the keys of the stored form, so renaming one loses the value saved under it.
    // The three tip switches declare true as default, in line with their initialisers in the
    // class.
    table.property("ver", &M::ver_)
        .property("stepState", &M::stepState_)
        .property("hasShowNewerGuideForSearchTeacherFor1_6_0", &M::hasShowNewerGuideForSearchTeacherFor1_6_0_)
        .property("hasShowNewerGuideForCallPageCousePhoto", &M::hasShowNewerGuideForCallPageCousePhoto_)
        .property("hasShowNewerGuideForCallPageWhiteBoard", &M::hasShowNewerGuideForCallPageWhiteBoard_)
        .property("hasShowNewerGuideForLivePageWhiteBoard", &M::hasShowNewerGuideForLivePageWhiteBoard_)
        .property("hasShowNewerGuideForTeacherPhotoTipFor1_6_2", &M::hasShowNewerGuideForTeacherPhotoTipFor1_6_2_)
        .property("showCourseTipInHomePage", &M::showCourseTipInHomePage_, {.defaultValue = true})
        .property("showChatGroupTipInHomePage", &M::showChatGroupTipInHomePage_, {.defaultValue = true})
        .property("showLanguageSettingWhenTranslate", &M::showLanguageSettingWhenTranslate_, {.defaultValue = true});
}

void MVNewerGuideManager::setDefaultValues() {
    MV_CHECK_MAIN_LOOP();
    QBModel::setDefaultValues();
    // Not in the property table, so it is set here and not through a stored default.
    hideWhenTapBackground_ = true;
}
