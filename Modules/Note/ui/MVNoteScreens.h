#pragma once

// Registers the note screens others open by class name: the student's notes (from the "me" tab), a note's page
// ("note_id": from note cards, links and comment notices) and the editor of a new note.
void registerNoteScreens();
