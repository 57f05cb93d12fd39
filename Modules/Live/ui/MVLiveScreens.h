#pragma once

// Registers the live screens others open by class name: the anchor's income page after a broadcast.
void registerLiveScreens();
