/*
 * Draws a note as a list row of fixed height. The constructor makes the labels and icons once, and
 * setCellWithNote later changes just their texts and visibility and asks for a new layout.
 * layoutSubviews then measures the labels that have to fit their text and places the rest around
 * them, so texts must be set before the frames mean anything.
 */
#include "NoteUI/MVNoteCell.h"

#include "NoteUI/MVNoteStyle.h"

#include "Base/MVUtils.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Localized.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>

namespace {

std::shared_ptr<ui::Label> noteRowLabel(double size, ui::Color color, bool bold, long lines) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(bold ? ui::Font::boldSystemFontOfSize(size) : ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    return label;
}

} // namespace

std::shared_ptr<MVNoteCell> MVNoteCell::cell() {
    return std::make_shared<MVNoteCell>();
}

MVNoteCell::MVNoteCell() {
    setSeparatorsHidden(true);
    const double width = ui::Screen::main().size().width;
    setFrame({0, 0, width, cellHeight()});
    contentView()->setFrame(bounds());
    draftFlagLabel_ = noteRowLabel(16, MVNoteStyle::kDraftFlag, true, 1);
    titleLabel_ = noteRowLabel(16, MVNoteStyle::kTitle, true, 1);
    contentLabel_ = noteRowLabel(14, MVNoteStyle::kText, false, 2);
    timeLabel_ = noteRowLabel(12, MVNoteStyle::kFacts, false, 1);
    numLabel_ = noteRowLabel(12, MVNoteStyle::kFacts, false, 1);
    reviewCountLabel_ = noteRowLabel(12, MVNoteStyle::kFacts, false, 1);
    watchFlagImageView_ = ui::View::create<ui::ImageView>();
    watchFlagImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_note_watch"));
    reviewFlagImageView_ = ui::View::create<ui::ImageView>();
    reviewFlagImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_note_review"));
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             draftFlagLabel_, titleLabel_, contentLabel_, timeLabel_, watchFlagImageView_, numLabel_,
             reviewFlagImageView_, reviewCountLabel_})
        contentView()->addSubview(view);
}

double MVNoteCell::cellHeight() {
    return ui::Screen::main().isPad() ? 135 : 115;
}

void MVNoteCell::setCellWithNote(const std::shared_ptr<MVNoteModel>& note) {
    titleLabel_->setText(note ? note->title : std::string());
    contentLabel_->setText(note ? note->content : std::string());
    timeLabel_->setText(note ? MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(note->updateTime))
                             : std::string());
    // A missing note is treated like a draft: the flag shows, the counts and their icons are
    // hidden, and the other labels are empty.
    const bool draft = !note || note->isDraft();
    draftFlagLabel_->setText(draft ? platform::localized("[草稿] ") : std::string());
    draftFlagLabel_->setHidden(!draft);
    numLabel_->setText(draft ? std::string() : MVUtils::readableNumberWithNumber(note->watchCount));
    reviewCountLabel_->setText(draft ? std::string() : MVUtils::readableNumberWithNumber(note->reviewCount));
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             numLabel_, reviewCountLabel_, watchFlagImageView_, reviewFlagImageView_})
        view->setHidden(draft);
    // The title's left edge and both count positions depend on the texts just set, so a reused row
    // would keep the previous note's frames without this.
    setNeedsLayout();
}

void MVNoteCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const double width = bounds().width();
    const double height = bounds().height();
    const double inner = std::max(0.0, width - 2 * kMargin);
    double left = kMargin;
    if (!draftFlagLabel_->isHidden()) {
        draftFlagLabel_->sizeToFit();
        // Capping the flag at the inner width lets the title shrink to zero. At width 375 a 50
        // point flag puts the title at 65 with 295 points left.
        const double flagWidth = std::min(draftFlagLabel_->frame().width(), inner);
        draftFlagLabel_->setFrame({left, 15, flagWidth, 22});
        left += flagWidth;
    }
    titleLabel_->setFrame({left, 15, std::max(0.0, width - kMargin - left), 22});
    // 42 points above and 36 below are kept for the title and facts lines: a 115 point row leaves
    // 37 for the text, a 135 point row 57.
    contentLabel_->setFrame({kMargin, 42, inner, std::max(0.0, height - 42 - 36)});
    const double factsTop = height - 30;
    timeLabel_->setFrame({kMargin, factsTop, inner / 2, 18});
    reviewCountLabel_->sizeToFit();
    // The counts are placed from the right edge inwards, each icon 4 points left of its number and
    // 12 points between the pairs. At width 375 with numbers 20 and 30 wide, the comment count
    // starts at 340 and its icon at 322, the view count at 280 and its icon at 262.
    double right = width - kMargin;
    const double reviewWidth = reviewCountLabel_->frame().width();
    reviewCountLabel_->setFrame({right - reviewWidth, factsTop, reviewWidth, 18});
    right -= reviewWidth + 4;
    reviewFlagImageView_->setFrame({right - 14, factsTop + 2, 14, 14});
    right -= 14 + 12;
    numLabel_->sizeToFit();
    const double numWidth = numLabel_->frame().width();
    numLabel_->setFrame({right - numWidth, factsTop, numWidth, 18});
    right -= numWidth + 4;
    watchFlagImageView_->setFrame({right - 14, factsTop + 2, 14, 14});
}
