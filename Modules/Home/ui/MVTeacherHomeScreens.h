#pragma once

// The teacher home tab and the banner web page, by class name.
void registerTeacherHomeScreens();
