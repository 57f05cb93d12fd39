#pragma once

// Registers the live screens others open by class name: the all-lives screen, a teacher's lives, the teacher's own
// lives, the playback grids, the playback screen and the edit form.
void registerLiveListScreens();
