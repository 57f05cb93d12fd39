#pragma once

#include "CourseUI/MVCourseStripLayout.h"

#include "Base/Models/MVImageModel.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MVCoursePhotoCell;

class MVCoursePhotoCellDelegate {
public:
    virtual ~MVCoursePhotoCellDelegate() = default;
    virtual void photoClickedAtCell(MVCoursePhotoCell& cell, long index) = 0;
};

// The teacher-made course page derives from this: a photo strip made while that page is in view keeps the
// caption column of the page's other rows.
class MVTeacherCoursePageMark {
public:
    virtual ~MVTeacherCoursePageMark() = default;
};

// The course photos as a strip of thumbnails after the caption, with their count at the right end: at most
// three, or as many as the room holds once the host shows them all. Thumbnail views are kept for reuse.
class MVCoursePhotoCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCoursePhotoCell";
    static constexpr size_t kFoldedPhotos = 3;
    // Room kept at the right end: the margin, the arrow and the gap before the count.
    static constexpr double kRightRoom = MVCourseStripLayout::kRightRoom;
    static constexpr double kItemTop = MVCourseStripLayout::kItemTop;

    static std::shared_ptr<MVCoursePhotoCell> cell();
    // 75, 100 on a pad.
    static double cellHeight();
    // 55 and 70, 80 and 95 on a pad.
    static double itemSide();
    static double itemStep();
    // How many photos show: as many as there are, at most three, or with showAll as many as whole steps fit in
    // the room; none below one.
    static size_t shownCount(size_t photoCount, double room, double step, bool showAll);

    MVCoursePhotoCell();
    void awakeFromNib() override;

    void setCellWithPhotos(const std::vector<std::shared_ptr<MVImageModel>>& photos, int64_t photoCount,
                           const std::shared_ptr<MVCoursePhotoCellDelegate>& delegate);
    bool showAllPhotos() const { return showAllPhotos_; }
    void setShowAllPhotos(bool showAll);

    void layoutSubviews() override;

    std::shared_ptr<MVCoursePhotoCellDelegate> delegate() const { return delegate_.lock(); }
    const std::vector<std::shared_ptr<MVImageModel>>& photos() const { return photos_; }
    const std::shared_ptr<ui::Label>& sTitleLabel() const { return sTitleLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }
    const ui::LayoutConstraintRef& sTitleLabelWidthCt() const { return sTitleLabelWidthCt_; }
    const std::vector<std::shared_ptr<MVImageView>>& photoImageViews() const { return photoStrip_.shown; }
    const std::vector<std::shared_ptr<MVImageView>>& photoImageViewsCache() const { return photoStrip_.cache; }

private:
    void layoutPhotos();
    std::shared_ptr<MVImageView> makePhotoImageView();
    void photoTapped(ui::GestureRecognizer& recognizer);

    std::shared_ptr<ui::Label> sTitleLabel_;
    std::shared_ptr<ui::Label> numLabel_;
    ui::LayoutConstraintRef sTitleLabelWidthCt_;
    std::vector<std::shared_ptr<MVImageModel>> photos_;
    std::weak_ptr<MVCoursePhotoCellDelegate> delegate_;
    MVCourseStripLayout::Strip<MVImageView> photoStrip_;
    bool showAllPhotos_ = false;
    bool inPhotoLayout_ = false;
};
