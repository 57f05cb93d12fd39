/*
 * Checks for the main loop when adding a note.
 */
#include "Sample/Notes.h"

#include "platform/MainLoopChecker.h"

namespace notes {

void addNote(int) {
    MV_CHECK_MAIN_LOOP();
}

} // namespace notes
