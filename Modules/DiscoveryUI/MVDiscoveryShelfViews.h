#pragma once

#include "DiscoveryUI/MVDiscoveryShelfListModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/Control.h"
#include "ui/IndexPath.h"
#include "ui/Label.h"

#include <functional>
#include <memory>
#include <vector>

// One album tile: the cover with the name, the number of programs and the plays on a dark band at its foot.
class MVDiscoveryAlbumTile : public ui::Control {
public:
    static constexpr double kCornerRadius = 4;
    static constexpr double kSpacing = 15;

    // On a phone (screen width − 3 × 15) / 2 wide, on a pad (screen width − 4 × 15) / 3; 114/165 as high as wide.
    static ui::Size tileSize();

    MVDiscoveryAlbumTile();
    void setTileWithItem(const std::shared_ptr<MVDiscoveryShelfItem>& item);
    void layoutSubviews() override;

    const std::shared_ptr<MVDiscoveryShelfItem>& item() const { return item_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return cover_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<ui::Label>& programCountLabel() const { return programCount_; }
    const std::shared_ptr<ui::Label>& playCountLabel() const { return playCount_; }

private:
    std::shared_ptr<MVDiscoveryShelfItem> item_;
    std::shared_ptr<MVImageView> cover_;
    std::shared_ptr<ui::View> band_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> programCount_;
    std::shared_ptr<ui::Label> playCount_;
};

// The album shelf: one row of tiles (2 on a phone, 3 on a pad) over the album list's own items, which every load
// refills, so each binding shows what the list holds now. A tapped tile runs the clicked block, then opens the
// album's page on the visible screen's navigation controller. Main run loop only.
class MVDiscoveryAlbumShelfCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVDiscoveryAlbumShelfCell";
    static constexpr const char* kAlbumScreen = "MVProgramAlbumDetailController";

    static size_t maxTiles();
    static std::shared_ptr<MVDiscoveryAlbumShelfCell>
    initWithListModel(std::shared_ptr<MVDiscoveryShelfListModel> list);
    MVDiscoveryAlbumShelfCell();

    // Binds the shelf to its table row and redraws its tiles from the list.
    void setAlbumShelfWithIndexPath(ui::IndexPath indexPath);
    void setCellClicked(std::function<void()> block) { cellClicked_ = std::move(block); }
    ui::IndexPath indexPath() const { return indexPath_; }
    const std::vector<std::shared_ptr<MVDiscoveryAlbumTile>>& tiles() const { return tiles_; }

    void layoutSubviews() override;

private:
    void onTile(const MVDiscoveryAlbumTile& tile);

    std::shared_ptr<MVDiscoveryShelfListModel> list_;
    std::vector<std::shared_ptr<MVDiscoveryAlbumTile>> tiles_;
    std::function<void()> cellClicked_;
    ui::IndexPath indexPath_;
};

// One program in the discovery page's program section: its picture, title, album line, age and plays.
class MVDiscoveryProgramRow : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVDiscoveryProgramRow";

    static std::shared_ptr<MVDiscoveryProgramRow> cell();
    // 88 points.
    static double cellHeight();

    MVDiscoveryProgramRow();
    void setRowWithItem(const std::shared_ptr<MVDiscoveryShelfItem>& item);
    void layoutSubviews() override;

    const std::shared_ptr<MVDiscoveryShelfItem>& item() const { return item_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<ui::Label>& albumLabel() const { return album_; }
    const std::shared_ptr<ui::Label>& detailLabel() const { return detail_; }

private:
    std::shared_ptr<MVDiscoveryShelfItem> item_;
    std::shared_ptr<MVImageView> photo_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> album_;
    std::shared_ptr<ui::Label> detail_;
};
