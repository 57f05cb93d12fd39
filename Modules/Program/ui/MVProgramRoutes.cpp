/*
 * Builds the album or program page and pushes it on the navigation controller it is given, doing
 * nothing when that controller or the target is missing.
 */
#include "ProgramUI/MVProgramRoutes.h"

#include "ProgramUI/MVProgramAlbumDetailController.h"
#include "ProgramUI/MVProgramDetailController.h"

#include "platform/MainLoopChecker.h"

namespace program_ui {

void pushAlbumPage(const std::shared_ptr<ui::NavigationController>& navigation, int64_t programAlbumId) {
    MV_CHECK_MAIN_LOOP();
    // An id of 0 or below is refused before any page is built.
    if (!navigation || programAlbumId <= 0)
        return;
    auto page = MVProgramAlbumDetailController::initWithProgramAlbumId(programAlbumId);
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

void pushProgramPage(const std::shared_ptr<ui::NavigationController>& navigation,
                     const std::shared_ptr<MVProgramModel>& program) {
    MV_CHECK_MAIN_LOOP();
    // The list screen passes null for a row it can't resolve, and the tap ends here.
    if (!navigation || !program)
        return;
    navigation->pushViewController(MVProgramDetailController::initWithProgram(program), true);
}

} // namespace program_ui
