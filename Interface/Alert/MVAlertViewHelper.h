#pragma once

#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Skin/MVPalette.h"

#include <memory>
#include <string>

// The application's alert presets. Each makes an alert owned by an MVAlertViewHelper, which answers the
// backdrop tap by running the alert's left (cancel) block. The texts are always the caller's.
class MVAlertViewHelper : public QBAlertViewHelper {
public:
    static constexpr ui::Color kProtrudedButtonColor = MVPalette::kGreen;

    // No title, no button, the message centred; a backdrop tap closes it.
    static std::shared_ptr<QBAlertView> alertViewWithHint(const std::string& content);
    // Cancel on the left, OK on the right, the message left-aligned; a backdrop tap runs the cancel block and
    // closes.
    static std::shared_ptr<QBAlertView> alertViewWithTitle(const std::string& title, const std::string& content,
                                                           const std::string& cancelButtonTitle,
                                                           const std::string& okButtonTitle, ButtonBlock cancelBlock,
                                                           ButtonBlock okBlock);
    // The same; the backdrop closes it (running the cancel block first) only when the flag is set.
    static std::shared_ptr<QBAlertView>
    alertViewWithTitleContentDismissesOnBackdropTap(const std::string& title, const std::string& content,
                                                    bool dismissesOnBackdropTap, const std::string& cancelButtonTitle,
                                                    const std::string& okButtonTitle, ButtonBlock cancelBlock,
                                                    ButtonBlock okBlock);
    // The same as the first two-button form, with the OK title in green when the flag is set.
    static std::shared_ptr<QBAlertView>
    alertViewWithTitleContentProtrudeOkButton(const std::string& title, const std::string& content,
                                              bool protrudeOkButton, const std::string& cancelButtonTitle,
                                              const std::string& okButtonTitle, ButtonBlock cancelBlock,
                                              ButtonBlock okBlock);
    // One green middle button; the backdrop does nothing.
    static std::shared_ptr<QBAlertView> alertViewWithTitle(const std::string& title, const std::string& content,
                                                           const std::string& buttonTitle, ButtonBlock buttonBlock);

    void backdropDidClicked(QBPopView& popView) override;
    bool respondsToSelector(std::string_view /*selector*/) const override { return true; }
};
