#pragma once

#include "Live/MVLiveModel.h"

#include "Interface/ImageView/MVImageView.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

#include <memory>

// The small live tile of grids and strips: cover, state tag (hidden in the playback grids), title and count line.
// Every fill sets every part again; a nil live leaves the tile as it was.
class MVLiveCollectionViewCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVLiveCollectionViewCell";
    static constexpr double kCoverCorner = 4;
    static constexpr double kNameHeight = 22;
    static constexpr double kNumHeight = 18;

    static std::shared_ptr<MVLiveCollectionViewCell> cell();
    // 15 points.
    static double cellSpacing();
    // (screen width − 3 × 15) ÷ 2 wide on a phone, (screen width − 4 × 15) ÷ 3 on a pad; height = width × 114 ÷ 165.
    static ui::Size cellSize();

    MVLiveCollectionViewCell();

    void setCellWithLive(const std::shared_ptr<MVLiveModel>& live, bool isPlayBackList);
    void setCellWithLive(const std::shared_ptr<MVLiveModel>& live) { setCellWithLive(live, false); }

    void layoutSubviews() override;

    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::View>& coverMaskView() const { return coverMaskView_; }
    const std::shared_ptr<ui::ImageView>& stateImageView() const { return stateImageView_; }
    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }

private:
    std::shared_ptr<MVImageView> coverImageView_;
    std::shared_ptr<ui::View> coverMaskView_;
    std::shared_ptr<ui::ImageView> stateImageView_;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> numLabel_;
};
