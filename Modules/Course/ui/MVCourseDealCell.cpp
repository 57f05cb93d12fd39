/*
 * Builds, fills and wires the row for one purchase of class time. cell() loads it through
 * buildCourseDealCell, whose outlet names the constructor has bound to fields, and awakeFromNib
 * then does the setup that needs those views. setCellWithCourseDealInfo keeps the purchase and
 * switches the row between its running and its over look. Taps on the avatar and the call button
 * go to the delegate together with data from the kept purchase.
 */
#include "CourseUI/MVCourseDealCell.h"

#include "CourseUI/MVCourseRowsLayout.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

namespace {

constexpr double kDealGap = 10;
constexpr double kDealFlagHeight = 16;
constexpr double kDealCallWidth = 60;
constexpr double kDealCallHeight = 30;

std::vector<ui::ViewRef> buildCourseDealCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCourseDealCell>(MVCourseDealCell::cellHeight());
    const auto& content = cell->contentView();
    // A side of 50 in a row of 88 leaves 19 points above and below; on a pad 60 in 103 leaves
    // 21.5.
    const double side = MVCourseRowsLayout::byIdiom(50, 60);
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, side, side});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, side);
    fix(avatar, A::Height, side);

    auto call = ui::View::create<ui::Button>();
    add(content, call);
    pin(call, A::Right, content, A::Right, -kMargin);
    pin(call, A::CenterY, content, A::CenterY);
    fix(call, A::Width, kDealCallWidth);
    fix(call, A::Height, kDealCallHeight);
    // The cell owns the button through its content view, so a strong reference to the cell in this
    // action would form a cycle and keep both alive. With the weak one, a tap after the cell is
    // gone does nothing.
    call->addAction(platform::weakCall(std::weak_ptr<MVCourseDealCell>(cell),
                                       [](MVCourseDealCell& self, ui::Control&, const ui::Event*) { self.onCall(); }),
                    ui::ControlEventTouchUpInside);

    // Takes the same place at the right edge as the call button. That works because
    // setCellWithCourseDealInfo hides one whenever it shows the other.
    auto tip = label(13, kDetailColor);
    tip->setTextAlignment(ui::TextAlignment::Right);
    add(content, tip);
    pin(tip, A::Right, content, A::Right, -kMargin);
    pin(tip, A::CenterY, content, A::CenterY);

    auto flag = ui::View::create<ui::View>();
    flag->setBackgroundColor(kGreenColor);
    add(content, flag);
    pin(flag, A::Left, avatar, A::Right, kDealGap);
    pin(flag, A::Top, content, A::Top, MVCourseRowsLayout::byIdiom(14, 18));
    fix(flag, A::Height, kDealFlagHeight);
    // The flag starts with no width, as for a course that is not official. The constraint is kept
    // so that it can be changed for each purchase.
    auto flagWidth = fix(flag, A::Width, 0);
    auto flagText = label(11, ui::Color::whiteColor());
    add(flag, flagText);
    pin(flagText, A::CenterX, flag, A::CenterX);
    pin(flagText, A::CenterY, flag, A::CenterY);

    auto name = label(15, MVCourseDealCell::kRunningTitleColor);
    add(content, name);
    // With the flag at width 0 and this gap at 0, the title starts 10 points after the avatar, in
    // line with the minutes and the expiry below. The gap is kept as an outlet because it has to
    // change along with the flag's width.
    auto leading = pin(name, A::Left, flag, A::Right, 0);
    pin(name, A::CenterY, flag, A::CenterY);
    // A hidden view still takes part in layout, so the title ends at the same place whether or not
    // the call button shows.
    pin(name, A::Right, call, A::Left, -kDealGap);

    auto total = label(13, MVCourseDealCell::kRunningTotalColor);
    add(content, total);
    pin(total, A::Left, avatar, A::Right, kDealGap);
    pin(total, A::CenterY, content, A::CenterY);
    auto left = label(13, MVCourseDealCell::kRunningLeftColor);
    add(content, left);
    // The minutes left follow directly after the minutes bought, so they shift as that text grows
    // or shrinks.
    pin(left, A::Left, total, A::Right, 4);
    pin(left, A::CenterY, total, A::CenterY);

    auto validity = label(12, kDetailColor);
    add(content, validity);
    pin(validity, A::Left, avatar, A::Right, kDealGap);
    pin(validity, A::Bottom, content, A::Bottom, -MVCourseRowsLayout::byIdiom(12, 16));

    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "courseNameLabel", name);
    // The outlet names differ from the content: priceLabel shows the minutes left and timeLabel
    // the minutes bought.
    context.connectOutlet(*cell, "priceLabel", left);
    context.connectOutlet(*cell, "timeLabel", total);
    context.connectOutlet(*cell, "validityLabel", validity);
    context.connectOutlet(*cell, "tipLabel", tip);
    context.connectOutlet(*cell, "bnCall", call);
    context.connectOutlet(*cell, "officialFlagView", flag);
    context.connectOutlet(*cell, "officialFlagLabel", flagText);
    context.connectOutlet(*cell, "officialFlagViewWidthCt", flagWidth);
    context.connectOutlet(*cell, "courseNameLabelLeadingCt", leading);
    return {cell};
}

// Gives the words for a purchase that is over. Any flag other than these three, including the one
// for a running purchase, gives an empty string.
std::string endStateText(int64_t finishFlag) {
    switch (finishFlag) {
    case MVCourseFinishFlagFinished:
        return platform::localized("已完成");
    case MVCourseFinishFlagRefunded:
        return platform::localized("已退款");
    case MVCourseFinishFlagExpired:
        return platform::localized("已过期");
    default:
        return {};
    }
}

} // namespace

std::shared_ptr<MVCourseDealCell> MVCourseDealCell::cell() {
    return MVCellLayout::load<MVCourseDealCell>(kClassName, buildCourseDealCell);
}

double MVCourseDealCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(88, 103);
}

// Each name has to be spelled as in buildCourseDealCell, since the string is the only link between
// a view and its field.
MVCourseDealCell::MVCourseDealCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("courseNameLabel", courseNameLabel_);
    bindOutlet("priceLabel", priceLabel_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("validityLabel", validityLabel_);
    bindOutlet("tipLabel", tipLabel_);
    bindOutlet("bnCall", bnCall_);
    bindOutlet("officialFlagView", officialFlagView_);
    bindOutlet("officialFlagLabel", officialFlagLabel_);
    bindOutlet("officialFlagViewWidthCt", officialFlagViewWidthCt_);
    bindOutlet("courseNameLabelLeadingCt", courseNameLabelLeadingCt_);
}

void MVCourseDealCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    // Has to wait until loading is done: in the constructor the outlets are still null, and no
    // shared pointer owns the cell yet for sharedFrom to return.
    buildUI();
}

void MVCourseDealCell::buildUI() {
    setSeparatorsHidden(true);
    if (avatarImageView_) {
        // The avatar belongs to the cell and holds this handler, so the handler may keep only a
        // weak reference.
        std::weak_ptr<MVCourseDealCell> weak = sharedFrom(this);
        avatarImageView_->addTarget([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->avatarImageViewClicked();
        });
    }
    if (bnCall_) {
        const auto skin = QBSkin::sharedManager();
        // The language is read once, when the row is loaded, so a row that already exists keeps
        // its icons if the language changes later.
        const bool chinese = MVAppConfigManager::isChineseLanguage();
        bnCall_->setImage(skin->imageForKey(chinese ? "icon_course_call_cn" : "icon_course_call_en"),
                          ui::ControlStateNormal);
        bnCall_->setImage(skin->imageForKey(chinese ? "icon_course_call_cn_hl" : "icon_course_call_en_hl"),
                          ui::ControlStateHighlighted);
    }
    if (officialFlagView_) {
        officialFlagView_->layer().setCornerRadius(kFlagCorner);
        // Cuts the flag's contents to the rounded corners.
        officialFlagView_->setClipsToBounds(true);
    }
    if (officialFlagLabel_)
        officialFlagLabel_->setText(platform::localized("官方"));
}

void MVCourseDealCell::setCellWithCourseDealInfo(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    // Stored before the null check, so a null purchase also replaces the old one and later taps
    // report null. The views keep their last contents in that case.
    courseDealInfo_ = courseDealInfo;
    if (!courseDealInfo)
        return;
    const auto& course = courseDealInfo->courseInfo;
    // Runs for each purchase, official or not, so a reused row also loses a flag it no longer
    // needs. A purchase without a course counts as not official.
    if (officialFlagView_ && officialFlagLabel_)
        MVCourseRowsLayout::showFlag(*officialFlagView_, *officialFlagLabel_, officialFlagViewWidthCt_,
                                     courseNameLabelLeadingCt_, course && course->type == MVCourseTypeOfficial,
                                     kFlagPadding, kFlagGap);
    if (courseNameLabel_)
        courseNameLabel_->setText(course ? course->title.value_or("") : std::string());
    if (priceLabel_)
        priceLabel_->setText(MVCourseRowsLayout::format("(剩%@分钟)", {courseDealInfo->leftByMinuteString()}));
    if (timeLabel_)
        timeLabel_->setText(
            MVCourseRowsLayout::format("共%@分钟_course_deal_cell", {courseDealInfo->durationByMinuteString()}));
    // An expiry of 0 or below means no limit; from 1 upwards it is a time, shown as a date.
    if (validityLabel_)
        validityLabel_->setText(
            courseDealInfo->expire < 1
                ? platform::localized("永久有效")
                : MVCourseRowsLayout::format("有效期至：%@", {MVUtils::readableYMDHSFromNowWithTime(
                                                                 static_cast<double>(courseDealInfo->expire))}));
    // Without a teacher both URLs are cleared, so a reused row does not show the teacher of
    // another purchase.
    if (avatarImageView_) {
        const auto& teacher = courseDealInfo->ownerUser;
        avatarImageView_->setAvatarUrl(teacher ? teacher->avatarThumbUrl : std::nullopt);
        avatarImageView_->setJackUrl(teacher ? teacher->jackUrl() : std::nullopt);
    }
    // Only the None flag counts as running. An unknown flag is treated as over: the call button
    // goes, and the tip shows but is empty.
    const bool running = courseDealInfo->finishFlag == MVCourseFinishFlagNone;
    if (bnCall_)
        bnCall_->setHidden(!running);
    if (tipLabel_) {
        tipLabel_->setHidden(running);
        tipLabel_->setText(running ? std::string() : endStateText(courseDealInfo->finishFlag));
    }
    // The colours are set in both cases because a reused row may come from a purchase in the other
    // state.
    if (courseNameLabel_)
        courseNameLabel_->setTextColor(running ? kRunningTitleColor : kOverTitleColor);
    if (priceLabel_)
        priceLabel_->setTextColor(running ? kRunningLeftColor : kOverTimeColor);
    if (timeLabel_)
        timeLabel_->setTextColor(running ? kRunningTotalColor : kOverTimeColor);
}

// Passes a null user when the row has no purchase or the purchase has no teacher, so the delegate
// has to allow for that. If the delegate is gone the tap is dropped.
void MVCourseDealCell::avatarImageViewClicked() {
    if (auto delegate = delegate_.lock())
        delegate->avatarClickedAtCell(*this, courseDealInfo_ ? courseDealInfo_->ownerUser : nullptr);
}

// Hands over the purchase from the latest setCellWithCourseDealInfo call, which may be null.
void MVCourseDealCell::onCall() {
    if (auto delegate = delegate_.lock())
        delegate->callButtonClickedAtCell(*this, courseDealInfo_);
}
