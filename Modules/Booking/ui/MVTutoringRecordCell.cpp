/*
 * Builds a record row's views and constraints in code, ties them to the cell's members by outlet
 * name, and fills them from one record at a time. The constructor binds the names,
 * buildRecordLayout connects views to them, and buildUI then does the one-time setup;
 * setCellWithOrderTrack may run many times after that, as rows are reused. Taps are passed to a
 * weakly held delegate together with the current record or its user. The recording button's state
 * is not kept by the row but worked out from the shared audio player, so refreshAudioState has to
 * be called when the player changes.
 */
#include "BookingUI/MVTutoringRecordCell.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "MediaUI/MVAudioPlayer.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"

#include <algorithm>
#include <cmath>

namespace {

using A = ui::LayoutAttribute;
using namespace MVCellLayout;

constexpr double kAvatarSide = 44;
constexpr double kGap = 10;
// Serves both as the more button's side and as the right inset of the stars and the rating hint,
// which keeps them clear of the button.
constexpr double kMoreSide = 44;
constexpr double kStarWidth = 78;
constexpr double kStarHeight = 14;
constexpr double kVipWidth = 26;
constexpr double kVipHeight = 14;
constexpr double kAudioWidth = 120;
constexpr double kAudioHeight = 32;

// The inequality form of a pin: attribute <= toAttribute + constant. It lets the view end earlier
// but not later, where an equality would stretch or shift it.
ui::LayoutConstraintRef pinAtMost(const std::shared_ptr<ui::View>& view, A attribute,
                                  const std::shared_ptr<ui::View>& to, A toAttribute, double constant) {
    auto constraint = ui::LayoutConstraint::constraintWithItem(view, attribute, ui::LayoutRelation::LessThanOrEqual, to,
                                                               toAttribute, 1, constant);
    constraint->setActive(true);
    return constraint;
}

// The heights form one unbroken chain from top to bottom, which is what lets the row be measured:
// 15 above the avatar, 44 for it, the text gap, the text, 10, 32 for the audio button and 15
// below. With text of height h and a gap of 10 that is 126 + h. Breaking a link in the chain would
// leave the row's height undefined.
std::vector<ui::ViewRef> buildRecordLayout(ui::NibContext& context) {
    auto cell = row<MVTutoringRecordCell>(100);
    const auto& content = cell->contentView();

    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::Top, content, A::Top, 15);
    fix(avatar, A::Width, kAvatarSide);
    fix(avatar, A::Height, kAvatarSide);

    auto more = ui::View::create<ui::Button>();
    add(content, more);
    pin(more, A::Right, content, A::Right);
    pin(more, A::Top, content, A::Top, 5);
    fix(more, A::Width, kMoreSide);
    fix(more, A::Height, kMoreSide);

    auto name = label(15, kTitleColor);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kGap);
    pin(name, A::Top, avatar, A::Top, 2);

    auto vip = ui::View::create<ui::ImageView>();
    add(content, vip);
    pin(vip, A::Left, name, A::Right, 5);
    pin(vip, A::CenterY, name, A::CenterY);
    fix(vip, A::Width, kVipWidth);
    fix(vip, A::Height, kVipHeight);

    // Fixed in width and still constrained while hidden, so the name's line is limited the same
    // way in every row. In a row 320 wide the stars start at 320 - 44 - 78 = 198, the VIP mark
    // ends by 188, and the name by 188 - 26 - 5 = 157.
    auto stars = ui::View::create<ui::View>();
    add(content, stars);
    pin(stars, A::Right, content, A::Right, -kMoreSide);
    pin(stars, A::CenterY, name, A::CenterY);
    fix(stars, A::Width, kStarWidth);
    fix(stars, A::Height, kStarHeight);

    // Takes the same place as the stars. The two can overlap in layout because
    // setCellWithOrderTrack shows at most one of them.
    auto hint = label(13, MVPalette::kOrange);
    add(content, hint);
    pin(hint, A::Right, content, A::Right, -kMoreSide);
    pin(hint, A::CenterY, name, A::CenterY);

    // Lies nearer the edge than the stars, partly where the more button stands; buildUI hides one
    // or the other by edition.
    auto payment = label(15, MVPalette::kOrange);
    add(content, payment);
    pin(payment, A::Right, content, A::Right, -kMargin);
    pin(payment, A::CenterY, name, A::CenterY);

    // The name gives way to what stands at the right of its line.
    pinAtMost(vip, A::Right, stars, A::Left, -kGap);

    auto time = label(12, kDetailColor);
    add(content, time);
    pin(time, A::Left, name, A::Left);
    pin(time, A::Top, name, A::Bottom, 6);

    auto text = label(14, MVPalette::kTextBody);
    text->setNumberOfLines(0);
    add(content, text);
    pin(text, A::Left, name, A::Left);
    pin(text, A::Right, content, A::Right, -kMargin);
    // The constraint is kept and handed over as an outlet, because its constant is changed for
    // records without text.
    auto gap = pin(text, A::Top, avatar, A::Bottom, MVTutoringRecordCell::kContentTopGap);

    auto audio = ui::View::create<MVAudioButton>();
    // Called by hand, since the button is created in code here and not loaded from a nib of its
    // own.
    audio->awakeFromNib();
    add(content, audio);
    pin(audio, A::Left, name, A::Left);
    pin(audio, A::Top, text, A::Bottom, kGap);
    fix(audio, A::Width, kAudioWidth);
    fix(audio, A::Height, kAudioHeight);
    // The bottom of the row hangs on the audio button even when it is hidden, so a row showing
    // only the call's length is as tall as one with a recording.
    pin(audio, A::Bottom, content, A::Bottom, -15);

    auto duration = label(13, kSubtitleColor);
    add(content, duration);
    pin(duration, A::Left, name, A::Left);
    pin(duration, A::CenterY, audio, A::CenterY);

    // These names must match the bindOutlet names in the constructor exactly; a rename has to be
    // made in both places.
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "timeLabel", time);
    context.connectOutlet(*cell, "hintLabel", hint);
    context.connectOutlet(*cell, "contentLabel", text);
    context.connectOutlet(*cell, "durationLabel", duration);
    context.connectOutlet(*cell, "paymentLabel", payment);
    context.connectOutlet(*cell, "audioButton", audio);
    context.connectOutlet(*cell, "bnMore", more);
    context.connectOutlet(*cell, "contentTopGapCt", gap);
    context.connectOutlet(*cell, "starContainerView", stars);
    context.connectOutlet(*cell, "vipFlagImageView", vip);
    return {cell};
}

} // namespace

std::shared_ptr<MVTutoringRecordCell> MVTutoringRecordCell::cell() {
    return MVCellLayout::load<MVTutoringRecordCell>(kClassName, buildRecordLayout);
}

// Only the names are bound here. The members stay null until the layout connects them, which is
// why the code below checks them before use.
MVTutoringRecordCell::MVTutoringRecordCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("hintLabel", hintLabel_);
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("durationLabel", durationLabel_);
    bindOutlet("paymentLabel", paymentLabel_);
    bindOutlet("audioButton", audioButton_);
    bindOutlet("bnMore", bnMore_);
    bindOutlet("contentTopGapCt", contentTopGapCt_);
    bindOutlet("starContainerView", starContainerView_);
    bindOutlet("vipFlagImageView", vipFlagImageView_);
}

void MVTutoringRecordCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVTutoringRecordCell::buildUI() {
    // A second pass would add another star view and a second set of tap handlers, so each tap
    // would be reported twice.
    if (built_)
        return;
    built_ = true;
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    // The handlers are stored in views that this cell owns; a strong reference in them would form
    // a cycle and keep the cell from being freed.
    auto weak = weakFrom(this);
    if (avatarImageView_)
        avatarImageView_->addTarget([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->avatarClicked();
        });
    if (starContainerView_) {
        starView_ = ui::View::create<MVStarView>(starContainerView_->bounds());
        starView_->setBackgroundColor(ui::Color::clearColor());
        // The container may not have its final size yet, so the star view is made to grow and
        // shrink with it.
        starView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        starContainerView_->addSubview(starView_);
    }
    if (audioButton_)
        audioButton_->setDelegate(std::static_pointer_cast<MVAudioButtonDelegate>(sharedFrom(this)));
    if (vipFlagImageView_)
        vipFlagImageView_->setImage(
            QBSkin::sharedManager()->imageForKey(MVAppConfigManager::isChineseLanguage() ? "icon_vip" : "icon_vip_en"));
    // Read once, when the row is built: the teacher edition sees the payment, the others the more
    // button.
    const bool teacher = MVAppConfigManager::isTeacher();
    if (paymentLabel_)
        paymentLabel_->setHidden(!teacher);
    if (hintLabel_)
        hintLabel_->setText(platform::StringTable::shared().localizedString("待评分"));
    if (bnMore_) {
        bnMore_->setHidden(teacher);
        bnMore_->setImage(QBSkin::sharedManager()->imageForKey("nav_button_more"), ui::ControlStateNormal);
        bnMore_->addAction(
            platform::weakCall(weak, [](MVTutoringRecordCell& self, ui::Control&, const ui::Event*) { self.onMore(); }),
            ui::ControlEventTouchUpInside);
    }
}

// Rows are reused, so each element is set on every call, hidden ones included; skipping one would
// leave the previous record's value on show. A null record is replaced by a newly created one, so
// the code below needs no null checks for it.
void MVTutoringRecordCell::setCellWithOrderTrack(const std::shared_ptr<MVTutoringRecordModel>& orderTrack,
                                                 bool showRateHint,
                                                 const std::shared_ptr<MVTutoringRecordCellDelegate>& delegate) {
    orderTrack_ = orderTrack ? orderTrack : MVTutoringRecordModel::create();
    delegate_ = delegate;
    const auto& record = *orderTrack_;
    const auto& strings = platform::StringTable::shared();

    // A score below 1 means not rated. With showRateHint on and a payment of 50, score 0 shows the
    // hint and no stars, while score 4 shows four stars and no hint. With a payment of 0, or
    // showRateHint off, neither appears whatever the score.
    const bool rated = record.score >= 1;
    const bool rateShown = showRateHint && record.payment > 0;
    if (hintLabel_)
        hintLabel_->setHidden(!rateShown || rated);
    if (starContainerView_)
        starContainerView_->setHidden(!rateShown || !rated);
    if (starView_)
        starView_->setScore(rateShown && rated ? static_cast<double>(record.score) : 0);

    if (avatarImageView_)
        avatarImageView_->setAvatarUrl(record.user ? record.user->avatarThumbUrl : std::nullopt);
    if (nameLabel_) {
        // A missing title and an empty one are treated alike: both fall back to the user's
        // nickname, and to an empty name when there is no user.
        const std::string courseTitle = record.course ? record.course->title.value_or("") : std::string();
        nameLabel_->setText(!courseTitle.empty() ? courseTitle
                                                 : (record.user ? record.user->nickname() : std::string()));
    }
    if (vipFlagImageView_)
        vipFlagImageView_->setHidden(!(record.isVip && !MVAppConfigManager::isStudent()));
    if (timeLabel_)
        timeLabel_->setText(MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(record.time)));

    const std::string text = record.text.value_or("");
    if (contentLabel_)
        contentLabel_->setText(text);
    // Without text the gap closes, so the audio line moves up by 10 and no blank band is left
    // under the avatar.
    if (contentTopGapCt_)
        contentTopGapCt_->setConstant(text.empty() ? 0 : kContentTopGap);

    if (paymentLabel_)
        paymentLabel_->setText(platform::fillPlaceholders(strings.localizedString("￥%@"),
                                                          {MVUtils::priceStringWithPrice(record.payment)}));

    // Exactly one of the two shows: the button for a recording, or the plain length without one.
    const bool hasAudio = record.hasAudio();
    if (audioButton_) {
        audioButton_->setHidden(!hasAudio);
        audioButton_->setDuration(record.duration);
    }
    if (durationLabel_) {
        durationLabel_->setHidden(hasAudio);
        durationLabel_->setText(record.durationString());
    }
    // Has to come after orderTrack_ is replaced, since it compares the player with the new record.
    // It also clears a playing state left on the button by the row's previous record.
    refreshAudioState();
    setNeedsLayout();
}

void MVTutoringRecordCell::refreshAudioState() {
    if (!audioButton_ || !orderTrack_)
        return;
    auto player = MVAudioPlayer::sharedInstance();
    int64_t state = MVAudioButton::kStateStopped;
    // The row counts as current only if the player holds this record's address. hasAudio is
    // checked first, so a record without a recording cannot match. A player in a state other than
    // playing or buffering leaves the button as stopped.
    if (orderTrack_->hasAudio() && player->audioUrl() == orderTrack_->audioUrl) {
        if (player->state() == QBLAudioPlayerStatePlaying)
            state = MVAudioButton::kStatePlaying;
        else if (player->state() == QBLAudioPlayerStateBuffering)
            state = MVAudioButton::kStateLoading;
    }
    audioButton_->setAudioState(state);
}

// Call it after setCellWithOrderTrack, as the height depends on the text. The label must know its
// wrapping width before measuring, and this sum mirrors its constraints: left margin, avatar 44,
// gap 10, right margin. At width 320 that leaves 266 less the two margins. The floor of 0 keeps a
// very narrow width from turning negative.
double MVTutoringRecordCell::fittingHeightWithWidth(double width) {
    if (contentLabel_)
        contentLabel_->setPreferredMaxLayoutWidth(std::max(0.0, width - kMargin - kAvatarSide - kGap - kMargin));
    heightToFitWithWidth(width);
    return cellHeight();
}

void MVTutoringRecordCell::avatarClicked() {
    // The delegate is held weakly, so a tap that comes after its screen has gone is dropped.
    if (auto d = delegate_.lock())
        d->avatarClickedAtCell(*this, orderTrack_ ? orderTrack_->user : nullptr);
}

void MVTutoringRecordCell::onMore() {
    if (auto d = delegate_.lock())
        d->moreClickedAtCell(*this, orderTrack_);
}

void MVTutoringRecordCell::audioButtonClicked() {
    // Only a tap on a stopped button is logged, so tapping during playback or loading is not
    // counted as a new listen. The state is read before the delegate is called, because its
    // response may start the player and change it.
    if (audioButton_ && audioButton_->audioState() == MVAudioButton::kStateStopped) {
        MVAnalyticsHelper::studentEvent("s_tutoring_track_page", "s_tag_点击录音");
        MVAnalyticsHelper::teacherEvent("t_tutoring_track_page", "t_tag_点击录音");
    }
    if (auto d = delegate_.lock())
        d->audioClickedAtCell(*this, orderTrack_);
}
