#pragma once

#include "Interface/Navigation/QBTabBarController.h"

// The application's tab bar controller; the shared look comes from its base.
class MVTabBarController : public QBTabBarController {};
