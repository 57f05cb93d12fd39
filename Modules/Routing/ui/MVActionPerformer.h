#pragma once

#include "Routing/MVActionModel.h"

#include "ui/ViewController.h"

#include <memory>

// Carries out actions on screen: the screens, web pages and requests each action type opens. Installed at
// start-up as the actions' performer, so that the action model stays a model. Main run loop only.
class MVActionPerformer {
public:
    // Makes this the performer of MVActionModel::onAction.
    static void install();
    // Performs the action by type; other types do nothing.
    static void perform(const MVActionModel& action);
    // Pushes the screen on the visible navigation controller, else presents it in a new navigation controller
    // from the top-most screen.
    static void showController(const std::shared_ptr<ui::ViewController>& controller);
};
