/*
 * Carries out chat row actions through two callbacks, one that yields the current session and one
 * that presents a screen; either may be empty, as each use tests it first. Resending passes
 * through an alert and translating may pass through a language screen, so both finish in closures
 * that copy what they need instead of capturing the object. Deleting and hiding a translation
 * reach the session at once.
 */
#include "ChatRows/MVChatRowActions.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatSessionBase.h"
#include "MainStores/MVNewerGuideManager.h"

#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "ui/Pasteboard.h"

using platform::localized;

MVChatRowActions::MVChatRowActions(SessionOf session, Present present)
    : session_(std::move(session)), present_(std::move(present)) {
    MV_CHECK_MAIN_LOOP();
}

void MVChatRowActions::resend(const std::shared_ptr<MVChatMessage>& message, bool isFromCall) const {
    MV_CHECK_MAIN_LOOP();
    MVAlertViewHelper::alertViewWithTitle(localized("重新发送？"), "", localized("取消"), localized("发送"), nullptr,
                                          [sessionOf = session_, message, isFromCall] {
                                              // Asks for the session on confirmation, not when the
                                              // alert opens, so a screen closed in between yields
                                              // null and nothing is sent.
                                              if (auto session = sessionOf ? sessionOf() : nullptr)
                                                  session->resendMessage(message, isFromCall);
                                          });
}

void MVChatRowActions::copy(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    ui::Pasteboard::general().setString(text);
}

void MVChatRowActions::deleteMessage(const std::shared_ptr<MVChatMessage>& message) const {
    MV_CHECK_MAIN_LOOP();
    if (auto session = session_ ? session_() : nullptr)
        session->deleteMessage(message);
}

void MVChatRowActions::translate(const std::shared_ptr<MVChatMessage>& message,
                                 std::function<void(const std::shared_ptr<MVChatMessage>&)> translate) const {
    MV_CHECK_MAIN_LOOP();
    if (!translate)
        translate = [sessionOf = session_](const std::shared_ptr<MVChatMessage>& shown) {
            if (auto session = sessionOf ? sessionOf() : nullptr)
                session->translateContentWithMessage(shown);
        };
    auto guide = MVNewerGuideManager::sharedManager();
    if (!guide->showLanguageSettingWhenTranslate()) {
        translate(message);
        return;
    }
    // Cleared before the screen is shown, not after a choice. A user who closes it without a
    // language gets no translation this time, and the next request goes straight to translate.
    guide->setShowLanguageSettingWhenTranslate(false);
    auto languages = MVScreenRegistry::makeScreen("MVLanguageSettingViewController", {{"showTip", true}});
    if (auto screen = std::dynamic_pointer_cast<MVViewController>(languages))
        screen->setShowDismissButton(true);
    auto navigation = std::make_shared<MVNavigationController>(languages);
    navigation->setDismissBlock([translate = std::move(translate), message] {
        // Read at closing time, so a choice just made counts. A missing or empty key drops the
        // request.
        auto key = MVAppConfigManager::sharedManager()->translateLanguageKey();
        if (key && !key->empty())
            translate(message);
    });
    if (present_)
        present_(navigation);
}

void MVChatRowActions::hideTranslation(const std::shared_ptr<MVChatMessage>& message) const {
    MV_CHECK_MAIN_LOOP();
    if (auto session = session_ ? session_() : nullptr)
        session->hideTranslatedTextWithMessage(message);
}

std::pair<std::vector<std::string>, size_t>
MVChatRowActions::imageUrls(const std::vector<std::shared_ptr<MVChatMessage>>& rows,
                            const std::function<bool(const MVChatMessage& row)>& shown) {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::string> urls;
    size_t index = 0;
    bool found = false;
    for (const auto& row : rows) {
        if (!row || row->messageType != MVChatMessageTypeImage)
            continue;
        if (!found && shown && shown(*row)) {
            // Taken before the push, so it counts image rows only: for a text, image A and image
            // B, with shown true of B, the index is 1.
            index = urls.size();
            found = true;
        }
        auto image = row->mvImage();
        // An image without an address still adds an empty string; skipping it would shift the
        // index against the list.
        urls.push_back(image && image->oriUrl ? *image->oriUrl : std::string());
    }
    // The index is also 0 when no row matched, so check for an empty list before using it.
    return {urls, index};
}
