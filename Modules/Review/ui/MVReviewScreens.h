#pragma once

// Registers the rating screens that others open by class name (the student's rating screen, opened by the call's
// settlement and by the tutoring records; the teacher's evaluation and comment screens, opened by the settlement;
// the pending evaluations, opened by the teacher home), serves the teacher pages' ratings and the home teacher
// lists' evaluation offer.
void registerReviewScreens();
