#pragma once

#include "PodcastUI/MVPodcastCell.h"

#include "Podcast/MVPodcastListModel.h"

#include "PeopleUI/MVTeacherPageServices.h"

#include <cstdint>
#include <memory>

// The audio posts under a teacher page's "播客" tab: the teacher's posts, paged, each a post row without its
// author's picture (the page is the author's) that plays in place and opens the post's page by its id.
// Main run loop only.
class MVTeacherPagePodcastList : public MVTeacherPageList,
                                 public MVPodcastCellDelegate,
                                 public std::enable_shared_from_this<MVTeacherPagePodcastList> {
public:
    explicit MVTeacherPagePodcastList(int64_t teacherId);

    // Serves the teacher pages' posts from now on; the other tabs keep their makers.
    static void install();

    size_t count() const override;
    bool hasMore() const override;
    void load(bool firstPage, Done done) override;
    std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView& tableView, size_t index) override;
    double heightAt(size_t index) override;
    nlohmann::json argumentsAt(size_t index) const override;

    // The rows show no picture of the author, so a tap there does nothing; a play is counted for the page.
    void playClickedAtPodcastCell(MVPodcastCell& cell) override;

    const std::shared_ptr<MVMyPodcastListModel>& listModel() const { return listModel_; }

private:
    std::shared_ptr<MVPodcastModel> podcastAt(size_t index) const;

    std::shared_ptr<MVMyPodcastListModel> listModel_;
};
