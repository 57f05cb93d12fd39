#pragma once

// The look that system controls get once, when the application builds its window.
class MVStyle {
public:
    // Before the root screen is made.
    static void customizeSystemControls();
    // Every page indicator: dots black at alpha 0.4, the current one white.
    static void customizePageIndicator();
};
