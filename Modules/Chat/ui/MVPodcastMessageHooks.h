#pragma once

// Hands the chat sync's new-podcast notices to the followed teachers' entry and shows that entry as the messages
// tab's "关注的播客" row. Main run loop only.
void installPodcastMessageHooks();
