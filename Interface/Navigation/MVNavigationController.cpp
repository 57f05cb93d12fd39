/*
 * Runs the dismiss block, if one is set, during destruction.
 */
#include "Interface/Navigation/MVNavigationController.h"

MVNavigationController::~MVNavigationController() {
    if (auto block = std::move(dismissBlock_))
        block();
}
