#pragma once

#include <memory>

namespace ui {
class View;
}

// What a call session asks of the screen its pages made for it (through the presenter's showCall): to show it
// again or hide it while the call lasts, and the views the engine draws both sides' video in.
class MVCallScreen {
public:
    virtual ~MVCallScreen() = default;

    virtual void showView(bool show) = 0;
    virtual std::shared_ptr<ui::View> myVideoView() const = 0;
    virtual std::shared_ptr<ui::View> peerVideoView() const = 0;
};
