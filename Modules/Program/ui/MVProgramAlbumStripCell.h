#pragma once

#include "Program/MVProgramModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"
#include "platform/NotificationCenter.h"
#include "ui/Label.h"

#include <memory>

// The album row of the program page: cover, title and program count. A play reported for its album raises the
// album's count (it shows none). Main run loop only.
class MVProgramAlbumStripCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVProgramAlbumStripCell";

    static std::shared_ptr<MVProgramAlbumStripCell> cell();
    MVProgramAlbumStripCell();
    void awakeFromNib() override;

    // 80 points.
    static double cellHeight();
    void setCellWithProgramAlbum(const std::shared_ptr<MVProgramAlbumModel>& programAlbum);
    void layoutSubviews() override;

    const std::shared_ptr<MVProgramAlbumModel>& programAlbum() const { return programAlbum_; }
    const std::shared_ptr<MVImageView>& photoImageView() const { return photoImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& programCountLabel() const { return programCountLabel_; }

private:
    void buildUI();

    bool built_ = false;
    std::shared_ptr<MVProgramAlbumModel> programAlbum_;
    std::shared_ptr<MVImageView> photoImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> programCountLabel_;
    platform::NotificationToken playToken_;
};
