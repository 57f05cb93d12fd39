#include "People/MVChatUserUpdate.h"

#include "platform/SharedInstances.h"

namespace {

struct InstalledHandler {
    MVChatUserUpdate::Handler handler;
};

} // namespace

MVChatUserUpdate::Handler& MVChatUserUpdate::handler() {
    // Dropped between tests with the other shared instances.
    return platform::Shared<InstalledHandler>::get()->handler;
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
