/*
 * Gives the live group chat session the cell's own height function for measuring its rows.
 */
#include "LiveUI/MVLiveChatScreens.h"

#include "LiveUI/MVLiveChatCell.h"

#include "Chat/MVChatSessionLiveGroup.h"

void registerLiveChatScreens() {
    MVChatSessionLiveGroup::setRowHeightMeasure(
        [](const MVChatMessage& message) { return MVLiveChatCell::heightWithMessage(message); });
}
