#pragma once

// Connects the chat groups' manager to the chat core and the chat screens: the core's group hooks, the messages
// tab's group rows and join-request row, and the group chat screen's membership check. Part of the chat groups'
// start-up, which comes before the chat manager's. Main run loop only.
void installChatGroupHooks();
