#pragma once

// Makes the call manager a start-up step (before the push connection starts), installs the real call engine, the
// call screen and the calls' presenter, and hands the teacher page and the home tabs the real call manager for their
// call status, their call buttons and the running call's screen.
void registerCallScreens();

// What a call shows and sounds through the default context: the registry's screens, a navigation screen over the
// top-most one, the toasts, the wait, the alerts, the microphone's refusal tip and the shared player's ringing.
void installCallPresenter();

// What the start-up step does: the engine, the presenter, the call manager, and the call hooks of the teacher page
// and the home tabs.
void installCallServices();

// Wraps the home tabs' source with the call manager's part (MVCallHomeTabSource), once. Apart from the call's own
// headers: the home tabs keep stand-in call names of their own.
void installCallHomeTabSource();

// Lets the call manager (with a call still running) and the engine go at the program's end, before the exit
// handlers take the logger and the shared services their destructors reach.
void releaseCallServices();
