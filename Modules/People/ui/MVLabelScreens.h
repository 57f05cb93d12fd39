#pragma once

// Registers the teacher's tag editor with the screen registry by its class name.
void registerLabelScreens();
