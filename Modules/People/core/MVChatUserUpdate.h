#pragma once

#include "People/MVPeopleHooks.h"
#include "People/MVUserModel.h"

#include <functional>
#include <memory>

// Hands a changed person (a new remark name) to the chat manager, so the conversation list shows the new
// name. The chat manager sits above the people screens and installs its update when it starts; until then a
// change reaches no conversation. Main run loop only.
class MVChatUserUpdate {
public:
    using Handler = MVChatUserUpdateHandler;

    // Replaces the handler; an empty one removes it.
    static void setUpdateUserHandler(Handler handler);
    static void updateUser(const std::shared_ptr<MVUserModel>& user);

private:
    static Handler& handler();
};
