/*
 * Creates podcast rows and binds each to its podcast and to a delegate held weakly, so a row does
 * not keep its host alive.
 */
#include "PodcastUI/MVPodcastCell.h"

#include "ui/Screen.h"

std::shared_ptr<MVPodcastCell> MVPodcastCell::cell() {
    return std::make_shared<MVPodcastCell>();
}

MVPodcastCell::MVPodcastCell() = default;

double MVPodcastCell::cellHeight() {
    return ui::Screen::main().isPad() ? 140 : 118;
}

void MVPodcastCell::setCellWithPodcast(const std::shared_ptr<MVPodcastModel>& podcast, bool /*showAvatar*/,
                                       std::weak_ptr<MVPodcastCellDelegate> delegate) {
    podcast_ = podcast;
    delegate_ = std::move(delegate);
}
