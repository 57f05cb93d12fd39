#pragma once

#include "Program/MVProgramModel.h"

#include "Interface/ImageView/MVImageView.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>

// The album page's header: the album's wide picture under a veil, its name and its plays. A play reported for its
// album raises the count. Main run loop only.
class MVProgramAlbumDetailView : public ui::View {
public:
    static constexpr const char* kClassName = "MVProgramAlbumDetailView";
    static constexpr double kVeilAlpha = 0.2;

    static std::shared_ptr<MVProgramAlbumDetailView> programAlbumDetailView();
    MVProgramAlbumDetailView();
    explicit MVProgramAlbumDetailView(const ui::Rect& frame);
    // Screen width × 160 ÷ 375, rounded up to a whole point.
    static double viewHeight();

    void setViewWithProgramAlbum(const std::shared_ptr<MVProgramAlbumModel>& programAlbum);
    void layoutSubviews() override;

    const std::shared_ptr<MVProgramAlbumModel>& programAlbum() const { return programAlbum_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::ImageView>& playNumImageView() const { return playNumImageView_; }
    const std::shared_ptr<ui::Label>& playNumLabel() const { return playNumLabel_; }

private:
    void build();

    std::shared_ptr<MVProgramAlbumModel> programAlbum_;
    std::shared_ptr<MVImageView> coverImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ImageView> playNumImageView_;
    std::shared_ptr<ui::Label> playNumLabel_;
    platform::NotificationToken playToken_;
};
