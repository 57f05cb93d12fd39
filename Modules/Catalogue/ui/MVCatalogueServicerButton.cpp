/*
 * Builds the round customer-service button, places it and decides whether it shows. The owner
 * calls create, adds the button to its view, sets frameInBounds at layout and calls loadServicer;
 * until that succeeds with an account the button stays hidden.
 */
#include "CatalogueUI/MVCatalogueServicerButton.h"

#include "CatalogueUI/MVCatalogueStyle.h"
#include "Course/MVCourseRequest.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "ui/Font.h"
#include "ui/Text.h"

std::shared_ptr<ui::Button> MVCatalogueServicerButton::create(std::function<void()> action) {
    auto button = ui::View::create<ui::Button>();
    button->setBackgroundColor(MVCatalogueStyle::kServicerBackground);
    button->setTitleColor(MVCatalogueStyle::kServicerTitle, ui::ControlStateNormal);
    const std::string title = platform::localized("客服");
    // The word fits the round button whole: a longer one ("Support") takes a smaller type.
    double size = kTitleFontSize;
    // The title has 50 − 2 × 4 = 42 points of room. The size drops from 14 in steps of 1 until the
    // text fits, and stops at 10 even if it is still too wide.
    while (size > kMinimumTitleFontSize &&
           ui::sizeOfText(title, ui::Font::systemFontOfSize(size)).width > kSide - 2 * kTitlePadding)
        size -= 1;
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(size));
    button->setTitle(title, ui::ControlStateNormal);
    button->layer().setCornerRadius(kSide / 2);
    button->setClipsToBounds(true);
    button->setHidden(true);
    // The action is called without a check, so it must not be empty.
    button->addAction([action = std::move(action)](ui::Control&, const ui::Event*) { action(); },
                      ui::ControlEventTouchUpInside);
    return button;
}

ui::Rect MVCatalogueServicerButton::frameInBounds(const ui::Rect& bounds) {
    // Counts from the size alone: bounds of 375 × 667 put the corner at 310, 602.
    return {bounds.size.width - kSide - kMargin, bounds.size.height - kSide - kMargin, kSide, kSide};
}

void MVCatalogueServicerButton::loadServicer(const std::shared_ptr<ui::Button>& button,
                                             std::function<void(const std::shared_ptr<MVUserModel>&)> found) {
    std::weak_ptr<ui::Button> weak = button;
    MVCourseRequest::getServicerSuccessBlock(
        [weak, found = std::move(found)](const std::shared_ptr<MVUserModel>& servicer) {
            auto shown = weak.lock();
            if (!shown)
                return;
            // Runs before the button shows, so the owner has the account by the first tap. It is
            // also called with null when there is no account, but not once the button is gone.
            found(servicer);
            shown->setHidden(!servicer);
        },
        [weak](const QBError& error) {
            if (auto shown = weak.lock())
                shown->setHidden(true);
            QBToast::showText(error.errMessage.value_or(""));
        });
}
