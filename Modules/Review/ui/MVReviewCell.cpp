/*
 * Draws one comment row and the header row above a thread of comments. setCellWithReview fills the
 * row from a model and stores the text and clip heights, which layoutSubviews later turns into
 * frames. cellHeightWithReview works out the same total from a model alone, so a height can be had
 * without building a row; its sums and those of layoutSubviews have to change together. Taps and
 * long presses come back through weak references, and deletion is passed to the delegate. The
 * header takes its count and its write callback from outside and hides whichever part has nothing
 * to show.
 */
#include "ReviewUI/MVReviewCell.h"

#include "ReviewUI/MVCommentStyle.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

#include <cmath>
#include <utility>

namespace {

// The head's measures fit together: the avatar spans 15 to 55, the name 15 to 35 and the time 37
// to 53, all above kHeadHeight (65), where the text or the clip starts.
constexpr double kReviewCellSide = 15;
constexpr double kReviewNameTop = 15;
constexpr double kReviewNameHeight = 20;
constexpr double kReviewTimeTop = 37;
constexpr double kReviewTimeHeight = 16;
constexpr double kReviewNameFontSize = 14;
constexpr double kReviewTimeFontSize = 12;
constexpr double kHeaderTitleFontSize = 15;
constexpr double kHeaderButtonWidth = 80;
constexpr double kHeaderButtonHeight = 28;

// A new label with a clear background, so the cell's own colour shows through. It has no frame
// yet; layoutSubviews of the owning cell gives it one.
std::shared_ptr<ui::Label> reviewLabel(double size, ui::Color color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

} // namespace

MVReviewCell::MVReviewCell() {
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    const auto& content = contentView();
    avatarImageView_ =
        ui::View::create<MVAvatarImageView>(ui::Rect{kReviewCellSide, kReviewNameTop, kAvatarSide, kAvatarSide});
    avatarImageView_->setUserInteractionEnabled(true);
    content->addSubview(avatarImageView_);
    nameLabel_ = reviewLabel(kReviewNameFontSize, MVCommentStyle::kName);
    content->addSubview(nameLabel_);
    timeLabel_ = reviewLabel(kReviewTimeFontSize, MVCommentStyle::kTime);
    content->addSubview(timeLabel_);
    contentLabel_ = reviewLabel(kContentFontSize, MVCommentStyle::kContent);
    // Zero lines means no limit, so the label can wrap to the full height measured in
    // contentLabelHeightWithText.
    contentLabel_->setNumberOfLines(0);
    content->addSubview(contentLabel_);
    bnVoice_ = ui::View::create<MVVoiceButton>(ui::Rect{0, 0, kVoiceWidth, kVoiceHeight});
    // Made in code: its look is set up as a layout would.
    bnVoice_->awakeFromNib();
    bnVoice_->setHidden(true);
    content->addSubview(bnVoice_);
}

// Both a duration of at least 1 and a URL are needed. The height sum and the filling of the row
// both ask here, so they agree on whether a clip takes up space.
bool MVReviewCell::hasVoice(const MVReviewModel& review) {
    MV_CHECK_MAIN_LOOP();
    return review.audioDuration >= 1 && !review.audioUrl.empty();
}

// A reply to "Ann" with the text "hi" gives "回复Ann：hi". A voice reply without text still gives the
// prefix, so its content is not empty and the label takes up height. Measuring and display both
// use this string.
std::string MVReviewCell::contentTextWithReview(const MVReviewModel& review) {
    MV_CHECK_MAIN_LOOP();
    std::string text;
    if (review.replyUser)
        text = platform::fillPlaceholders(platform::localized("回复%@："), {review.replyUser->nickname()});
    if (!review.text.empty())
        text += review.text;
    return text;
}

// The width comes from the main screen, not from a cell, because no cell need exist yet: a screen
// 375 wide leaves 375 - 60 - 15 = 300. layoutSubviews uses the content view's width, so the two
// match when the row is as wide as the screen. Rounding up keeps a fractional last line from being
// cut.
double MVReviewCell::contentLabelHeightWithText(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    const double width = ui::Screen::main().size().width - kContentLeft - kContentRight;
    return std::ceil(
        UILabelQBAdditions::calculateHeightWithText(text, ui::Font::systemFontOfSize(kContentFontSize), width));
}

// For text 18 high with a clip the sum is 65 + 18 + 30 + 10 + 10 = 133; for a clip alone it is 65
// + 30 + 10 = 105. kVoiceSpace is the gap between text and clip, so it counts only when both are
// there.
double MVReviewCell::cellHeightWithReview(const MVReviewModel& review) {
    MV_CHECK_MAIN_LOOP();
    const std::string content = contentTextWithReview(review);
    const bool voice = hasVoice(review);
    double height = kHeadHeight;
    if (!content.empty())
        height += contentLabelHeightWithText(content);
    if (voice)
        height += kVoiceHeight;
    if (voice && !content.empty())
        height += kVoiceSpace;
    return height + kBottomSpace;
}

void MVReviewCell::setCellWithReview(const std::shared_ptr<MVReviewModel>& review,
                                     const std::shared_ptr<MVReviewCellDelegate>& delegete) {
    MV_CHECK_MAIN_LOOP();
    review_ = review;
    delegete_ = delegete;
    // The recognizers are added at the first fill, when a shared_ptr already owns the cell and a
    // weak one can be taken; in the constructor there is none yet. The flag keeps a reused cell
    // from gaining a second set, which would answer one tap twice.
    if (!gesturesAdded_) {
        gesturesAdded_ = true;
        auto weak = weakFrom(this);
        avatarImageView_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
                if (auto cell = weak.lock())
                    cell->avatarClicked();
            }));
        addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& press) {
            if (auto cell = weak.lock())
                cell->onLongPressed(press);
        }));
    }
    // The conditional yields a temporary, and binding it to a const reference keeps it alive to
    // the end of the method. A null review and a review without a sender are then handled alike.
    const auto& sender = review ? review->sendUser : nullptr;
    avatarImageView_->setAvatarUrl(sender ? sender->avatarThumbUrl : std::nullopt);
    nameLabel_->setText(sender ? sender->nickname() : std::string());
    timeLabel_->setText(review ? MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(review->createdTime))
                               : std::string());

    const std::string content = review ? contentTextWithReview(*review) : std::string();
    contentLabel_->setText(content);
    contentLabel_->setHidden(content.empty());
    contentLabelHeight_ = content.empty() ? 0 : contentLabelHeightWithText(content);

    const bool voice = review && hasVoice(*review);
    // A row without a clip leaves the button's former clip in place and only hides it, so the
    // hidden flag has to be set on each fill.
    if (voice)
        bnVoice_->setWithDuration(review->audioDuration, review->audioUrl);
    bnVoice_->setHidden(!voice);
    bnVoiceHeight_ = voice ? kVoiceHeight : 0;
    // With text 18 high the clip starts at 65 + 18 + 10 = 93; without text it starts right at 65.
    bnVoiceTop_ = voice && !content.empty() ? kVoiceSpace : 0;
    // A null review still gets a head and a bottom margin, 65 + 10 = 75.
    setCellHeight(review ? cellHeightWithReview(*review) : kHeadHeight + kBottomSpace);
    setNeedsLayout();
}

void MVReviewCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    const double width = contentView()->bounds().size.width;
    // The clamp keeps the width from going negative while the content view is narrower than the
    // two margins, for example before it has been sized.
    const double textWidth = std::max(0.0, width - kContentLeft - kContentRight);
    nameLabel_->setFrame({kContentLeft, kReviewNameTop, textWidth, kReviewNameHeight});
    timeLabel_->setFrame({kContentLeft, kReviewTimeTop, textWidth, kReviewTimeHeight});
    contentLabel_->setFrame({kContentLeft, kHeadHeight, textWidth, contentLabelHeight_});
    bnVoice_->setFrame({kContentLeft, kHeadHeight + contentLabelHeight_ + bnVoiceTop_, kVoiceWidth, bnVoiceHeight_});
}

void MVReviewCell::avatarClicked() {
    MV_CHECK_MAIN_LOOP();
    // The page opens only for a known sender and from a screen inside a navigation controller;
    // otherwise the tap does nothing.
    if (!review_ || !review_->sendUser)
        return;
    auto current = QBViewControllerUtils::currentViewController();
    auto navigation = current ? current->navigationController() : nullptr;
    if (!navigation)
        return;
    if (auto page = MVUserPageRoute::userDetailControllerWithUser(review_->sendUser)) {
        page->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(page, true);
    }
}

bool MVReviewCell::isOwnReview(const MVReviewModel& review) {
    MV_CHECK_MAIN_LOOP();
    const auto account = QBAccountService::shared();
    // The mid has to be positive before it is compared, so an account with mid 0 does not match a
    // comment whose userId is 0.
    return account->mid() > 0 && account->isUserSignIn() && review.userId == account->mid();
}

void MVReviewCell::onLongPressed(const ui::GestureRecognizer& press) {
    MV_CHECK_MAIN_LOOP();
    if (press.state() != ui::GestureRecognizerState::Began || !review_ || !isOwnReview(*review_))
        return;
    // The menu acts on the first responder, so the cell takes that role before showing it;
    // canPerformAction then admits kDeleteAction alone.
    becomeFirstResponder();
    auto weak = weakFrom(this);
    auto& menu = ui::MenuController::shared();
    menu.setMenuItems(
        {{platform::localized("删除"), kDeleteAction, platform::weakCall(weak, &MVReviewCell::onDelete)}});
    // frame() is measured in the superview's coordinates, so the superview goes with it.
    menu.setTargetRect(frame(), superview());
    menu.setMenuVisible(true, true);
}

// The cell removes nothing itself. The delegate is held weakly, and if it has gone the choice has
// no effect.
void MVReviewCell::onDelete() {
    MV_CHECK_MAIN_LOOP();
    if (auto delegate = delegete_.lock())
        delegate->deleteAtReviewCell(*this);
}

// The button gets no action here, since a weak reference to the cell needs a shared owner first;
// cell() adds it. The closing setReviewCount(0) leaves the title hidden until a count arrives.
MVReviewHeaderTableViewCell::MVReviewHeaderTableViewCell() {
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    setCellHeight(cellHeight());
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setEnableHighlighted(false);
    titleLabel_ = reviewLabel(kHeaderTitleFontSize, MVCommentStyle::kHeaderTitle);
    contentView()->addSubview(titleLabel_);
    postReviewButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    postReviewButton_->setTitle(platform::localized("写评论"), ui::ControlStateNormal);
    postReviewButton_->setTitleColor(MVCommentStyle::kWriteButton, ui::ControlStateNormal);
    postReviewButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(kHeaderTitleFontSize));
    postReviewButton_->setHidden(true);
    contentView()->addSubview(postReviewButton_);
    setReviewCount(0);
}

// Use this to get a header whose button works: one made directly has no tap action attached.
std::shared_ptr<MVReviewHeaderTableViewCell> MVReviewHeaderTableViewCell::cell() {
    MV_CHECK_MAIN_LOOP();
    auto cell = ui::View::create<MVReviewHeaderTableViewCell>();
    auto weak = std::weak_ptr<MVReviewHeaderTableViewCell>(cell);
    cell->postReviewButton_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->postReviewTapped();
        },
        ui::ControlEventTouchUpInside);
    return cell;
}

void MVReviewHeaderTableViewCell::setReviewCount(int64_t count) {
    MV_CHECK_MAIN_LOOP();
    titleLabel_->setText(platform::fillPlaceholders(platform::localized("共%@条评论"), {std::to_string(count)}));
    titleLabel_->setHidden(count == 0);
}

void MVReviewHeaderTableViewCell::setPostReviewTappedBlock(std::function<void()> block) {
    MV_CHECK_MAIN_LOOP();
    postReviewTappedBlock_ = std::move(block);
    // The test reads the member, because the parameter has just been moved from. An empty function
    // hides the button again.
    postReviewButton_->setHidden(!postReviewTappedBlock_);
}

void MVReviewHeaderTableViewCell::postReviewTapped() {
    MV_CHECK_MAIN_LOOP();
    if (postReviewTappedBlock_)
        postReviewTappedBlock_();
}

void MVReviewHeaderTableViewCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    const auto size = contentView()->bounds().size;
    // In a cell 375 by 48 the title spans 15 to 280, the button 280 to 360, and the button's top
    // is at (48 - 28) / 2 = 10.
    titleLabel_->setFrame(
        {kReviewCellSide, 0, std::max(0.0, size.width - 2 * kReviewCellSide - kHeaderButtonWidth), size.height});
    postReviewButton_->setFrame({size.width - kReviewCellSide - kHeaderButtonWidth,
                                 (size.height - kHeaderButtonHeight) / 2, kHeaderButtonWidth, kHeaderButtonHeight});
}
