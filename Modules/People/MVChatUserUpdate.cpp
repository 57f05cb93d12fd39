#include "People/MVChatUserUpdate.h"

MVChatUserUpdate::Handler& MVChatUserUpdate::handler() {
    static Handler installed;
    return installed;
}

void MVChatUserUpdate::setUpdateUserHandler(Handler handler) {
    MVChatUserUpdate::handler() = std::move(handler);
}

void MVChatUserUpdate::updateUser(const std::shared_ptr<MVUserModel>& user) {
    // A copy: the handler may install another while it runs.
    auto run = handler();
    if (run && user)
        run(user);
}
