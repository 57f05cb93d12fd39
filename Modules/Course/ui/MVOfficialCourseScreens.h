#pragma once

// Registers the official course page and its two choosers with the screen registry.
void registerOfficialCourseScreens();
