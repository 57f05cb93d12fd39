/*
 * Builds the teacher tile, fills it from a teacher model and runs its selection switch. The
 * constructor binds the outlet names and creates the switch, the builder then adds and connects
 * the other views, and awakeFromNib attaches the switch's callback. setCellWithTeacher can run
 * again on a reused tile, so it writes both the shown and the hidden state of each optional part.
 * Several constraints are outlets too, because the dot's size and the flag's space change after
 * the layout is built.
 */
#include "Discovery/MVUserCell.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"

#include "Base/MVUtils.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

// With the gaps and heights below, the column adds up to 14 + 70 + 10 + 18 + 4 + 16 + 6 + 18 =
// 156, which leaves 12 of the layout's 168 under the bar.
constexpr double kAvatarTop = 14;
constexpr double kAvatarSide = 70;
constexpr double kBarHeight = 18;

std::vector<ui::ViewRef> buildUserCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = std::make_shared<MVUserCell>();
    cell->setFrame({0, 0, MVUserCell::kLayoutWidth, MVUserCell::kLayoutHeight});
    const auto& content = cell->contentView();

    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    add(content, avatar);
    pin(avatar, A::Top, content, A::Top, kAvatarTop);
    pin(avatar, A::CenterX, content, A::CenterX);
    fix(avatar, A::Width, kAvatarSide);
    fix(avatar, A::Height, kAvatarSide);

    auto status = ui::View::create<MVOnlineStatusView>();
    add(content, status);
    auto statusWidth = fix(status, A::Width, 12);
    // Height follows width, so changing the one width constant resizes the dot in both directions.
    pin(status, A::Height, status, A::Width);
    // The avatar comes first here, so a positive constant lifts the dot: 2 puts its bottom edge 2
    // above the avatar's.
    auto statusBottom = pin(avatar, A::Bottom, status, A::Bottom, 2);
    auto statusLeft = pin(status, A::Left, avatar, A::Left, 2);

    auto name = label(14, MVPalette::kTextDark);
    name->setTextAlignment(ui::TextAlignment::Center);
    add(content, name);
    auto nameCenter = pin(name, A::CenterX, content, A::CenterX);
    pin(name, A::Top, avatar, A::Bottom, 10);
    fix(name, A::Height, 18);

    // The flag sits left of the nickname; its gap and width are 0 while hidden.
    auto flag = ui::View::create<ui::ImageView>();
    flag->setImage(QBSkin::sharedManager()->imageForKey("icon_teacher_signed"));
    add(content, flag);
    auto flagWidth = fix(flag, A::Width, 0);
    fix(flag, A::Height, 14);
    // The name's left edge is the flag's right edge plus this gap, so the flag is placed from the
    // name and follows it as the text grows.
    auto flagGap = pin(name, A::Left, flag, A::Right, 0);
    pin(flag, A::CenterY, name, A::CenterY);

    auto message = label(12, MVPalette::kTextSoft);
    message->setTextAlignment(ui::TextAlignment::Center);
    add(content, message);
    pin(message, A::Top, name, A::Bottom, 4);
    pin(message, A::Left, content, A::Left, 5);
    pin(message, A::Right, content, A::Right, -5);
    fix(message, A::Height, 16);

    auto bar = ui::View::create<ui::Button>();
    bar->titleLabel()->setFont(ui::Font::systemFontOfSize(11));
    bar->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bar->setBackgroundColor(MVPalette::kOrange);
    // The bar is a button only for its looks; without touches of its own it does not take taps
    // meant for the tile.
    bar->setUserInteractionEnabled(false);
    bar->layer().setCornerRadius(kBarHeight / 2);
    add(content, bar);
    pin(bar, A::Top, message, A::Bottom, 6);
    pin(bar, A::Left, content, A::Left, 10);
    pin(bar, A::Right, content, A::Right, -10);
    fix(bar, A::Height, kBarHeight);

    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "statusView", status);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "messageLabel", message);
    context.connectOutlet(*cell, "colorBarButton", bar);
    context.connectOutlet(*cell, "statusViewWidthCt", statusWidth);
    context.connectOutlet(*cell, "statusViewBottomGapCt", statusBottom);
    context.connectOutlet(*cell, "statusViewLeftGapCt", statusLeft);
    context.connectOutlet(*cell, "signedFlagImageView", flag);
    context.connectOutlet(*cell, "signedFlagImageViewWidthCt", flagWidth);
    context.connectOutlet(*cell, "signedFlagImageViewRightCt", flagGap);
    context.connectOutlet(*cell, "nameLabelCenterYCt", nameCenter);
    return {cell};
}

} // namespace

std::shared_ptr<MVUserCell> MVUserCell::cell() {
    return MVCellLayout::load<MVUserCell>(kClassName, buildUserCellLayout);
}

// Only these exact widths have their own margin; any other width, narrower or wider, gets 20.
double MVUserCell::iconMarginForScreenWidth(double width) {
    if (width == 320)
        return 8;
    if (width == 375)
        return 12;
    if (width == 414)
        return 13;
    return 20;
}

MVUserCell::StatusDotMetrics MVUserCell::statusDotMetricsForScreenWidth(double width) {
    if (width == 320)
        return {12, 2, 2};
    if (width == 375)
        return {13, 3, 3};
    if (width == 414)
        return {14, 4, 4};
    // Other widths scale from 12 at 320 and take three fifths of that, rounded up: 768 gives 28.8,
    // then 17.28, so a dot of 18.
    return {std::ceil(width * 12 / 320 * 3 / 5), 5, 5};
}

// An empty string and no value differ: the default rank without a label gives an empty line, while
// an unknown rank gives nothing and leaves the choice to the caller.
std::optional<std::string> MVUserCell::messageForTeacher(const MVTeacherModel& teacher, int64_t sortRank) {
    switch (sortRank) {
    case MVTeacherSortRankDefault:
        return teacher.label ? teacher.label->name.value_or("") : std::string();
    case MVTeacherSortRankPrice:
        return platform::fillPlaceholders(platform::localized("￥%@/分钟"),
                                          {MVUtils::priceStringWithPrice(teacher.nominalPrice)});
    case MVTeacherSortRankRating:
        return platform::fillPlaceholders(platform::localized("%@分"), {MVUtils::scoreStringWithScore(teacher.score)});
    case MVTeacherSortRankTeachingTime:
        return platform::fillPlaceholders(platform::localized("%@小时"), {MVUtils::durationByHourStringWithDuration(
                                                                             static_cast<double>(teacher.duration))});
    default:
        return std::nullopt;
    }
}

MVUserCell::MVUserCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("statusView", statusView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("messageLabel", messageLabel_);
    bindOutlet("colorBarButton", colorBarButton_);
    bindOutlet("statusViewWidthCt", statusViewWidthCt_);
    bindOutlet("statusViewBottomGapCt", statusViewBottomGapCt_);
    bindOutlet("statusViewLeftGapCt", statusViewLeftGapCt_);
    bindOutlet("signedFlagImageView", signedFlagImageView_);
    bindOutlet("signedFlagImageViewWidthCt", signedFlagImageViewWidthCt_);
    bindOutlet("signedFlagImageViewRightCt", signedFlagImageViewRightCt_);
    bindOutlet("nameLabelCenterYCt", nameLabelCenterYCt_);
    // Runs before the builder adds its views, so the switch is the first subview of the content
    // view; awakeFromNib brings it back to the front.
    commonInit();
}

void MVUserCell::commonInit() {
    selectFlagIconButton_ = ui::View::create<QBSwitchButton>(ui::Rect{}, nullptr, nullptr);
    selectFlagIconButton_->setBackgroundColor(ui::Color::clearColor());
    // The host decides the state after the callback.
    selectFlagIconButton_->setManualSelectState(true);
    selectFlagIconButton_->setBounceAnimate(false);
    contentView()->addSubview(selectFlagIconButton_);

    // Both margins come from the screen's width and not the tile's, and they are read once, when
    // the tile is created.
    iconRightMargin_ = iconMarginForScreenWidth(ui::Screen::main().size().width);
    iconTopMargin_ = iconRightMargin_;
    auto skin = QBSkin::sharedManager();
    auto normal = skin->imageForKey("icon_photo_select");
    selectFlagIconButton_->setNormalImage(normal, skin->imageForKey("icon_photo_select_hl"));
    // Without a picture the size is zero, and layoutSubviews then leaves a switch made of margins
    // alone.
    iconSize_ = normal ? normal->size() : ui::Size{};
    selectFlagIconButton_->setHidden(true);
}

// The callback is attached here and not in commonInit, because sharedFrom needs an owning shared
// pointer, which does not exist while the constructor runs.
void MVUserCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    // The switch calls back only while the tile lives; a tile is always held by a shared pointer by now.
    std::weak_ptr<MVUserCell> weak = sharedFrom(this);
    selectFlagIconButton_->addTarget(std::weak_ptr<void>(weak), [weak](QBSwitchButton& button) {
        if (auto self = weak.lock())
            self->onFlagIconSwitch(button);
    });
    contentView()->bringSubviewToFront(selectFlagIconButton_);
}

void MVUserCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const double width = bounds().size.width;
    // The switch is larger than its icon by the margin on each side, so taps close to the icon
    // count too. For a tile 123 wide, a margin of 12 and an icon 20 wide, it starts at 79 and is
    // 44 wide, ending at the tile's right edge with the icon 12 inside it.
    selectFlagIconButton_->setFrame({width - 2 * iconRightMargin_ - iconSize_.width, 0,
                                     iconSize_.width + 2 * iconRightMargin_, iconSize_.height + 2 * iconTopMargin_});
    // The insets equal the margins added to the frame, so the picture keeps its own size.
    selectFlagIconButton_->setImageEdgeInsets({iconTopMargin_, iconRightMargin_, iconTopMargin_, iconRightMargin_});
}

// Changes visibility only; the selected state stays as it was, so the host sets it separately with
// setSelectedFlag.
void MVUserCell::setEnableSelect(bool enable) {
    enableSelect_ = enable;
    selectFlagIconButton_->setHidden(!enable);
}

void MVUserCell::setSelectedFlag(bool selected, bool animated) {
    selectFlagIconButton_->setSelected(selected, animated);
}

// Passes the state the tap asks for, the opposite of the present one. The tile itself does not
// change here; the host answers with setSelectedFlag if it accepts.
void MVUserCell::onFlagIconSwitch(QBSwitchButton& button) {
    if (selectCellBlock_)
        selectCellBlock_(!button.isSelected());
}

void MVUserCell::setCellWithTeacher(const std::shared_ptr<MVTeacherModel>& teacher, bool /*showCrown*/,
                                    int64_t sortRank) {
    // Without a teacher nothing is touched, so a reused tile keeps its earlier content.
    if (!teacher)
        return;
    if (avatarImageView_) {
        avatarImageView_->setAvatarUrl(teacher->avatarThumbUrl);
        avatarImageView_->setJackUrl(teacher->jackUrl());
    }
    if (statusView_)
        statusView_->setStatus(teacher->status);
    if (nameLabel_)
        nameLabel_->setText(teacher->nickname());

    // A rank with no line of its own clears the line, so a reused tile never shows another teacher's text.
    if (messageLabel_)
        messageLabel_->setText(messageForTeacher(*teacher, sortRank).value_or(""));

    // Replaces the constants of the drawn layout, which fit a screen 320 wide, with those of the
    // present screen.
    const auto dot = statusDotMetricsForScreenWidth(ui::Screen::main().size().width);
    if (statusViewWidthCt_)
        statusViewWidthCt_->setConstant(dot.width);
    if (statusViewBottomGapCt_)
        statusViewBottomGapCt_->setConstant(dot.bottomGap);
    if (statusViewLeftGapCt_)
        statusViewLeftGapCt_->setConstant(dot.leftGap);

    // The bar and the hat exclude each other: any bar text wins, and the hat shows only when the
    // text is empty.
    const std::string barText = teacher->colorBarText.value_or("");
    const std::string hat = teacher->hatTypeImageUrl();
    if (colorBarButton_) {
        colorBarButton_->setHidden(barText.empty());
        if (!barText.empty())
            colorBarButton_->setTitle(barText, ui::ControlStateNormal);
    }
    // The hat is set on every call, with no value when there is none, so the last teacher's hat
    // does not stay on a reused tile.
    if (avatarImageView_)
        avatarImageView_->setHatUrl(barText.empty() && !hat.empty() ? std::optional<std::string>(hat) : std::nullopt);

    // Width, gap and offset have to change together with visibility, since a hidden view still
    // takes part in the constraints.
    const bool isSigned = teacher->signedType() == 1;
    if (signedFlagImageView_)
        signedFlagImageView_->setHidden(!isSigned);
    if (signedFlagImageViewWidthCt_)
        signedFlagImageViewWidthCt_->setConstant(isSigned ? 14 : 0);
    if (signedFlagImageViewRightCt_)
        signedFlagImageViewRightCt_->setConstant(isSigned ? 5 : 0);
    // Flag and gap take 14 + 5 = 19 to the left of the name, so moving the name right by about
    // half of that, 9, keeps the pair centred.
    if (nameLabelCenterYCt_)
        nameLabelCenterYCt_->setConstant(isSigned ? 9 : 0);
    setNeedsLayout();
}
