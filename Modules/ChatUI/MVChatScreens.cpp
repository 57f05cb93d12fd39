#include "ChatUI/MVChatScreens.h"

void registerChatScreens() {}
