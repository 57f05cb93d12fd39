/*
 * Teaches the screen registry to build the program screens from a class name and JSON arguments.
 * Each registration stores a factory that runs only when a screen is asked for, so registering
 * creates no screens. The two detail factories need a positive id and may return null; the two
 * list factories ignore their arguments. Registration has to come before the first request for
 * these names.
 */
#include "ProgramUI/MVProgramScreens.h"

#include "ProgramUI/MVDiscoveryProgramTabs.h"
#include "ProgramUI/MVProgramAlbumDetailController.h"
#include "ProgramUI/MVProgramDetailController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

using nlohmann::json;

void registerProgramScreens() {
    MVScreenRegistry::registerScreen(MVProgramDetailController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const int64_t programId = int64ValueForKey(arguments, "program_id");
                                         // Null tells the caller there is no screen to show, so a
                                         // result of makeScreen has to be checked before use, as
                                         // openVideo does.
                                         if (programId <= 0)
                                             return nullptr;
                                         // Only the id is known on this path, so the page starts
                                         // from it, whereas pushProgramPage hands over an existing
                                         // program object.
                                         auto screen = MVProgramDetailController::initWithProgramId(programId);
                                         // Set before the screen is returned, because the flag
                                         // matters at the push, which the caller performs.
                                         screen->setHidesBottomBarWhenPushed(true);
                                         return screen;
                                     });
    MVScreenRegistry::registerScreen(MVProgramAlbumDetailController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const int64_t albumId = int64ValueForKey(arguments, "album_id");
                                         // Same rule as for programs: an album id of 0 or below
                                         // gives no screen.
                                         if (albumId <= 0)
                                             return nullptr;
                                         auto screen = MVProgramAlbumDetailController::initWithProgramAlbumId(albumId);
                                         screen->setHidesBottomBarWhenPushed(true);
                                         return screen;
                                     });
    MVScreenRegistry::registerScreen(MVDiscoveryProgramListController::kClassName,
                                     [](const json&) -> std::shared_ptr<ui::ViewController> {
                                         // Each request makes a new screen, so two pushes never
                                         // share one view controller.
                                         auto screen = std::make_shared<MVDiscoveryProgramListController>();
                                         screen->setHidesBottomBarWhenPushed(true);
                                         return screen;
                                     });
    MVScreenRegistry::registerScreen(MVDiscoveryProgramAlbumListController::kClassName,
                                     [](const json&) -> std::shared_ptr<ui::ViewController> {
                                         auto screen = std::make_shared<MVDiscoveryProgramAlbumListController>();
                                         screen->setHidesBottomBarWhenPushed(true);
                                         return screen;
                                     });
}
