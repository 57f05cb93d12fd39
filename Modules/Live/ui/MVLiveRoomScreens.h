#pragma once

// The setting that lets a walk reach a teacher's room from her live list entry, and that entry's class.
inline constexpr char kWalkAnchorLiveSetting[] = "walk_anchor_live";
inline constexpr char kTeacherLiveListClassName[] = "MVTeacherMyLiveListViewController";

// Registers the live rooms others open by class name: the anchor's room for a live ("live": the live's server
// form) and the viewer's ("live": either form; "referId").
void registerLiveRoomScreens();
