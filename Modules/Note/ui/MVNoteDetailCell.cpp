/*
 * Shows a whole note as one table row that works out its own height. setCellWithNote stores the
 * note, fills the views, then has layoutForWidth place them from top to bottom and keeps the
 * result as the cell's height. layoutSubviews repeats that placement for the real width. The tap
 * on the avatar and the copy menu are attached in cell(), so an instance made directly with the
 * constructor has neither.
 */
#include "NoteUI/MVNoteDetailCell.h"

#include "NoteUI/MVNoteStyle.h"

#include "Base/MVUtils.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Pasteboard.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<ui::Label> noteDetailLabel(double size, ui::Color color, bool bold, long lines) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(bold ? ui::Font::boldSystemFontOfSize(size) : ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    return label;
}

// Empty text takes no height at all. Otherwise the label is measured with a height limit far
// beyond normal text and rounded up, so 40.2 becomes 41 and the last line is not cut.
double fittedHeight(const ui::Label& label, double width) {
    if (label.text().empty())
        return 0;
    return std::ceil(label.sizeThatFits({width, 100000}).height);
}

} // namespace

std::shared_ptr<MVNoteDetailCell> MVNoteDetailCell::cell() {
    auto cell = std::make_shared<MVNoteDetailCell>();
    // The handlers end up inside the cell's own subviews, so a strong pointer there would keep the
    // cell alive forever. A weak one can be taken here but not in the constructor, where no shared
    // owner exists yet.
    std::weak_ptr<MVNoteDetailCell> weak = cell;
    cell->avatarImageView_->setUserInteractionEnabled(true);
    cell->avatarImageView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->onAvatar();
        }));
    cell->contentLabel_->setMenuTexts({platform::localized("复制")}, [weak](unsigned long index) {
        if (auto self = weak.lock(); self && index == 0)
            self->copyContent();
    });
    return cell;
}

MVNoteDetailCell::MVNoteDetailCell() {
    setSeparatorsHidden(true);
    setEnableHighlighted(false);
    const double width = ui::Screen::main().size().width;
    setFrame({0, 0, width, 200});
    contentView()->setFrame(bounds());

    titleLabel_ = noteDetailLabel(18, MVNoteStyle::kTitle, true, 0);
    avatarImageView_ = ui::View::create<MVAvatarImageView>(ui::Rect{kMargin, 0, kAvatarSide, kAvatarSide});
    nameLabel_ = noteDetailLabel(14, MVNoteStyle::kTitle, false, 1);
    timeLabel_ = noteDetailLabel(12, MVNoteStyle::kFacts, false, 1);
    watchFlagImageView_ = ui::View::create<ui::ImageView>();
    watchFlagImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_note_watch"));
    numLabel_ = noteDetailLabel(12, MVNoteStyle::kFacts, false, 1);
    contentLabel_ = ui::View::create<MVLabel>();
    contentLabel_->setFont(ui::Font::systemFontOfSize(15));
    contentLabel_->setTextColor(MVNoteStyle::kText);
    contentLabel_->setNumberOfLines(0);
    imageContainer_ = ui::View::create<MVPhotoDisplayView>();
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             titleLabel_, nameLabel_, timeLabel_, watchFlagImageView_, numLabel_, contentLabel_, imageContainer_})
        contentView()->addSubview(view);
    // The avatar's overlays live in its superview, so it joins one before anything is set on it.
    contentView()->addSubview(avatarImageView_);
}

void MVNoteDetailCell::setCellWithNote(const std::shared_ptr<MVNoteModel>& note) {
    note_ = note;
    // The conditional yields a temporary pointer, and binding it to a const reference keeps it
    // alive until the method ends. It is null for a missing note as well as for a note without an
    // author.
    const auto& user = note ? note->user : nullptr;
    titleLabel_->setText(note ? note->title : std::string());
    avatarImageView_->setAvatarUrl(user ? user->avatarThumbUrl : std::nullopt);
    nameLabel_->setText(user ? user->nickname() : std::string());
    timeLabel_->setText(note ? MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(note->updateTime))
                             : std::string());
    numLabel_->setText(std::to_string(note ? note->watchCount : 0));
    contentLabel_->setText(note ? note->content : std::string());
    imageContainer_->setViewWithMvImages(note ? note->mvImages : MVImageModel::Models{});
    // Measuring comes last because layoutForWidth reads the label texts and the picture count of
    // note_. All of them must already belong to the new note.
    const double height = layoutForWidth(ui::Screen::main().size().width);
    setCellHeight(height);
    // The origin is kept, so a row the table has already positioned changes its size but not its
    // place.
    setFrame({frame().origin.x, frame().origin.y, ui::Screen::main().size().width, height});
    contentView()->setFrame(bounds());
}

// At width 375, a 22 point title, 60 points of text and no pictures give an avatar at 49, text
// from 97 to 157 and a height of 172. Pictures 110 points high add their gap as well, making 292.
// An empty title still leaves its 12 point gap.
double MVNoteDetailCell::layoutForWidth(double width) {
    const double inner = std::max(0.0, width - 2 * kMargin);
    double y = kMargin;
    const double titleHeight = fittedHeight(*titleLabel_, inner);
    titleLabel_->setFrame({kMargin, y, inner, titleHeight});
    y += titleHeight + 12;

    avatarImageView_->setFrame({kMargin, y, kAvatarSide, kAvatarSide});
    const double factsLeft = kMargin + kAvatarSide + 10;
    numLabel_->sizeToFit();
    const double numWidth = numLabel_->frame().width();
    numLabel_->setFrame({width - kMargin - numWidth, y, numWidth, 18});
    watchFlagImageView_->setFrame({width - kMargin - numWidth - 18, y + 2, 14, 14});
    // The name stops 6 points before the eye-catching icon on its right. With a 30 point number at
    // width 375 it runs from 61 to 306, the icon starts at 312 and the number at 330.
    nameLabel_->setFrame({factsLeft, y, std::max(0.0, width - kMargin - numWidth - 24 - factsLeft), 18});
    timeLabel_->setFrame({factsLeft, y + 20, std::max(0.0, width - kMargin - factsLeft), 16});
    y += kAvatarSide + 12;

    const double contentHeight = fittedHeight(*contentLabel_, inner);
    contentLabel_->setFrame({kMargin, y, inner, contentHeight});
    y += contentHeight;

    const long count = note_ ? static_cast<long>(note_->mvImages.size()) : 0;
    // Without pictures both the gap and the container's height are zero, so the row ends right
    // after the text plus the margin.
    imageContainerTop_ = count > 0 ? kImageGap : 0;
    imageContainerHeight_ = count > 0 ? MVPhotoDisplayView::viewHeightWithImageCount(count) : 0;
    imageContainer_->setHidden(count == 0);
    imageContainer_->setFrame({kMargin, y + imageContainerTop_, inner, imageContainerHeight_});
    y += imageContainerTop_ + imageContainerHeight_;
    return std::ceil(y + kMargin);
}

void MVNoteDetailCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    // The returned height is dropped here: the frames follow the actual width, while the stored
    // cell height stays as setCellWithNote measured it.
    layoutForWidth(bounds().width());
}

// Does nothing when the note has no author. The navigation controller may be null if no screen is
// in front or it has none, and is passed on like that.
void MVNoteDetailCell::onAvatar() {
    if (!note_ || !note_->user)
        return;
    auto front = QBViewControllerUtils::currentViewController();
    auto navigation = front ? front->navigationController() : nullptr;
    MVPageJumpHelper::pushDetailWithUser(note_->user, navigation);
}

void MVNoteDetailCell::copyContent() const {
    ui::Pasteboard::general().setString(note_ ? note_->content : std::string());
}
