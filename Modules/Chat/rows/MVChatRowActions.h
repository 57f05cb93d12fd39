#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class MVChatMessage;
class MVChatSessionBase;

namespace ui {
class ViewController;
}

// The row actions every chat list shares (the chat screens, the call's chat, the live room's chat): resending
// after a confirmation, copying, deleting, translating (the translation language is chosen first, once) and
// hiding a translation, and the image list a tapped image opens in. The events and the note action stay each
// screen's own. The screen hands its chat session and its way of presenting; each action reads the session when
// it runs and does nothing once the screen has gone. Main run loop only.
class MVChatRowActions {
public:
    using SessionOf = std::function<std::shared_ptr<MVChatSessionBase>()>;
    using Present = std::function<void(const std::shared_ptr<ui::ViewController>& screen)>;

    MVChatRowActions(SessionOf session, Present present);

    // Asks "重新发送？" and sends the message again on "发送".
    void resend(const std::shared_ptr<MVChatMessage>& message, bool isFromCall) const;
    static void copy(const std::string& text);
    void deleteMessage(const std::shared_ptr<MVChatMessage>& message) const;
    // The first translation opens the language choice and translates once it closes with a language chosen;
    // later ones translate at once. translate runs the translation (the session's, unless given).
    void translate(const std::shared_ptr<MVChatMessage>& message,
                   std::function<void(const std::shared_ptr<MVChatMessage>&)> translate = nullptr) const;
    void hideTranslation(const std::shared_ptr<MVChatMessage>& message) const;

    // The originals' addresses of the image rows, in order, and the place of the first row shown is true of.
    static std::pair<std::vector<std::string>, size_t>
    imageUrls(const std::vector<std::shared_ptr<MVChatMessage>>& rows,
              const std::function<bool(const MVChatMessage& row)>& shown);

private:
    SessionOf session_;
    Present present_;
};
