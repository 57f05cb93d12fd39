#pragma once

// Free helpers for notes; the note list is kept on the screen. Stateless; main thread only.

namespace notes {

void addNote(int id);
int noteCount();

} // namespace notes
