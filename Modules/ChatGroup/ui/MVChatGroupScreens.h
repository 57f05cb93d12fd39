#pragma once

// Registers the group screens by class name ("MVChatGroupBriefController" with "dialog_id",
// "MVChatGroupSearchController", the join requests, the teacher's groups, the member picker with "dialog_id"), the
// created groups of the people pages and the owned groups' start-up step. Main run loop only.
void registerChatGroupScreens();
