#pragma once

#include "Program/MVProgramModel.h"

#include "ui/NavigationController.h"

#include <cstdint>
#include <memory>

// Where the program screens lead. Main run loop only.
namespace program_ui {

// The album page, bottom bar hidden, animated; nothing for an album without an id (there is no such page).
void pushAlbumPage(const std::shared_ptr<ui::NavigationController>& navigation, int64_t programAlbumId);
// The program page over that very object, animated.
void pushProgramPage(const std::shared_ptr<ui::NavigationController>& navigation,
                     const std::shared_ptr<MVProgramModel>& program);

} // namespace program_ui
