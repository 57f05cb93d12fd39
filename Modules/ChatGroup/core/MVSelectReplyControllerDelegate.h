#pragma once

#include "People/MVUserModel.h"

#include <memory>

// The member picker's answers to the screen that opened it; the picker never changes the text, sends or dismisses
// itself. Held weakly. Main run loop only.
class MVSelectReplyControllerDelegate {
public:
    virtual ~MVSelectReplyControllerDelegate() = default;
    virtual void controllerSelectedUser(const std::shared_ptr<MVUserModel>& user) = 0;
    virtual void cancelClickedWithController() = 0;
};

// What the group chat screen, which opens the picker by class name, sees of it: where its answers go.
class MVSelectReplyPicker {
public:
    virtual ~MVSelectReplyPicker() = default;
    virtual void setDelegate(std::weak_ptr<MVSelectReplyControllerDelegate> delegate) = 0;
};
