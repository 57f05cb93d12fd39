#pragma once

#include "support/LiveRoomScreens.h"

using LiveUITest = testing_support::LiveRoomScreenTest;
