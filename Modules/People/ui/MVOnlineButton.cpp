/*
 * Derives the button's title, images, colours and enabled state from two stored numbers, the
 * action and the review status. Both setters end in setAction(), which switches on the status
 * first and looks at the action only when the status is 0.
 */
#include "PeopleUI/MVOnlineButton.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/Skin/QBSkin.h"
#include "PeopleUI/MVPeopleStyle.h"
#include "platform/Localized.h"
#include "ui/Font.h"
#include "ui/Label.h"

namespace {

using platform::localized;

} // namespace

MVOnlineButton::MVOnlineButton() : ui::Button(ui::Rect{}, ui::ButtonType::Custom) {
    titleLabel()->setFont(ui::Font::systemFontOfSize(MVAppConfigManager::isChineseLanguage() ? 15 : 14));
    // Paints the first look. The status is already 0 from its initializer, so a new button is
    // enabled and shows the stop title.
    setAction(kActionOffline);
}

void MVOnlineButton::setAction(int64_t action) {
    action_ = action;
    auto skin = QBSkin::sharedManager();
    auto apply = [&](const std::string& title, const char* normal, const char* highlighted, const ui::Color& color,
                     bool enabled) {
        const auto text = localized(title);
        setTitle(text, ui::ControlStateNormal);
        setTitle(text, ui::ControlStateHighlighted);
        if (!enabled)
            setTitle(text, ui::ControlStateDisabled);
        // A null name passes a null image, so the review states do not keep the picture of an
        // earlier state.
        setBackgroundImage(normal ? skin->imageForKey(normal) : nullptr, ui::ControlStateNormal);
        setBackgroundImage(highlighted ? skin->imageForKey(highlighted) : nullptr, ui::ControlStateHighlighted);
        setTitleColor(color, ui::ControlStateNormal);
        setTitleColor(color, ui::ControlStateHighlighted);
        setTitleColor(color, ui::ControlStateDisabled);
        setEnabled(enabled);
    };
    switch (verifyStatus_) {
    case 0:
        // Only 1 gives the start look; any other value, not just kActionOffline, gives the stop
        // look.
        if (action == kActionOnline)
            apply("开始接单", "button_online", "button_online_hl", MVPeopleStyle::kGoOnlineTitle, true);
        else
            apply("停止接单", "button_offline", "button_offline_hl", MVPeopleStyle::kStopTitle, true);
        break;
    case 1:
        apply("审核中...", nullptr, nullptr, MVPeopleStyle::kGoOnlineTitle, false);
        break;
    case 2:
        apply("资料未完善", nullptr, nullptr, MVPeopleStyle::kGoOnlineTitle, false);
        break;
    case 3:
        apply("审核未通过", nullptr, nullptr, MVPeopleStyle::kStopTitle, false);
        break;
    default:
        break; // an unknown state changes nothing
    }
}

void MVOnlineButton::setVerifyStatus(int64_t verifyStatus) {
    // Must be stored before setAction(), which reads it to choose the look.
    verifyStatus_ = verifyStatus;
    setAction(action_);
}
