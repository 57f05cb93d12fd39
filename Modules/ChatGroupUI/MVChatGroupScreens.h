#pragma once

// Registers the group screens by class name ("MVChatGroupBriefController" with "dialog_id",
// "MVChatGroupSearchController") and the owned groups' start-up step. Main run loop only.
void registerChatGroupScreens();
