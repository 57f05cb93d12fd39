/*
 * Makes the application's ready-made alerts by handing texts, blocks and a styling lambda to the
 * shared QBAlertViewHelper factory. The presets differ in message alignment, in button colour and
 * in whether the backdrop closes the alert. The helper also answers the backdrop tap, by running
 * the block stored for the left button.
 */
#include "Interface/Alert/MVAlertViewHelper.h"

#include "Base/QBAdditions/QBColorAdditions.h"

std::shared_ptr<QBAlertView> MVAlertViewHelper::alertViewWithHint(const std::string& content) {
    return QBAlertViewHelper::alertViewWithTitle<MVAlertViewHelper>(
        "", content, [](const std::shared_ptr<QBAlertView>& alert) {
            // The label is null when the alert's layout did not connect it, so the styling lambdas
            // test each outlet before use.
            if (alert->contentLabel())
                alert->contentLabel()->setTextAlignment(ui::TextAlignment::Center);
        });
}

std::shared_ptr<QBAlertView> MVAlertViewHelper::alertViewWithTitle(const std::string& title, const std::string& content,
                                                                   const std::string& cancelButtonTitle,
                                                                   const std::string& okButtonTitle,
                                                                   ButtonBlock cancelBlock, ButtonBlock okBlock) {
    // The plain two-button form is the flagged one with the backdrop switched on, so a change to
    // that one reaches both.
    return alertViewWithTitleContentDismissesOnBackdropTap(title, content, true, cancelButtonTitle, okButtonTitle,
                                                           std::move(cancelBlock), std::move(okBlock));
}

std::shared_ptr<QBAlertView> MVAlertViewHelper::alertViewWithTitleContentDismissesOnBackdropTap(
    const std::string& title, const std::string& content, bool dismissesOnBackdropTap,
    const std::string& cancelButtonTitle, const std::string& okButtonTitle, ButtonBlock cancelBlock,
    ButtonBlock okBlock) {
    return QBAlertViewHelper::alertViewWithTitle<MVAlertViewHelper>(
        title, content,
        [dismissesOnBackdropTap](const std::shared_ptr<QBAlertView>& alert) {
            if (alert->contentLabel())
                alert->contentLabel()->setTextAlignment(ui::TextAlignment::Left);
            alert->setDismissesOnBackdropTap(dismissesOnBackdropTap);
        },
        cancelButtonTitle, std::move(cancelBlock), okButtonTitle, std::move(okBlock));
}

std::shared_ptr<QBAlertView> MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
    const std::string& title, const std::string& content, bool protrudeOkButton, const std::string& cancelButtonTitle,
    const std::string& okButtonTitle, ButtonBlock cancelBlock, ButtonBlock okBlock) {
    // This preset leaves the backdrop setting untouched, so the alert keeps its default there.
    return QBAlertViewHelper::alertViewWithTitle<MVAlertViewHelper>(
        title, content,
        [protrudeOkButton](const std::shared_ptr<QBAlertView>& alert) {
            if (alert->contentLabel())
                alert->contentLabel()->setTextAlignment(ui::TextAlignment::Left);
            // The colour is set for the normal state alone, and the cancel button keeps the
            // layout's black.
            if (protrudeOkButton && alert->rightButton())
                alert->rightButton()->setTitleColor(kProtrudedButtonColor, ui::ControlStateNormal);
        },
        cancelButtonTitle, std::move(cancelBlock), okButtonTitle, std::move(okBlock));
}

std::shared_ptr<QBAlertView> MVAlertViewHelper::alertViewWithTitle(const std::string& title, const std::string& content,
                                                                   const std::string& buttonTitle,
                                                                   ButtonBlock buttonBlock) {
    return QBAlertViewHelper::alertViewWithTitle<MVAlertViewHelper>(
        title, content,
        [](const std::shared_ptr<QBAlertView>& alert) {
            if (alert->contentLabel())
                alert->contentLabel()->setTextAlignment(ui::TextAlignment::Left);
            // With a single button there is no flag: its title takes the accent colour whenever
            // the button exists.
            if (alert->middleButton())
                alert->middleButton()->setTitleColor(kProtrudedButtonColor, ui::ControlStateNormal);
            // Switched off so that the user has to answer with the button.
            alert->setDismissesOnBackdropTap(false);
        },
        buttonTitle, std::move(buttonBlock));
}

void MVAlertViewHelper::backdropDidClicked(QBPopView&) {
    // Only the left block is considered. The no-button and one-button setters of QBAlertView never
    // store one, so for those alerts a tap on the backdrop runs nothing here. Closing the alert is
    // not done in this method either.
    if (auto& alert = alertView(); alert && alert->leftButtonClickedBlock()) {
        // Runs a copy, so the block may replace or clear the stored one while it is still
        // executing.
        auto block = alert->leftButtonClickedBlock();
        block();
    }
}
