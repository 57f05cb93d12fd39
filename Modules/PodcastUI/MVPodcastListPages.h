#pragma once

#include "Podcast/MVPodcastModel.h"

#include "ui/NavigationController.h"

#include <initializer_list>
#include <memory>
#include <string>

// What the podcast lists share: their texts, opening a podcast's page and its author's page.
namespace podcast_pages {

inline constexpr const char* kDetailClassName = "MVPodcastDetailController";

// The interface text of the key with each "%@" filled in order; values never count as places themselves.
std::string format(const std::string& key, std::initializer_list<std::string> values);
// The podcast's page, bottom bar hidden; false when nothing was pushed.
bool pushDetail(const std::shared_ptr<ui::NavigationController>& navigation, const MVPodcastModel& podcast);
// The author's page; nothing without an author (one the page's "users" did not name).
bool pushUser(const std::shared_ptr<ui::NavigationController>& navigation, const std::shared_ptr<MVUserModel>& user);

} // namespace podcast_pages
