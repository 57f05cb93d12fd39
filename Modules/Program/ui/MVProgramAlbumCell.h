#pragma once

#include "Program/MVProgramModel.h"

#include "Interface/ImageView/MVImageView.h"
#include "platform/NotificationCenter.h"
#include "ui/CollectionViewCell.h"
#include "ui/Geometry.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

// The album tile of the album grids and shelves: cover, a dark strip with the program count and the plays, and
// the title under it. A play reported for its album raises the count it shows. Public so that other pages (the
// discovery page) can show albums. Main run loop only.
class MVProgramAlbumCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "MVProgramAlbumCell";
    static constexpr double kTitleHeight = 22;
    static constexpr double kBannerHeight = 20;

    static std::shared_ptr<MVProgramAlbumCell> cell();
    MVProgramAlbumCell();

    // 15 points.
    static double cellSpacing();
    // (screen width − 3 × 15) ÷ 2 wide on a phone, (screen width − 4 × 15) ÷ 3 on a pad; height = width × 114 ÷ 165.
    static ui::Size cellSize();

    // A nil album leaves the tile as it was.
    void setCellWithProgramAlbum(const std::shared_ptr<MVProgramAlbumModel>& programAlbum);
    void layoutSubviews() override;

    const std::shared_ptr<MVProgramAlbumModel>& programAlbum() const { return programAlbum_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::Label>& programCountLabel() const { return programCountLabel_; }
    const std::shared_ptr<ui::Label>& playCountLabel() const { return playCountLabel_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::ImageView>& transparentBanner() const { return transparentBanner_; }

private:
    void build();

    std::shared_ptr<MVProgramAlbumModel> programAlbum_;
    std::shared_ptr<MVImageView> coverImageView_;
    std::shared_ptr<ui::Label> programCountLabel_;
    std::shared_ptr<ui::ImageView> playImageView_;
    std::shared_ptr<ui::Label> playCountLabel_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ImageView> transparentBanner_;
    platform::NotificationToken playToken_;
};
