#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

class MVCallSession;

namespace ui {
class View;
}

// What the call core asks of the screens above it, which install it; the core's short messages and waits go
// through the shell's notices (Base/Services/QBNotice.h).

// What a call session asks of the screen its pages made for it (through the presenter's showCall): to show it
// again or hide it while the call lasts, and the views the engine draws both sides' video in.
class MVCallScreen {
public:
    virtual ~MVCallScreen() = default;

    virtual void showView(bool show) = 0;
    virtual std::shared_ptr<ui::View> myVideoView() const = 0;
    virtual std::shared_ptr<ui::View> peerVideoView() const = 0;
};

// The rating screen a call with an order leads to, by edition and call type.
enum class MVCallSettlement {
    StudentRate,
    TeacherRate,
    TeacherEvaluate,
};

// What a call shows and sounds on the phone, installed by the call screens: the call's own screen, the rating
// screen once it settled, the recharge screen, the hint and the alerts, the microphone's refusal tip and the
// ringing tone. Which screens those are, and where they go, is the screens' choice. What is not installed shows
// and sounds nothing, and a call shown without a presenter has no screen.
struct MVCallPresenter {
    // Makes the session's screen, tells it the session, lays it over everything and shows it.
    std::function<std::shared_ptr<MVCallScreen>(const std::shared_ptr<MVCallSession>& session)> showCall;
    // The call ended: its screen hides and leaves the window.
    std::function<void(const std::shared_ptr<MVCallScreen>& screen)> hideCall;
    // The call settled with an order: the rating screen of that kind with the order's arguments.
    std::function<void(MVCallSettlement kind, const nlohmann::json& arguments)> callDidSettle;
    // The recharge screen with its dismiss button, for a balance too low to call.
    std::function<void()> showRecharge;
    std::function<void(const std::string& text)> showHint;
    std::function<void(const std::string& title, const std::string& cancelTitle, const std::string& okTitle,
                       std::function<void()> ok)>
        showAlert;
    std::function<void()> showMicrophoneRefused;
    // The phone has a front and a rear camera, as the screens' camera picker finds.
    std::function<bool()> hasFrontAndRearCameras;
    std::function<void(bool vibrate)> playRinging;
    std::function<void()> stopRinging;
};
