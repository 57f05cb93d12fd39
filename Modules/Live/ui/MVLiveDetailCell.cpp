/*
 * Fills and lays out two rows of a live's detail page: one with duration, price, a foldable
 * description and a reminder button, the other with the buyers' avatars and their count. In the
 * first, filling or a fold tap measures the description and stores its height, which sets the cell
 * height and is used again by layout. The reminder button changes at once, then sends its request
 * and goes back if that fails. The buyers row decides during layout how many avatars fit and
 * recycles their views. Both rows share one title column width, so their contents start at the
 * same left edge.
 */
#include "LiveUI/MVLiveDetailCell.h"

#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveStyle.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Interface/Controls/UIButton+AsyncSelect.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <utility>

using platform::localized;

namespace {

constexpr double kRowHeight = 30;
constexpr double kMargin = 15;
// Room under the description: folded, it holds the unfold line; open, it is plain margin.
constexpr double kFoldedBottom = 39;
constexpr double kOpenBottom = 15;

bool isPad() {
    return ui::Screen::main().isPad();
}

// Every text label gets the same 14-point font, which lets the description be measured with the
// font of its title label.
std::shared_ptr<ui::Label> rowLabel(const std::shared_ptr<ui::View>& root, ui::Color color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(14));
    label->setTextColor(color);
    root->addSubview(label);
    return label;
}

} // namespace

// Layout and text measuring both depend on this width, so they must take it from here to agree on
// where the description wraps.
double MVLiveDetailCell::titleColumnWidth() {
    if (MVAppConfigManager::isChineseLanguage())
        return isPad() ? 37 : 31;
    return isPad() ? 71 : 60;
}

std::shared_ptr<MVLiveDetailCell> MVLiveDetailCell::cell() {
    // The interface is built after construction because the button handlers need a weak reference
    // to the cell, and that requires a shared pointer already owning it.
    auto cell = std::make_shared<MVLiveDetailCell>();
    cell->buildUI();
    return cell;
}

void MVLiveDetailCell::buildUI() {
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    const auto root = contentView();
    timeTitleLabel_ = rowLabel(root, MVPalette::kTextGray);
    timeContentLabel_ = rowLabel(root, MVPalette::kTextDark);
    priceTitleLabel_ = rowLabel(root, MVPalette::kTextGray);
    priceContentLabel_ = rowLabel(root, MVPalette::kOrange);
    briefTitleLabel_ = rowLabel(root, MVPalette::kTextGray);
    briefContentLabel_ = rowLabel(root, MVPalette::kTextBody);
    briefContentLabel_->setNumberOfLines(0);
    showAllLabel_ = rowLabel(root, MVPalette::kOrange);
    timeTitleLabel_->setText(localized("时长"));
    priceTitleLabel_->setText(localized("总价"));
    briefTitleLabel_->setText(localized("简介_course_title"));
    showAllLabel_->setText(localized("展开全部..."));
    auto weak = weakFrom(this);
    bnShowAll_ = ui::View::create<ui::Button>();
    // Added after the labels, so it lies over the description and receives its taps.
    root->addSubview(bnShowAll_);
    bnShowAll_->addAction(
        [weak](auto&&...) {
            if (auto self = weak.lock())
                self->onShowAll();
        },
        ui::ControlEventTouchUpInside);
    bnNotice_ = ui::View::create<ui::Button>();
    bnNotice_->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    root->addSubview(bnNotice_);
    bnNotice_->addAction(
        [weak](auto&&...) {
            if (auto self = weak.lock())
                self->onNotice();
        },
        ui::ControlEventTouchUpInside);
    isShowAll_ = false;
}

void MVLiveDetailCell::setCellWithLive(const std::shared_ptr<MVLiveModel>& live) {
    // A null live is stored too, which turns the reminder button's tap into a no-op, while the
    // labels keep their former texts.
    live_ = live;
    if (!live_)
        return;
    timeContentLabel_->setText(
        MVLiveLayout::format("%@分钟", {MVUtils::durationByMinuteStringWithDuration(live_->duration)}));
    // A free live says so rather than "￥0.0".
    priceContentLabel_->setText(live_->price > 0
                                    ? MVLiveLayout::format("￥%@", {MVUtils::priceStringWithCent(live_->price)})
                                    : localized("免费"));
    briefContentLabel_->setText(live_->brief.value_or(""));
    const double now = platform::RunLoop::main().clock().now();
    // A reminder makes sense only before the start and for people other than the owner. At the
    // exact start second the button still shows.
    bnNotice_->setHidden(now > static_cast<double>(live_->startTime) || live_->isOwner());
    // Must follow the setting of the description, since it measures the label's current text. The
    // fold state is kept across fills.
    refreshBriefText();
    refreshNoticeButtonWithIsNotice(live_->isNotice);
}

void MVLiveDetailCell::refreshBriefText() {
    const auto font = briefTitleLabel_->font();
    // The 45 is the three margins of 15 that layout leaves around the two columns. On a 375-point
    // phone in Chinese this gives 375 − 45 − 31 = 299, equal to the label's width in layout as
    // long as the cell spans the screen.
    const double width = ui::Screen::main().size().width - 45 - titleColumnWidth();
    const double measured = UILabelQBAdditions::calculateHeightWithText(briefContentLabel_->text(), font, width);
    const double folded = kFoldedLines * font.lineHeight();
    // The measure comes rounded up to whole points: five whole lines must not count as more than five.
    const bool isLong = measured > std::ceil(folded);
    if (isLong && !isShowAll_) {
        briefHeight_ = folded;
        showAllLabel_->setHidden(false);
        bnShowAll_->setHidden(false);
        briefBottom_ = kFoldedBottom;
    } else {
        briefHeight_ = std::ceil(measured);
        showAllLabel_->setHidden(true);
        // Unfolded, the tap area stays to fold again.
        bnShowAll_->setHidden(!isLong);
        briefBottom_ = kOpenBottom;
    }
    // Two rows of 30 and a margin of 15 come first: a folded text of 83.5 gives 75 + 83.5 + 39 =
    // 197.5, the same text unfolded to 101 gives 75 + 101 + 15 = 191.
    setCellHeight(2 * kRowHeight + kMargin + briefHeight_ + briefBottom_);
    setNeedsLayout();
}

void MVLiveDetailCell::layoutSubviews() {
    QBTableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    const double title = titleColumnWidth();
    // Margin, title column, margin: 15 + 31 + 15 = 61 on a phone in Chinese. Widths taken from
    // here are held at zero or more for very narrow cells.
    const double left = kMargin + title + kMargin;
    const double right = width - kMargin;
    double y = 0;
    for (const auto& [titleLabel, contentLabel] :
         {std::pair{timeTitleLabel_, timeContentLabel_}, std::pair{priceTitleLabel_, priceContentLabel_}}) {
        titleLabel->setFrame({kMargin, y, title, kRowHeight});
        contentLabel->setFrame({left, y, std::max(right - left, 0.0), kRowHeight});
        y += kRowHeight;
    }
    const double noticeWidth = 80;
    const double noticeHeight = 26;
    // Centred in the first row at its right end, over the duration's frame: y is (30 − 26) ÷ 2 =
    // 2.
    bnNotice_->setFrame({right - noticeWidth, (kRowHeight - noticeHeight) / 2, noticeWidth, noticeHeight});
    const double lineHeight = briefTitleLabel_->font().lineHeight();
    briefTitleLabel_->setFrame({kMargin, y + kMargin, title, lineHeight});
    // Uses the height stored by the last measuring, so a change of text or fold state must be
    // measured before layout runs.
    briefContentLabel_->setFrame({left, y + kMargin, std::max(right - left, 0.0), briefHeight_});
    const double foldTop = y + kMargin + briefHeight_;
    showAllLabel_->setFrame({left, foldTop + 4, std::max(right - left, 0.0), kFoldedBottom - 12});
    // The whole description and the line under it take the fold's tap.
    bnShowAll_->setFrame({left, y + kMargin, std::max(right - left, 0.0), briefHeight_ + briefBottom_});
}

// The selected flag is more than looks: the tap handler reads it to choose between asking for the
// reminder and cancelling it. All three states get the same title, colour and image, so the look
// depends on the argument alone.
void MVLiveDetailCell::refreshNoticeButtonWithIsNotice(bool isNotice) {
    auto& skin = *QBSkin::sharedManager();
    bnNotice_->setSelected(isNotice);
    for (auto state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected}) {
        bnNotice_->setTitle(localized(isNotice ? "取消通知" : "通知我"), state);
        bnNotice_->setTitleColor(isNotice ? MVPalette::kTextLight : MVLiveStyle::kNotifyMe, state);
        bnNotice_->setBackgroundImage(skin.imageForKey(isNotice ? "icon_live_remind_cancel" : "icon_live_remind"),
                                      state);
    }
}

void MVLiveDetailCell::onShowAll() {
    isShowAll_ = !isShowAll_;
    // The new cell height is set before the delegate hears of the tap, so it can read the height
    // right away.
    refreshBriefText();
    if (auto delegate = delegate_.lock())
        delegate->showAllClickedAtCell(*this);
}

void MVLiveDetailCell::onNotice() {
    // One request at a time: a second tap waits until the first is answered.
    if (!live_ || !UIButtonAsyncSelect::AS_isReady(*bnNotice_))
        return;
    UIButtonAsyncSelect::setAS_isReady(*bnNotice_, false);
    // The tap asks for the opposite of what is shown. Button, toast and model change before the
    // answer; an unselected button gives on = true, and a failure sets the model and button back
    // to false.
    const bool on = !bnNotice_->isSelected();
    bnNotice_->setSelected(on);
    QBToast::showText(localized(on ? "会在直播开始前半小时短信通知用户" : "取消成功_live_remind"));
    live_->isNotice = on;
    refreshNoticeButtonWithIsNotice(on);
    auto weak = weakFrom(this);
    auto success = [weak, on] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate_.lock())
            on ? delegate->noticeClickedAtCell(*self) : delegate->unNoticeClickedAtCell(*self);
        // Both outcomes must set the ready flag again, or the button would ignore later taps.
        UIButtonAsyncSelect::setAS_isReady(*self->bnNotice_, true);
    };
    auto failure = [weak, on](const QBError& error) {
        auto self = weak.lock();
        if (!self)
            return;
        QBToast::showText(error.errMessage.value_or(""));
        UIButtonAsyncSelect::setAS_isReady(*self->bnNotice_, true);
        if (self->live_)
            self->live_->isNotice = !on;
        self->refreshNoticeButtonWithIsNotice(!on);
    };
    if (on)
        MVLiveModel::noticeLiveWithLiveId(live_->liveId, success, failure);
    else
        MVLiveModel::unNoticeLiveWithLiveId(live_->liveId, success, failure);
}

// ---- buyers

std::shared_ptr<MVLiveBuyersCell> MVLiveBuyersCell::cell() {
    auto cell = std::make_shared<MVLiveBuyersCell>();
    cell->buildUI();
    return cell;
}

double MVLiveBuyersCell::cellHeight() {
    return isPad() ? 50 : 38;
}
double MVLiveBuyersCell::avatarSide() {
    return isPad() ? 36 : 27;
}
double MVLiveBuyersCell::avatarStep() {
    return isPad() ? 51 : 42;
}

void MVLiveBuyersCell::buildUI() {
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    buyersTitleLabel_ = rowLabel(contentView(), MVPalette::kTextGray);
    numLabel_ = rowLabel(contentView(), MVPalette::kTextGray);
    numLabel_->setTextAlignment(ui::TextAlignment::Right);
    avatarImageViews_.clear();
    avatarImageViewsCache_.clear();
    setCellHeight(cellHeight());
}

// A null live empties the row and shows a count of 0. The number comes from the live's own buyer
// count, not from the length of the avatar list.
void MVLiveBuyersCell::setCellWithLive(const std::shared_ptr<MVLiveModel>& live) {
    users_ = live ? live->buyers : std::vector<std::shared_ptr<MVUserModel>>();
    numLabel_->setText(MVUtils::readableNumberWithNumber(live ? live->buyCount : 0));
    buyersTitleLabel_->setText(localized("报名"));
    setNeedsLayout();
}

void MVLiveBuyersCell::layoutSubviews() {
    QBTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const double height = bounds.height();
    buyersTitleLabel_->setFrame({kMargin, 0, MVLiveDetailCell::titleColumnWidth(), height});
    numLabel_->setFrame({bounds.width() - kMargin - 60, 0, 60, height});
    // Every avatar goes back to the cache first; the ones that fit are taken from it again.
    for (auto& avatar : avatarImageViews_) {
        avatar->removeFromSuperview();
        avatarImageViewsCache_.push_back(avatar);
    }
    avatarImageViews_.clear();
    double x = buyersTitleLabel_->frame().maxX() + 15;
    const double room = numLabel_->frame().minX() - x;
    // A phone in Chinese, 375 wide, has 300 − 61 = 239 points between title and count; 239 ÷ 42 is
    // cut to 5 avatars. The check for positive room matters because a negative value cannot be
    // converted to an unsigned count.
    const auto fit = room > 0 ? static_cast<size_t>(room / avatarStep()) : 0;
    const size_t n = std::min(users_.size(), fit);
    const double side = avatarSide();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<MVAvatarImageView> avatar;
        // New views are created only when the cache runs out. Those not needed now stay cached for
        // a later, wider or fuller layout.
        if (!avatarImageViewsCache_.empty()) {
            avatar = avatarImageViewsCache_.front();
            avatarImageViewsCache_.erase(avatarImageViewsCache_.begin());
        } else {
            avatar = ui::View::create<MVAvatarImageView>();
        }
        avatar->setFrame({x, (height - side) / 2, side, side});
        // A null user still takes a place, with no picture address; passing none also replaces the
        // address a recycled view had before.
        avatar->setImageUrl(users_[i] ? users_[i]->avatarThumbUrl : std::nullopt);
        contentView()->addSubview(avatar);
        avatarImageViews_.push_back(avatar);
        // The step is the avatar's side plus a gap of 15: 27 + 15 = 42 on a phone, 36 + 15 = 51 on
        // a pad.
        x += avatarStep();
    }
}
