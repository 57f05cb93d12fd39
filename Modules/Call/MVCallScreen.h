#pragma once

#include <memory>

class MVCallSession;

namespace ui {
class View;
}

// What a call session asks of its full-window screen besides the delegate operations. The real call screen adopts
// it; a screen that does not (the registry's stand-in) is shown and hidden as a plain view without video views.
class MVCallScreen {
public:
    virtual ~MVCallScreen() = default;

    // The call this screen shows; given once, right after the screen is made.
    virtual void setSession(const std::weak_ptr<MVCallSession>& session) = 0;
    virtual void showView(bool show) = 0;
    virtual std::shared_ptr<ui::View> myVideoView() const = 0;
    virtual std::shared_ptr<ui::View> peerVideoView() const = 0;
};
