#pragma once

#include "Podcast/MVPodcastModel.h"

#include "platform/NotificationCenter.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"

#include <initializer_list>
#include <memory>
#include <string>

// What the podcast lists share: their texts, opening a podcast's page and its author's page.
namespace podcast_pages {

// The interface text of the key with each "%@" filled in order; values never count as places themselves.
std::string format(const std::string& key, std::initializer_list<std::string> values);
// The podcast's page over the row's own model, bottom bar hidden; false when nothing was pushed.
bool pushDetail(const std::shared_ptr<ui::NavigationController>& navigation,
                const std::shared_ptr<MVPodcastModel>& podcast);
// The author's page; nothing without an author (one the page's "users" did not name).
bool pushUser(const std::shared_ptr<ui::NavigationController>& navigation, const std::shared_ptr<MVUserModel>& user);
// Redraws the table whenever the teacher's store changed: an edit made from a page opened on one of its rows went
// into the row's own podcast, and shows once the row is drawn again. Observes until the token goes.
platform::NotificationToken redrawOnPodcastEdits(const std::shared_ptr<ui::TableView>& table);

} // namespace podcast_pages
