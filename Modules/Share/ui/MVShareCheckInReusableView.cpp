/*
 * Draws a check-in card: a tiled wave background with the logo, the account's avatar and name, and
 * two lines with the day count and the minutes practised. The constructor builds the views once,
 * setViewWithReusableViewModel fills them from the skin, the signed-in account and the model, and
 * layoutSubviews places them. Both figures go through numberLine, which sets the number larger
 * than the words around it.
 */
#include "ShareUI/MVShareCheckInReusableView.h"

#include "ShareUI/MVShareStyle.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Localized.h"
#include "platform/LocalizedCount.h"
#include "ui/Font.h"

namespace {

constexpr double kAvatarSide = 60;
constexpr double kLineHeight = 28;

std::shared_ptr<ui::Label> centredLabel() {
    auto label = ui::View::create<ui::Label>();
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

} // namespace

MVShareCheckInReusableView::MVShareCheckInReusableView() {
    logoImageView_ = ui::View::create<ui::ImageView>();
    logoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    avatarImageView_ = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    nameLabel_ = centredLabel();
    nameLabel_->setFont(ui::Font::systemFontOfSize(kTextFontSize));
    nameLabel_->setTextColor(MVShareStyle::kCheckInText);
    waveImageView_ = ui::View::create<ui::ImageView>();
    dayLabel_ = centredLabel();
    timeLabel_ = centredLabel();
    separatorLabel_ = makeSeparatorLabel();
    // The wave goes in first so that it lies behind everything else.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{waveImageView_, logoImageView_, avatarImageView_,
                                                                   nameLabel_, dayLabel_, timeLabel_, separatorLabel_})
        addSubview(view);
}

// Builds the finished sentence first and then looks for the figure in it, because a translation
// may put the number anywhere. With 12, "累积打卡%@天" left untranslated gives "累积打卡" plain, "12" large
// and "天" plain.
ui::AttributedString MVShareCheckInReusableView::numberLine(const std::string& format, int64_t number) {
    const std::string figure = std::to_string(number);
    const std::string text = platform::fillPlaceholders(platform::localized(format, number), {figure});
    const ui::TextAttributes plain{.font = ui::Font::systemFontOfSize(kTextFontSize),
                                   .color = MVShareStyle::kCheckInText};
    const ui::TextAttributes large{.font = ui::Font::systemFontOfSize(kNumberFontSize),
                                   .color = MVShareStyle::kCheckInNumber};
    ui::AttributedString line;
    const auto at = text.find(figure);
    // A translation that leaves the figure out is shown whole in the plain style.
    if (at == std::string::npos) {
        line.append(text, plain);
        return line;
    }
    if (at > 0)
        line.append(text.substr(0, at), plain);
    line.append(figure, large);
    // Positions are byte offsets from find, so the cuts fall exactly at the figure's edges and
    // never inside a character.
    if (at + figure.size() < text.size())
        line.append(text.substr(at + figure.size()), plain);
    return line;
}

void MVShareCheckInReusableView::setViewWithReusableViewModel(const MVShareReusableViewModel& model) {
    auto skin = QBSkin::sharedManager();
    logoImageView_->setImage(
        skin->imageForKey(MVAppConfigManager::isChineseLanguage() ? "icon_checkin_logo" : "icon_checkin_logo_en"));
    auto account = MVAccountManager::sharedManager();
    avatarImageView_->setAvatarUrl(account->avatarThumbUrl());
    nameLabel_->setText(account->name().value_or(""));
    separatorLabel_->setText(platform::localized(model.separator()));
    // The corner radius cuts the tiled picture only with clipping on.
    waveImageView_->setClipsToBounds(true);
    waveImageView_->layer().setCornerRadius(kWaveCornerRadius);
    // Zero insets make the whole picture the repeating tile. If the skin has no such picture, the
    // view keeps the one it had.
    if (auto wave = skin->imageForKey("icon_checkin_wave"))
        waveImageView_->setImage(wave->resizableWithCapInsets({0, 0, 0, 0}, ui::ImageResizingMode::Tile));
    const auto& checkIn = model.checkInShare();
    // A model without check-in data shows zeros instead of leaving a reused view's old figures.
    const int64_t days = checkIn ? checkIn->dayCount : 0;
    // Whole minutes, rounded down: 3599 seconds show as 59.
    const int64_t minutes = checkIn ? checkIn->totalSecCount / 60 : 0;
    dayLabel_->setAttributedText(numberLine("累积打卡%@天", days));
    timeLabel_->setAttributedText(numberLine("一共练习口语%@分钟", minutes));
}

void MVShareCheckInReusableView::layoutSubviews() {
    MVShareReusableView::layoutSubviews();
    const ui::Size size = bounds().size;
    const double cardBottom = size.height - kSeparatorHeight;
    // Starts at 10 and is cardBottom - 15 high, so it ends 5 above cardBottom. Only the wave
    // stretches with the view's height; the rows on it keep fixed distances from the top.
    waveImageView_->setFrame({15, 10, size.width - 30, cardBottom - 15});
    logoImageView_->setFrame({25, 18, 60, 22});
    avatarImageView_->setFrame({(size.width - kAvatarSide) / 2, 30, kAvatarSide, kAvatarSide});
    nameLabel_->setFrame({15, 96, size.width - 30, 22});
    dayLabel_->setFrame({15, 128, size.width - 30, kLineHeight});
    // The day line ends at 128 + 28 = 156, and this one starts 6 lower, at 162.
    timeLabel_->setFrame({15, 128 + kLineHeight + 6, size.width - 30, kLineHeight});
    placeSeparator(separatorLabel_);
}
