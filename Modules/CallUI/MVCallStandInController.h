#pragma once

#include "Call/MVCallScreen.h"
#include "Call/MVCallSessionDelegate.h"

#include "Interface/Base/MVViewController.h"

#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>
#include <string>

// The call's full-window screen until the real one is built: the peer's name, where the call stands with the time
// talked, and the buttons that answer and end it. Laid over the window by the session, never pushed.
class MVCallStandInController : public MVViewController, public MVCallScreen, public MVCallSessionDelegate {
public:
    static constexpr const char* kClassName = "MVCallController";

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // ---- MVCallScreen
    void setSession(const std::weak_ptr<MVCallSession>& session) override;
    void showView(bool show) override;
    std::shared_ptr<ui::View> myVideoView() const override { return myVideo_; }
    std::shared_ptr<ui::View> peerVideoView() const override { return peerVideo_; }

    // ---- MVCallSessionDelegate
    void callSessionDidConnectingWithSession(MVCallSession& session) override;
    void callSessionDidConnectedWithSession(MVCallSession& session) override;
    void callSessionReConnectingWithSession(MVCallSession& session) override;
    void callSessionTimeChangeWithSession(MVCallSession& session, int64_t elapse) override;

    // "mm:ss" of the seconds talked.
    static std::string timeText(int64_t elapse);

    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }
    const std::shared_ptr<ui::Button>& answerButton() const { return answerButton_; }

private:
    void setState(const std::string& text, bool answerable);
    void onAnswer();
    void onHangUp();

    std::weak_ptr<MVCallSession> session_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Button> answerButton_;
    std::shared_ptr<ui::Button> hangUpButton_;
    std::shared_ptr<ui::View> myVideo_ = ui::View::create();
    std::shared_ptr<ui::View> peerVideo_ = ui::View::create();
};
