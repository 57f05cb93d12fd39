#include "People/MVChatUserUpdate.h"

#include "platform/MainLoopChecker.h"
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
    MV_CHECK_MAIN_LOOP();
    MVChatUserUpdate::handler() = std::move(handler);
}

void MVChatUserUpdate::updateUser(const std::shared_ptr<MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    // A copy: the handler may install another while it runs.
    auto run = handler();
    if (run && user)
        run(user);
}
