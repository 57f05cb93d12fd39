#pragma once

// Puts the follow screens and the remark name editor into the screen registry by class name:
//   "MVUserFavorTeackerController"   {"userId", "customTitle"}
//   "MVOtherFollowerController"      {"userId", "followerCount"}
//   "MVTeacherMyFollowersController" {}
//   "MVSetAliasViewController"       {"user": the person in the service's keys} (no delegate)
// Called once at start-up and by tests.
void registerFollowScreens();
