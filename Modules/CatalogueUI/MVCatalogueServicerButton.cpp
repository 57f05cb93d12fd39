/*
 * Builds the round customer service button, places it in the lower right corner of a screen and
 * reveals it once a servicer is known. A new button is hidden, and the reply to the servicer
 * request decides whether it appears.
 */
#include "CatalogueUI/MVCatalogueServicerButton.h"

#include "CatalogueUI/MVCatalogueStyle.h"
#include "Course/MVCourseRequest.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "ui/Font.h"

std::shared_ptr<ui::Button> MVCatalogueServicerButton::create(std::function<void()> action) {
    auto button = ui::View::create<ui::Button>();
    button->setBackgroundColor(MVCatalogueStyle::kServicerBackground);
    button->setTitleColor(MVCatalogueStyle::kServicerTitle, ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    button->setTitle(platform::localized("客服"), ui::ControlStateNormal);
    button->layer().setCornerRadius(kSide / 2);
    button->setClipsToBounds(true);
    button->setHidden(true);
    button->addAction([action = std::move(action)](ui::Control&, const ui::Event*) { action(); },
                      ui::ControlEventTouchUpInside);
    return button;
}

ui::Rect MVCatalogueServicerButton::frameInBounds(const ui::Rect& bounds) {
    return {bounds.size.width - kSide - kMargin, bounds.size.height - kSide - kMargin, kSide, kSide};
}

void MVCatalogueServicerButton::loadServicer(const std::shared_ptr<ui::Button>& button,
                                             std::function<void(const std::shared_ptr<MVUserModel>&)> found) {
    // Holding the button weakly lets a screen go away during the request: a late success then does
    // nothing, while a failure still shows its toast.
    std::weak_ptr<ui::Button> weak = button;
    MVCourseRequest::getServicerSuccessBlock(
        [weak, found = std::move(found)](const std::shared_ptr<MVUserModel>& servicer) {
            auto shown = weak.lock();
            if (!shown)
                return;
            // The caller gets the servicer, which may be null, before the button shows, so a tap
            // cannot come ahead of it.
            found(servicer);
            shown->setHidden(!servicer);
        },
        [weak](const std::string& message) {
            if (auto shown = weak.lock())
                shown->setHidden(true);
            QBToast::showText(message);
        });
}
