#pragma once

// Registers the chat screens and the messages tab that others open by class name, the chat manager's start-up
// and what its sessions show beyond the screens.
void registerChatScreens();

// The tab bar's chat badge follows the chat manager's unread total from now on (part of the chat manager's
// start-up). Main run loop only.
void installChatBadge();
