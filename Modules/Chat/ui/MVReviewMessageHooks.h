#pragma once

// Connects the comment notice stores to the chat core (the sync's notices, the badge's count) and to the messages
// tab's comment row. Part of the start-up, right after the chat manager's. Main run loop only.
void installReviewMessageHooks();
