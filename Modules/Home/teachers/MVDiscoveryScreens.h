#pragma once

// Registers the discovery screens that others open by class name:
// - "MVFilterTeacherController" {"label": {"label": id, "name": text, "group": text}} (either form of a tag);
// - "MVHomeFilterTeacherController" {"selectedLabels": {group: id, ...}} over the saved tag catalogue, with no
//   delegate (the home tabs make theirs directly, as its delegate);
// - "MVSearchTeacherController" {}, the combined teacher search the home tabs present;
// - "MVSearchTeacherSingleController" {"keyword": text, "type": 1 to 3}, one group of results.
void registerDiscoveryScreens();
