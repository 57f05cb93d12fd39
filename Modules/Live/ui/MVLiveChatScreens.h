#pragma once

// Installs the live chat's row measuring in the chat core at start-up: a room's first lines are measured by
// the row class they are drawn with.
void registerLiveChatScreens();
