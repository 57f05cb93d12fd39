#pragma once

// Registers the rating screens that others open by class name (the student's rating screen, opened by the call's
// settlement and by the tutoring records) and serves the teacher pages' ratings.
void registerReviewScreens();
