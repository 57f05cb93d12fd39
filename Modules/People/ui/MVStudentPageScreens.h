#pragma once

// Registers the album, badge, student-list and price screens with the screen registry by class name.
void registerStudentPageScreens();
