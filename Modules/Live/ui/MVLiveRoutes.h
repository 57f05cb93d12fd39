#pragma once

#include "Live/MVLiveModel.h"

#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

// The live pages other parts build, opened through the screen registry by class name: the rooms get the live
// itself (its stored form under "live", its id under "liveId"), the detail page its id.
namespace live_ui {

inline constexpr char kAnchorLiveViewController[] = "MVAnchorLiveViewController";
inline constexpr char kSpectatorLiveViewController[] = "MVSpectatorLiveViewController";
inline constexpr char kLiveDetailViewController[] = "MVLiveDetailViewController";

nlohmann::json roomArguments(const MVLiveModel& live);
nlohmann::json detailArguments(int64_t liveId);

// Pushes the screen, without the bottom bar, onto the navigation controller; nothing without either.
void pushHidingBottomBar(const std::shared_ptr<ui::NavigationController>& navigation,
                         const std::shared_ptr<ui::ViewController>& screen);

// The room of a broadcasting live (the anchor's for its owner when asked) or else the detail page, made
// through the registry.
std::shared_ptr<ui::ViewController> roomOrDetailScreen(const MVLiveModel& live, bool anchorForOwner);

} // namespace live_ui
