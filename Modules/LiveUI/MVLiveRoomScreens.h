#pragma once

// Registers the live rooms others open by class name: the anchor's room for a live ("live": the live's server
// form).
void registerLiveRoomScreens();
