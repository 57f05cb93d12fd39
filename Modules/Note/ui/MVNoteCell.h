#pragma once

#include "Note/MVNoteModel.h"

#include "Interface/Cell/QBTableViewCell.h"

#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

// A note in a list: "[草稿] " before a draft's title, the text's first lines, the time, and for a published note
// its views and comments in the short count form.
class MVNoteCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVNoteCell";
    static constexpr double kMargin = 15;

    static std::shared_ptr<MVNoteCell> cell();
    MVNoteCell();

    // 115 points, 135 on a pad.
    static double cellHeight();
    void setCellWithNote(const std::shared_ptr<MVNoteModel>& note);
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& draftFlagLabel() const { return draftFlagLabel_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }
    const std::shared_ptr<ui::ImageView>& watchFlagImageView() const { return watchFlagImageView_; }
    const std::shared_ptr<ui::ImageView>& reviewFlagImageView() const { return reviewFlagImageView_; }
    const std::shared_ptr<ui::Label>& reviewCountLabel() const { return reviewCountLabel_; }

private:
    std::shared_ptr<ui::Label> draftFlagLabel_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> numLabel_;
    std::shared_ptr<ui::ImageView> watchFlagImageView_;
    std::shared_ptr<ui::ImageView> reviewFlagImageView_;
    std::shared_ptr<ui::Label> reviewCountLabel_;
};
