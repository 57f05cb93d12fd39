#pragma once

// Registers the course screens others open by class name: the screens that show all of a teacher's courses,
// another student's purchases, a course's buyers and its photos.
void registerCourseScreens();
