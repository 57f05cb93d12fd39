#pragma once

// Registers the chat screens and the messages tab that others open by class name.
void registerChatScreens();
