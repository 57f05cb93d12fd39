#pragma once

#include "Podcast/MVPodcastModel.h"

#include "Interface/Cell/QBTableViewCell.h"

#include <memory>

class MVPodcastCell;

// What a podcast row tells its host; the base does nothing.
class MVPodcastCellDelegate {
public:
    virtual ~MVPodcastCellDelegate() = default;
    virtual void avatarClickedAtPodcastCell(MVPodcastCell& /*cell*/, const std::shared_ptr<MVUserModel>& /*user*/) {}
    virtual void playClickedAtPodcastCell(MVPodcastCell& /*cell*/) {}
};

// One podcast in any list of podcasts. Main run loop only.
class MVPodcastCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVPodcastCell";

    static std::shared_ptr<MVPodcastCell> cell();
    MVPodcastCell();

    // 118 points, 140 on a pad.
    static double cellHeight();
    void setCellWithPodcast(const std::shared_ptr<MVPodcastModel>& podcast, bool showAvatar,
                            std::weak_ptr<MVPodcastCellDelegate> delegate);

    const std::shared_ptr<MVPodcastModel>& podcast() const { return podcast_; }

private:
    std::shared_ptr<MVPodcastModel> podcast_;
    std::weak_ptr<MVPodcastCellDelegate> delegate_;
};
