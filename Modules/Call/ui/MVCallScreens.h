#pragma once

#include "Call/MVCallSessionContext.h"

#include <nlohmann/json.hpp>

#include <memory>

class MVCallController;
class MVCallScreen;
class MVCallSession;

namespace ui {
class View;
}

// Makes the call manager a start-up step (before the push connection starts), installs the real call engine, the
// call screen and the calls' presenter, and hands the teacher page and the home tabs the real call manager for their
// call status, their call buttons and the running call's screen.
void registerCallScreens();

// What a call shows and sounds through the default context: the call screen over the key window, the rating and
// recharge screens over the top-most one, the toasts, the wait, the alerts, the microphone's refusal tip and the
// shared player's ringing.
void installCallPresenter();

// The call screen of session: told its session, made the session's delegate, shown, then laid over window (the
// whole of it) when there is one.
std::shared_ptr<MVCallController> showCallController(const std::shared_ptr<MVCallSession>& session,
                                                     const std::shared_ptr<ui::View>& window);
// An ended call's screen: hidden, then taken off its window.
void hideCallController(const std::shared_ptr<MVCallScreen>& screen);
// The class of the rating screen a settled call opens.
const char* callSettlementScreenClass(MVCallSettlement kind);
// That rating screen with the order's arguments, as the root of a new navigation screen over the top-most one.
void presentCallSettlement(MVCallSettlement kind, const nlohmann::json& arguments);

// What the start-up step does: the engine, the presenter, the call manager, and the call hooks of the teacher page
// and the home tabs.
void installCallServices();

// Wraps the home tabs' source with the call manager's part (MVCallHomeTabSource), once. Apart from the call's own
// headers: the home tabs keep stand-in call names of their own.
void installCallHomeTabSource();

// Lets the call manager (with a call still running) and the engine go at the program's end, before the exit
// handlers take the logger and the shared services their destructors reach.
void releaseCallServices();
