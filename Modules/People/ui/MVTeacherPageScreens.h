#pragma once

// Puts the teacher page into the screen registry by class name:
//   "MVTeacherDetailController" {"user": the person in the service's keys (an "id" above 0)}
// so that avatar rows, page jumps, links and pushes open it. Called once at start-up and by tests.
void registerTeacherPageScreens();
