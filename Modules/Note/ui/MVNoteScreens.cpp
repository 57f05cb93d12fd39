/*
 * Hands the screen registry one factory per note screen, keyed by the controller's own class name.
 * A factory runs when its screen is asked for, so each opening gets a fresh controller, and
 * registration has to come before the first lookup by name. The factories set the bottom bar to
 * hide before returning, since that flag must be in place when the screen is pushed.
 */
#include "NoteUI/MVNoteScreens.h"

#include "NoteUI/MVCreateOrEditNoteController.h"
#include "NoteUI/MVNoteDetailController.h"
#include "NoteUI/MVStudentNoteController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

using nlohmann::json;

void registerNoteScreens() {
    MVScreenRegistry::registerScreen(MVStudentNoteController::kClassName,
                                     [](const json&) -> std::shared_ptr<ui::ViewController> {
                                         auto screen = std::make_shared<MVStudentNoteController>();
                                         screen->setHidesBottomBarWhenPushed(true);
                                         return screen;
                                     });
    MVScreenRegistry::registerScreen(MVNoteDetailController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         // Only the note page needs an argument. An id of 42 gives
                                         // the page of note 42, while 0 or a negative id gives a
                                         // null screen instead of a page that has nothing to load.
                                         const int64_t noteId = int64ValueForKey(arguments, "note_id");
                                         if (noteId <= 0)
                                             return nullptr;
                                         auto screen = MVNoteDetailController::initWithNoteId(noteId);
                                         screen->setHidesBottomBarWhenPushed(true);
                                         return screen;
                                     });
    MVScreenRegistry::registerScreen(MVCreateOrEditNoteController::kClassName,
                                     [](const json&) -> std::shared_ptr<ui::ViewController> {
                                         auto screen = MVCreateOrEditNoteController::initWithNote(nullptr);
                                         screen->setHidesBottomBarWhenPushed(true);
                                         return screen;
                                     });
}
