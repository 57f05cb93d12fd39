#pragma once

// Installs what the people core shows through the screens: the pop-up of a badge from the badge queue, and the
// teacher's missing-information prompt with the editor its button opens. Installing again replaces them.
void installPeoplePresenters();
