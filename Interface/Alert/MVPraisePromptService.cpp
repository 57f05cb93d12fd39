/*
 * Forwards the rating prompt's texts and blocks to the two-button alert preset, where a backdrop
 * tap also counts as cancel; the alert that comes back is not kept.
 */
#include "Interface/Alert/MVPraisePromptService.h"

#include "Interface/Alert/MVAlertViewHelper.h"

void MVPraisePromptService::alertViewWithTitle(const std::string& title, const std::string& content,
                                               const std::string& cancelButtonTitle, const std::string& okButtonTitle,
                                               std::function<void()> cancelBlock, std::function<void()> okBlock) {
    MVAlertViewHelper::alertViewWithTitle(title, content, cancelButtonTitle, okButtonTitle, std::move(cancelBlock),
                                          std::move(okBlock));
}
