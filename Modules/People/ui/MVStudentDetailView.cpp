/*
 * Builds, fills and lays out the header of a student's page. The factory creates the view and then
 * prepares it with images, captions and tap handlers; setViewWithDelegate may then be called
 * repeatedly to show a student, and each layout pass computes the frames from the current bounds.
 * Taps travel from the controls to small handlers, which forward them to a weakly held delegate
 * and do nothing once it is gone.
 */
#include "PeopleUI/MVStudentDetailView.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBImageAdditions.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "PeopleUI/MVPeopleStyle.h"
#include "PeopleUI/MVPhotoCountText.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"

#include <algorithm>
#include <string>

namespace {

using platform::localized;

// With kAvatarY at 64 the avatar spans 64 to 134 vertically, and the background, name row and chat
// button are all placed from these two values.
constexpr double kAvatarSide = 70;
// Below the 64-point bar, so the title never runs over the avatar.
constexpr double kAvatarY = 64;
constexpr double kFigureFontSize = 18;
constexpr double kCaptionFontSize = 12;
constexpr double kStudentDetailViewNameFontSize = 13;
constexpr double kButtonSide = 36;
constexpr double kFlagSide = 16;
constexpr double kCaptionBottomGap = 10;

std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

} // namespace

// Preparation is a separate step because it needs a weak reference to the view, which exists only
// once a shared_ptr owns it. Inside the constructor weak.lock() would give null and the buttons
// would have no target.
std::shared_ptr<MVStudentDetailView> MVStudentDetailView::detailView() {
    auto view = ui::View::create<MVStudentDetailView>();
    view->prepare();
    return view;
}

// The order of addSubview calls sets the stacking: the white mask goes in before the avatar so
// that it shows as a ring behind it, and bnRight_ goes in after the labels so that it lies over
// them and gets their touches.
MVStudentDetailView::MVStudentDetailView() {
    setBackgroundColor(ui::Color::whiteColor());
    backgroundImageView_ = ui::View::create<ui::ImageView>();
    addSubview(backgroundImageView_);
    avatarMaskImageView_ = ui::View::create<ui::ImageView>();
    addSubview(avatarMaskImageView_);
    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    addSubview(avatarImageView_);
    signedFlagImageView_ = ui::View::create<MVImageView>();
    addSubview(signedFlagImageView_);
    nameLabel_ = makeLabel(kStudentDetailViewNameFontSize, MVPalette::kTextGray);
    addSubview(nameLabel_);
    // Iterates over the addresses of the members, so each assignment fills the member itself and
    // not a copy.
    for (auto* slot : {&leftLabel_, &midLabel_, &rightLabel_}) {
        *slot = makeLabel(kFigureFontSize, MVPalette::kTextDark);
        addSubview(*slot);
    }
    for (auto* slot : {&leftTitleLabel_, &midTitleLabel_, &rightTitleLabel_}) {
        *slot = makeLabel(kCaptionFontSize, MVPalette::kTextGray);
        addSubview(*slot);
    }
    bnRight_ = ui::View::create<ui::Button>();
    addSubview(bnRight_);
    bnPhotoCount_ = ui::View::create<ui::Button>();
    bnPhotoCount_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnPhotoCount_->titleLabel()->setFont(ui::Font::systemFontOfSize(kCaptionFontSize));
    bnPhotoCount_->setBackgroundColor(MVPeopleStyle::kPhotoCount);
    addSubview(bnPhotoCount_);
    bnChat_ = ui::View::create<ui::Button>();
    addSubview(bnChat_);
}

void MVStudentDetailView::prepare() {
    auto skin = QBSkin::sharedManager();
    backgroundImageView_->setImage(skin->imageForKey("profile_background"));
    backgroundImageView_->setBackgroundColor(ui::Color::whiteColor());
    avatarMaskImageView_->setClipsToBounds(true);
    avatarMaskImageView_->setBackgroundColor(ui::Color::whiteColor());
    leftTitleLabel_->setText(localized("连续打卡"));
    midTitleLabel_->setText(localized("练习小时"));
    rightTitleLabel_->setText(localized("关注老师"));
    // The flag and its text stay hidden until a student with a matching auth type is set.
    signedFlagImageView_->setHidden(true);
    nameLabel_->setHidden(true);

    auto chat = skin->imageForKey("button_chat");
    bnChat_->setImage(chat, ui::ControlStateNormal);
    // The pressed state uses the same picture at 40 percent opacity.
    bnChat_->setImage(UIImageQBAdditions::imageWithImageAlpha(chat, 0.4), ui::ControlStateHighlighted);

    // The avatar view belongs to this view, so a handler holding a strong pointer would form a
    // cycle and neither would be freed.
    auto weak = weakFrom(this);
    avatarImageView_->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->onAvatar();
    });
    bnChat_->addTarget(weak.lock(), &MVStudentDetailView::onChat, ui::ControlEventTouchUpInside);
    bnRight_->addTarget(weak.lock(), &MVStudentDetailView::onRight, ui::ControlEventTouchUpInside);
}

void MVStudentDetailView::setViewWithDelegate(const std::shared_ptr<MVStudentDetailViewDelegate>& delegate,
                                              const std::shared_ptr<MVStudentModel>& student) {
    // Stored before the null check, so a null student still replaces the delegate and clears
    // student_, while the labels and images keep what they last showed.
    delegate_ = delegate;
    student_ = student;
    if (!student)
        return;
    avatarImageView_->setAvatarUrl(student->avatarThumbUrl);
    // Only types 1 and 2 show the flag and text; any other value hides both.
    const int auth = student->authType();
    if (auth == 1 || auth == 2) {
        signedFlagImageView_->setImageUrl(student->authTypeImageUrl());
        nameLabel_->setText(student->authTypeText());
        signedFlagImageView_->setHidden(false);
        nameLabel_->setHidden(false);
    } else {
        // A reused header must not show the flag of the person it drew before.
        signedFlagImageView_->cancelDownloadImage();
        signedFlagImageView_->setHidden(true);
        nameLabel_->setHidden(true);
    }
    bnPhotoCount_->setTitle(MVPhotoCountText(student->photoCount), ui::ControlStateNormal);
    // A student without a check-in record shows 0.
    leftLabel_->setText(std::to_string(student->clockIn ? student->clockIn->count : 0));
    midLabel_->setText(MVUtils::durationByHourStringWithDuration(static_cast<double>(student->duration)));
    rightLabel_->setText(std::to_string(student->followingCount));
    // The name row is centred by the measured width of its text, so new text needs a new layout
    // pass.
    setNeedsLayout();
}

void MVStudentDetailView::onChat(ui::Control&) {
    if (auto delegate = delegate_.lock())
        delegate->chatButtonClicked();
}

void MVStudentDetailView::onRight(ui::Control&) {
    if (auto delegate = delegate_.lock())
        delegate->followingButtonClicked();
}

void MVStudentDetailView::onAvatar() {
    if (auto delegate = delegate_.lock())
        delegate->avatarClicked();
}

// Upper elements are placed from the top and the figures from the bottom. At the standard height
// of 240, figuresTop is 170, the figures span 170 to 196 and the captions 212 to 230.
void MVStudentDetailView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    const double figuresTop = height - 60 - kCaptionBottomGap;
    // Ends at the avatar's middle, 64 + 35 = 99, so the picture's lower edge runs behind it.
    backgroundImageView_->setFrame({0, 0, width, kAvatarY + kAvatarSide / 2});

    const double avatarX = (width - kAvatarSide) / 2;
    // Three points wider than the avatar on each side, giving a 76-point square. The radius is
    // read from the bounds, so the frame must be set first; half of 76 makes it a circle.
    avatarMaskImageView_->setFrame({avatarX - 3, kAvatarY - 3, kAvatarSide + 6, kAvatarSide + 6});
    avatarMaskImageView_->layer().setCornerRadius(avatarMaskImageView_->bounds().size.width / 2);
    avatarImageView_->setFrame({avatarX, kAvatarY, kAvatarSide, kAvatarSide});

    // The flag and its text sit centred together under the avatar.
    const double nameTop = kAvatarY + kAvatarSide + 6;
    // Long text is capped to leave 80 points free, and the inner max keeps the cap from going
    // negative when the view is narrower than that. At width 360 the cap is 280; text 100 wide
    // gives a row of 16 + 4 + 100 = 120 starting at x 120, with the text at 140.
    const double textWidth = std::min(nameLabel_->sizeThatFits({width, 20}).width, std::max(0.0, width - 80));
    const double rowWidth = kFlagSide + 4 + textWidth;
    const double rowX = (width - rowWidth) / 2;
    // The 2-point offset centres the 16-point flag on the 20-point text line.
    signedFlagImageView_->setFrame({rowX, nameTop + 2, kFlagSide, kFlagSide});
    nameLabel_->setFrame({rowX + kFlagSide + 4, nameTop, textWidth, 20});

    // Ends 10 points from the right edge; the radius of 11 is half the height, which rounds the
    // ends fully.
    bnPhotoCount_->setFrame({width - 70, figuresTop - 36, 60, 22});
    bnPhotoCount_->layer().setCornerRadius(11);

    const double column = width / 3;
    // Both arrays must keep the same left, middle, right order, since one index places a figure
    // and its caption in the same column.
    const std::shared_ptr<ui::Label> figures[] = {leftLabel_, midLabel_, rightLabel_};
    const std::shared_ptr<ui::Label> captions[] = {leftTitleLabel_, midTitleLabel_, rightTitleLabel_};
    for (int i = 0; i < 3; ++i) {
        figures[i]->setFrame({column * i, figuresTop, column, 26});
        captions[i]->setFrame({column * i, height - kCaptionBottomGap - 18, column, 18});
    }
    // Covers the whole third column down to the bottom edge, so a tap on the number, the caption
    // or the gap between them counts. At 360 by 240 that is x 240 to 360 and y 170 to 240.
    bnRight_->setFrame({column * 2, figuresTop, column, height - figuresTop});
    // Centred vertically on the avatar: 64 + (70 - 36) / 2 = 81, with a 16-point margin on the
    // right.
    bnChat_->setFrame({width - 16 - kButtonSide, kAvatarY + (kAvatarSide - kButtonSide) / 2, kButtonSide, kButtonSide});
}
