/*
 * Builds and fills the large live card. cell() hands buildLiveCell to the layout loader; the
 * builder creates the subviews, ties them together with constraints and connects them to the cell
 * under outlet names, which the constructor has bound to the members. awakeFromNib() then sets
 * what is the same for all lives, and setCellWithLive() sets what depends on the live. The state
 * tag, count and tip texts are worked out by static functions from the model alone, so other views
 * can use them without a card.
 */
#include "LiveUI/MVLiveCell.h"

#include "LiveUI/MVLiveStyle.h"
#include "LiveUI/MVLiveTexts.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "RoutingUI/MVPageJumpHelper.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

namespace {

// The tag's background takes the width its text gives it; the picture's own width has no say.
class StateTagView : public ui::ImageView {
public:
    using ui::ImageView::ImageView;
    ui::Size intrinsicContentSize() const override { return ui::View::intrinsicContentSize(); }
};

// Shared by buildCover() and cellHeight(): the two must use the same ratio, or the strip under the
// cover gets a height other than kInfoHeight.
constexpr double kCoverRatio = 160.0 / 375.0;
// No constraint holds this height. It is what cellHeight() adds below the cover, and the avatar is
// centred by it.
constexpr double kInfoHeight = 56;
constexpr double kAvatarSide = 36;
constexpr double kGap = 10;

// The cover, with the live's state and its enrolment over it.
MVImageViewRef buildCover(ui::NibContext& context, MVLiveCell& cell, const ui::ViewRef& content) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    // Read from the screen when the card is built, by the same product as in cellHeight().
    const double coverHeight = ui::Screen::main().size().width * kCoverRatio;

    auto cover = ui::View::create<MVImageView>();
    cover->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill draws a picture of another shape past the view's edges; clipping keeps it off
    // the line below.
    cover->setClipsToBounds(true);
    cover->setBackgroundColor(MVLiveStyle::kCover);
    add(content, cover);
    pin(cover, A::Left, content, A::Left);
    pin(cover, A::Right, content, A::Right);
    pin(cover, A::Top, content, A::Top);
    fix(cover, A::Height, coverHeight);

    // Added before its label, so the text is drawn over the tag.
    auto stateImage = ui::View::create<StateTagView>();
    add(content, stateImage);
    pin(stateImage, A::Left, content, A::Left, kMargin);
    pin(stateImage, A::Top, content, A::Top, kGap);
    fix(stateImage, A::Height, 22);
    auto state = label(12, ui::Color::whiteColor());
    add(content, state);
    pin(state, A::Left, stateImage, A::Left, 8);
    pin(state, A::CenterY, stateImage, A::CenterY);
    // The tag has no width constraint of its own: it starts 8 before the text and ends 8 after it,
    // so a text 40 wide gives a tag 56 wide.
    pin(stateImage, A::Right, state, A::Right, 8);

    auto enrolled = label(12, ui::Color::whiteColor());
    enrolled->setBackgroundColor(MVLiveCell::kOrange);
    enrolled->setTextAlignment(ui::TextAlignment::Center);
    add(content, enrolled);
    pin(enrolled, A::Right, content, A::Right, -kMargin);
    pin(enrolled, A::Top, content, A::Top, kGap);
    fix(enrolled, A::Width, 50);
    fix(enrolled, A::Height, 22);
    // The names here must match the bindOutlet() names in the constructor letter for letter; they
    // are the one link between the built views and the members.
    context.connectOutlet(cell, "coverImageView", cover);
    context.connectOutlet(cell, "stateImageView", stateImage);
    context.connectOutlet(cell, "stateLabel", state);
    context.connectOutlet(cell, "enrolledLabel", enrolled);
    return cover;
}

// The line under the cover: the host's picture, the title and the count, and the host's name after her flag.
void buildInfoLine(ui::NibContext& context, MVLiveCell& cell, const ui::ViewRef& content, const ui::ViewRef& cover) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;

    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    // (56 - 36) / 2 leaves 10 above the avatar and 10 below it.
    pin(avatar, A::Top, cover, A::Bottom, (kInfoHeight - kAvatarSide) / 2);
    fix(avatar, A::Width, kAvatarSide);
    fix(avatar, A::Height, kAvatarSide);

    auto num = label(12, kDetailColor);
    num->setTextAlignment(ui::TextAlignment::Right);
    add(content, num);
    pin(num, A::Right, content, A::Right, -kMargin);
    pin(num, A::Top, cover, A::Bottom, 9);
    // A fixed width for the count keeps the title's right edge in the same place whatever the
    // number is.
    fix(num, A::Width, 110);

    auto name = label(15, kTitleColor);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kGap);
    pin(name, A::Top, cover, A::Bottom, 8);
    // The title lies between the avatar and the count, so a long one cannot run under the number.
    pin(name, A::Right, num, A::Left, -kGap);

    auto flag = ui::View::create<ui::ImageView>();
    add(content, flag);
    pin(flag, A::Left, avatar, A::Right, kGap);
    pin(flag, A::Bottom, content, A::Bottom, -10);
    // The width and the gap after the flag are kept as outlets because the fill sets both to 0 for
    // an owner without the flag.
    auto flagWidth = fix(flag, A::Width, MVLiveCell::kSignedFlagWidth);
    fix(flag, A::Height, MVLiveCell::kSignedFlagWidth);
    auto userName = label(12, kSubtitleColor);
    add(content, userName);
    // Named in full: in a unity batch the live screens' own pin, which returns nothing, may be in scope too.
    auto flagGap = MVCellLayout::pin(userName, A::Left, flag, A::Right, MVLiveCell::kSignedFlagGap);
    pin(userName, A::CenterY, flag, A::CenterY);

    auto tip = label(12, MVLiveCell::kTipGray);
    tip->setTextAlignment(ui::TextAlignment::Right);
    add(content, tip);
    pin(tip, A::Right, content, A::Right, -kMargin);
    pin(tip, A::CenterY, flag, A::CenterY);
    // The name ends 10 before the tip's fixed 150, so the two cannot overlap.
    pin(userName, A::Right, tip, A::Left, -kGap);
    fix(tip, A::Width, 150);
    context.connectOutlet(cell, "avatarImageView", avatar);
    context.connectOutlet(cell, "nameLabel", name);
    context.connectOutlet(cell, "numLabel", num);
    context.connectOutlet(cell, "tipLabel", tip);
    context.connectOutlet(cell, "userNameLabel", userName);
    context.connectOutlet(cell, "signedFlagImageView", flag);
    context.connectOutlet(cell, "signedFlagImageViewWidthCt", flagWidth);
    context.connectOutlet(cell, "signedFlagImageViewRightCt", flagGap);
}

void buildSeparator(ui::NibContext& context, MVLiveCell& cell, const ui::ViewRef& content) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;

    auto separator = ui::View::create<ui::View>();
    add(content, separator);
    pin(separator, A::Left, content, A::Left);
    pin(separator, A::Right, content, A::Right);
    pin(separator, A::Bottom, content, A::Bottom);
    // A starting value; awakeFromNib() replaces it with the height of one device pixel.
    auto separatorHeight = fix(separator, A::Height, 1);
    context.connectOutlet(cell, "separatorView", separator);
    context.connectOutlet(cell, "separatorViewHeightCt", separatorHeight);
}

// The cover comes first because the info line hangs from its bottom edge. The separator is added
// last and so lies on top at the card's lower edge.
std::vector<ui::ViewRef> buildLiveCell(ui::NibContext& context) {
    auto cell = MVCellLayout::row<MVLiveCell>(MVLiveCell::cellHeight());
    const auto& content = cell->contentView();
    const auto cover = buildCover(context, *cell, content);
    buildInfoLine(context, *cell, content, cover);
    buildSeparator(context, *cell, content);
    return {cell};
}

} // namespace

std::shared_ptr<MVLiveCell> MVLiveCell::cell() {
    return MVCellLayout::load<MVLiveCell>(kClassName, buildLiveCell);
}

// On a screen 375 wide this gives 160 + 56 = 216, on one 414 wide 176.64 + 56 = 232.64. Lists must
// use this height for the row, since the layout inside depends on it.
double MVLiveCell::cellHeight() {
    return ui::Screen::main().size().width * kCoverRatio + kInfoHeight;
}

// The bindings have to exist before the builder connects its views, which is why they are made in
// the constructor.
MVLiveCell::MVLiveCell() {
    bindOutlet("coverImageView", coverImageView_);
    bindOutlet("stateImageView", stateImageView_);
    bindOutlet("stateLabel", stateLabel_);
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("numLabel", numLabel_);
    bindOutlet("tipLabel", tipLabel_);
    bindOutlet("userNameLabel", userNameLabel_);
    bindOutlet("enrolledLabel", enrolledLabel_);
    bindOutlet("separatorView", separatorView_);
    bindOutlet("separatorViewHeightCt", separatorViewHeightCt_);
    bindOutlet("signedFlagImageView", signedFlagImageView_);
    bindOutlet("signedFlagImageViewWidthCt", signedFlagImageViewWidthCt_);
    bindOutlet("signedFlagImageViewRightCt", signedFlagImageViewRightCt_);
}

// Sets once what no fill changes: the avatar's tap, the enrolled text, the separator and the
// flag's picture. The fill later only shows or hides the enrolled tag and the flag.
void MVLiveCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorsHidden(true);
    // The avatar belongs to the cell, so its handler refers to the cell weakly; a strong reference
    // would keep both alive for good.
    if (avatarImageView_)
        avatarImageView_->addTarget(
            platform::weakCall(weakFrom(this), [](MVLiveCell& self, ui::GestureRecognizer&) { self.onAvatar(); }));
    if (enrolledLabel_)
        enrolledLabel_->setText(live_ui::text("已报名"));
    if (separatorView_)
        separatorView_->setBackgroundColor(kSeparatorColor);
    // One device pixel: 0.5 at scale 2, a third of a point at scale 3.
    if (separatorViewHeightCt_)
        separatorViewHeightCt_->setConstant(1 / ui::Screen::main().scale());
    if (signedFlagImageView_)
        signedFlagImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_teacher_signed"));
}

// The order of the tests decides the tag. An ended exhibition wins over the status, so a live
// whose status still says living is shown as playback or ended. A status that is neither living
// nor not living falls through to the same pair. `small` picks the "_small" pictures and the short
// text for a live to come.
MVLiveCell::StateTag MVLiveCell::stateTagOfLive(const MVLiveModel& live, bool small) {
    const std::string suffix = small ? "_small" : "";
    // Playback shares its picture and orange text with a live that has not started; the words
    // alone tell them apart.
    auto playback = [&] { return StateTag{live_ui::text("回放"), kOrange, "icon_live_state_not_start" + suffix}; };
    auto ended = [&] {
        return StateTag{live_ui::text("已结束"), ui::Color::whiteColor(), "icon_live_state_end" + suffix};
    };
    if (live.exhibitionStatus == MVLiveExhibitionStatusEnded)
        return live.canPlayback ? playback() : ended();
    if (live.status == MVLiveStatusLiving)
        return {live_ui::text("直播中"), ui::Color::whiteColor(), "icon_live_state_living" + suffix};
    if (live.status == MVLiveStatusNotLiving) {
        // The large tag names the start time in readable form, the small one has room for the
        // fixed words only.
        std::string text =
            small ? live_ui::text("即将开播")
                  : live_ui::fill("%@ 开播",
                                  {MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(live.startTime))});
        return {text, kOrange, "icon_live_state_not_start" + suffix};
    }
    return live.canPlayback ? playback() : ended();
}

// A name the skin has no picture for gives null, and the tag is then drawn without a background.
std::shared_ptr<ui::Image> MVLiveCell::stateTagImage(const std::string& name) {
    auto image = QBSkin::sharedManager()->imageForKey(name);
    constexpr double kTagCap = 6;
    return image ? image->resizableWithCapInsets({0, kTagCap, 0, kTagCap}) : nullptr;
}

// A running live counts the people in it now. An ended one adds buyers, replay buyers and
// third-party replay buyers, so 120, 30 and 5 read as 155. All others count the buyers alone.
std::string MVLiveCell::countTextOfLive(const MVLiveModel& live) {
    if (live.isLiving())
        return live_ui::fill("%@人在线", {MVUtils::readableNumberWithNumber(live.inLiveCount)});
    if (live.exhibitionStatus == MVLiveExhibitionStatusEnded)
        return live_ui::fill("%@人看过", {MVUtils::readableNumberWithNumber(live.buyCount + live.buyReplayCount +
                                                                            live.thirdBuyReplayCount)});
    return live_ui::fill("%@人报名", {MVUtils::readableNumberWithNumber(live.buyCount)});
}

// The price is in cents, and zero or less reads as free. A free live of 60 minutes gives "60分钟 |
// 免费".
std::string MVLiveCell::tipTextOfLive(const MVLiveModel& live) {
    const std::string minutes = live_ui::fill("%@分钟", {MVUtils::durationByMinuteStringWithDuration(live.duration)});
    const std::string price =
        live.price <= 0 ? live_ui::text("免费") : live_ui::fill("￥%@", {MVUtils::priceStringWithCent(live.price)});
    return live_ui::fill("%@ | %@", {minutes, price});
}

// A null live is stored and the views are left as they are; onAvatar() then has nothing to open.
void MVLiveCell::setCellWithLive(const std::shared_ptr<MVLiveModel>& live) {
    live_ = live;
    if (!live)
        return;
    if (coverImageView_)
        coverImageView_->setImageUrl(live->coverURLString);
    // The owner may be absent. The empty values passed below then clear the former owner's
    // pictures and name from a reused card.
    const auto& owner = live->owner;
    if (avatarImageView_) {
        avatarImageView_->setAvatarUrl(owner ? owner->avatarThumbUrl : std::nullopt);
        avatarImageView_->setHatUrl(owner ? std::optional<std::string>(owner->hatTypeImageUrl()) : std::nullopt);
        avatarImageView_->setJackUrl(owner ? owner->jackUrl() : std::nullopt);
    }
    if (userNameLabel_)
        userNameLabel_->setText(owner ? owner->nickname() : std::string());
    const bool isSigned = owner && owner->signedType() == 1;
    if (signedFlagImageView_)
        signedFlagImageView_->setHidden(!isSigned);
    // A hidden view keeps its place in the layout, so the width and the gap go to 0 too. The name
    // then starts right where the flag would, 14 + 5 = 19 further left than beside a flag.
    if (signedFlagImageViewWidthCt_)
        signedFlagImageViewWidthCt_->setConstant(isSigned ? kSignedFlagWidth : 0);
    if (signedFlagImageViewRightCt_)
        signedFlagImageViewRightCt_->setConstant(isSigned ? kSignedFlagGap : 0);

    const auto tag = stateTagOfLive(*live, false);
    if (stateLabel_) {
        stateLabel_->setText(tag.text);
        stateLabel_->setTextColor(tag.color);
    }
    if (stateImageView_)
        stateImageView_->setImage(stateTagImage(tag.image));
    if (numLabel_)
        numLabel_->setText(countTextOfLive(*live));
    // The colour uses the same test as tipTextOfLive(), price <= 0, so the orange tip is always
    // the free one. Change both together.
    if (tipLabel_) {
        tipLabel_->setText(tipTextOfLive(*live));
        tipLabel_->setTextColor(live->price <= 0 ? kOrange : kTipGray);
    }
    if (nameLabel_)
        nameLabel_->setText(live->title.value_or(""));
    if (enrolledLabel_)
        enrolledLabel_->setHidden(!live->isEnroll);
    setNeedsLayout();
}

// Reads the live of the latest fill, so a reused card opens the owner it shows now.
void MVLiveCell::onAvatar() {
    if (live_ && live_->owner)
        MVPageJumpHelper::pushDetailWithUser(live_->owner);
}
