/*
 * Lays out one student's target as a table row whose brief can be collapsed to three lines or
 * shown whole. The row's height is worked out by static methods before a cell exists, and
 * setCellWithTarget() later writes the matching heights into three constraints, so both must judge
 * the same text and expanded flag alike. Whether a row is expanded is not kept here: the caller
 * passes it to both. Taps on the chat button and the avatar go to a weakly held delegate together
 * with the target last set.
 */
#include "TargetUI/MVStudentTargetCell.h"

#include "TargetUI/MVTargetStyle.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

using A = ui::LayoutAttribute;
using namespace MVCellLayout;

constexpr double kAvatarSide = 40;
// Left edge shared by the texts, clear of the avatar. It also narrows the brief, so a change here
// has to be matched in kBriefInset, which the height measurement uses.
constexpr double kTextLeft = 60;
constexpr double kChatWidth = 70;
constexpr double kChatHeight = 28;

std::vector<ui::ViewRef> buildStudentTargetLayout(ui::NibContext& context) {
    auto cell = row<MVStudentTargetCell>(MVStudentTargetCell::kBaseHeight);
    const auto& content = cell->contentView();

    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::Top, content, A::Top, 15);
    fix(avatar, A::Width, kAvatarSide);
    fix(avatar, A::Height, kAvatarSide);

    auto chat = ui::View::create<ui::Button>();
    add(content, chat);
    pin(chat, A::Right, content, A::Right, -kMargin);
    pin(chat, A::Top, content, A::Top, 15);
    fix(chat, A::Width, kChatWidth);
    fix(chat, A::Height, kChatHeight);

    auto name = label(15, MVTargetStyle::kStudentName);
    add(content, name);
    pin(name, A::Left, content, A::Left, kTextLeft);
    pin(name, A::Top, content, A::Top, 16);
    // An upper limit and not a fixed edge: a short name keeps its natural width, while a long one
    // stops 10 points before the chat button.
    ui::LayoutConstraint::constraintWithItem(name, A::Right, ui::LayoutRelation::LessThanOrEqual, chat, A::Left, 1, -10)
        ->setActive(true);

    auto goals = label(13, MVTargetStyle::kTargetFacts);
    add(content, goals);
    pin(goals, A::Left, content, A::Left, kTextLeft);
    pin(goals, A::Right, content, A::Right, -kMargin);
    pin(goals, A::Top, content, A::Top, 42);

    auto duration = label(13, MVTargetStyle::kTargetFacts);
    add(content, duration);
    pin(duration, A::Left, content, A::Left, kTextLeft);
    pin(duration, A::Top, content, A::Top, 62);

    auto brief = label(MVStudentTargetCell::kBriefFontSize, MVTargetStyle::kBrief);
    brief->setNumberOfLines(0);
    brief->setClipsToBounds(true);
    add(content, brief);
    pin(brief, A::Left, content, A::Left, kTextLeft);
    pin(brief, A::Right, content, A::Right, -kMargin);
    pin(brief, A::Top, content, A::Top, 84);
    // Zero is a placeholder. The constraint is kept as an outlet because setCellWithTarget() sets
    // the real height for each target.
    auto briefHeight = fix(brief, A::Height, 0);

    auto showAll = label(13, MVTargetStyle::kShowAll);
    add(content, showAll);
    pin(showAll, A::Left, content, A::Left, kTextLeft);
    // The rest of the column hangs from the brief: its height, this gap and the next height push
    // the time down. With all three at zero, the time starts at 88 and ends at 104, since the
    // brief's top is at 84.
    auto briefBottom = pin(showAll, A::Top, brief, A::Bottom, 0);
    auto showAllHeight = fix(showAll, A::Height, 0);

    auto time = label(12, MVTargetStyle::kTime);
    add(content, time);
    pin(time, A::Left, content, A::Left, kTextLeft);
    pin(time, A::Top, showAll, A::Bottom, 4);
    fix(time, A::Height, 16);

    // The three constraints are connected by name like the views. Each string has to match its
    // bindOutlet() call in the constructor.
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "goalsLabel", goals);
    context.connectOutlet(*cell, "durationLabel", duration);
    context.connectOutlet(*cell, "briefLabel", brief);
    context.connectOutlet(*cell, "showAllLabel", showAll);
    context.connectOutlet(*cell, "timeLabel", time);
    context.connectOutlet(*cell, "chatButton", chat);
    context.connectOutlet(*cell, "briefLabelHeightCt", briefHeight);
    context.connectOutlet(*cell, "briefLabelBottomCt", briefBottom);
    context.connectOutlet(*cell, "showAllLabelHeightCt", showAllHeight);
    return {cell};
}

} // namespace

std::shared_ptr<MVStudentTargetCell> MVStudentTargetCell::cell() {
    MV_CHECK_MAIN_LOOP();
    return MVCellLayout::load<MVStudentTargetCell>(kClassName, buildStudentTargetLayout);
}

MVStudentTargetCell::MVStudentTargetCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("goalsLabel", goalsLabel_);
    bindOutlet("durationLabel", durationLabel_);
    bindOutlet("briefLabel", briefLabel_);
    bindOutlet("showAllLabel", showAllLabel_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("chatButton", chatButton_);
    bindOutlet("briefLabelHeightCt", briefLabelHeightCt_);
    bindOutlet("briefLabelBottomCt", briefLabelBottomCt_);
    bindOutlet("showAllLabelHeightCt", showAllLabelHeightCt_);
}

void MVStudentTargetCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVStudentTargetCell::buildUI() {
    // Lets the setup run once. A second run would add another chat action and another avatar
    // target, and one tap would then be reported twice.
    if (built_)
        return;
    built_ = true;
    // Normal and highlighted are both white, so pressing the row shows no colour change.
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    // The handlers live in views that the cell owns, so they hold it weakly; a strong pointer
    // would keep the cell from being freed.
    auto weak = weakFrom(this);
    if (auto chat = chatButton()) {
        const auto skin = QBSkin::sharedManager();
        // The language is read once, at setup. A cell that already exists keeps its images if the
        // language changes later.
        const bool chinese = MVAppConfigManager::isChineseLanguage();
        chat->setImage(skin->imageForKey(chinese ? "icon_target_chat_cn" : "icon_target_chat_en"),
                       ui::ControlStateNormal);
        chat->setImage(skin->imageForKey(chinese ? "icon_target_chat_cn_hl" : "icon_target_chat_en_hl"),
                       ui::ControlStateHighlighted);
        chat->addAction(
            [weak](ui::Control&, const ui::Event*) {
                if (auto self = weak.lock())
                    self->onChat();
            },
            ui::ControlEventTouchUpInside);
    }
    // The text is fixed, so it is set here once; setCellWithTarget() only decides whether the
    // label is visible.
    if (auto label = showAllLabel())
        label->setText(platform::localized("展开全部..."));
    if (auto avatar = avatarImageView())
        avatar->addTarget([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->onAvatar();
        });
}

// Uses the brief label's own font size, so that three times this value is the height of three
// lines in that label.
double MVStudentTargetCell::briefLineHeight() {
    MV_CHECK_MAIN_LOOP();
    return ui::Font::systemFontOfSize(kBriefFontSize).lineHeight();
}

// Measures at the width the label will have in a row as wide as the screen. If kBriefInset
// differed from the label's left and right margins, the text would wrap differently from the
// measurement and be cut off or leave a blank.
double MVStudentTargetCell::briefLabelHeightWithText(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    return UILabelQBAdditions::calculateHeightWithText(text, ui::Font::systemFontOfSize(kBriefFontSize),
                                                       ui::Screen::main().size().width - kBriefInset);
}

bool MVStudentTargetCell::isLongWithText(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    // Strictly greater, so a brief of exactly three lines isn't long. With a line height of 17,
    // for example, three lines measure 51 and stay whole, while four measure 68 and can be
    // collapsed.
    return briefLabelHeightWithText(text) > 3 * briefLineHeight();
}

bool MVStudentTargetCell::isBriefLongWithTarget(const std::shared_ptr<MVTargetModel>& target) {
    MV_CHECK_MAIN_LOOP();
    return target && isLongWithText(target->brief.value_or(""));
}

// Has three outcomes: the base height without a brief, the base plus the whole text when it is
// short or expanded, and otherwise the base plus three lines and the show-all line. It reads
// nothing from a cell, so the table can ask before one is made. A null target counts as an empty
// brief.
double MVStudentTargetCell::cellHeightWithTarget(const std::shared_ptr<MVTargetModel>& target, bool isShowAll) {
    MV_CHECK_MAIN_LOOP();
    const std::string brief = target ? target->brief.value_or("") : "";
    if (brief.empty())
        return kBaseHeight;
    // Rounded up so that a fraction of a point doesn't clip the last line: a text of 33.4 adds 34.
    if (!isLongWithText(brief) || isShowAll)
        return kBaseHeight + std::ceil(briefLabelHeightWithText(brief));
    // The gap and label height added here are the same constants that setCellWithTarget() puts
    // into the constraints; a new element below the brief has to be added in both places.
    return kBaseHeight + std::ceil(3 * briefLineHeight()) + kShowAllGap + kShowAllHeight;
}

void MVStudentTargetCell::setCellWithTarget(const std::shared_ptr<MVTargetModel>& target, bool isShowAll) {
    MV_CHECK_MAIN_LOOP();
    // Kept for the two tap handlers, which report it. A reused cell therefore reports the target
    // it shows now and not an earlier one.
    target_ = target;
    // The conditional makes a temporary, and binding it to a const reference keeps it alive until
    // the method ends. A missing target or owner leads to an empty name and no avatar address,
    // which also clears what a reused cell showed before.
    const auto& owner = target ? target->owner : nullptr;
    if (auto avatar = avatarImageView())
        avatar->setAvatarUrl(owner ? owner->avatarThumbUrl : std::nullopt);
    if (auto name = nameLabel())
        name->setText(owner ? owner->nickname() : std::string());
    const auto& subject = target ? target->subject : nullptr;
    const auto subSubject = target ? target->subSubject() : nullptr;
    if (auto goals = goalsLabel())
        goals->setText(platform::fillPlaceholders(
            platform::localized("目标：%@ · %@"),
            {subject ? subject->title.value_or("") : "", subSubject ? subSubject->title.value_or("") : ""}));
    // The duration is stored in seconds and shown in hours: 7200 fills in 2. Without a target it
    // shows 0.
    if (auto duration = durationLabel())
        duration->setText(platform::fillPlaceholders(platform::localized("时长：%@小时"),
                                                     {std::to_string(target ? target->duration / 3600 : 0)}));
    const std::string brief = target ? target->brief.value_or("") : "";
    if (auto label = briefLabel())
        label->setText(brief);
    if (auto time = timeLabel())
        time->setText(
            MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(target ? target->createTime : 0)));

    // Zeros are the answer for an empty brief. All three values are written on each call, because
    // a reused cell may still carry the heights of a longer text.
    double briefHeight = 0;
    double gap = 0;
    double showAllHeight = 0;
    // The opposite of the condition for full height in cellHeightWithTarget(), once empty briefs
    // are set aside. If the two drifted apart, the row would be too short for its content or end
    // in a blank.
    const bool collapsed = !brief.empty() && isLongWithText(brief) && !isShowAll;
    if (collapsed) {
        // Not rounded here, while the row height rounds the same three lines up, so the row has
        // less than a point to spare.
        briefHeight = 3 * briefLineHeight();
        gap = kShowAllGap;
        showAllHeight = kShowAllHeight;
    } else if (!brief.empty()) {
        briefHeight = std::ceil(briefLabelHeightWithText(brief));
    }
    // Zero lifts the line limit. With 3, the label itself ends the text after the third line
    // instead of having it cut by its height.
    if (auto label = briefLabel())
        label->setNumberOfLines(collapsed ? 3 : 0);
    if (auto ct = briefLabelHeightCt())
        ct->setConstant(briefHeight);
    if (auto ct = briefLabelBottomCt())
        ct->setConstant(gap);
    if (auto ct = showAllLabelHeightCt())
        ct->setConstant(showAllHeight);
    if (auto label = showAllLabel())
        label->setHidden(!collapsed);
    // Asks for a layout pass, so the new constants take effect on a reused cell as well.
    setNeedsLayout();
}

// Does nothing once the delegate is gone. The target passed on may be null if none was set, so the
// receiver has to allow for that.
void MVStudentTargetCell::onChat() {
    MV_CHECK_MAIN_LOOP();
    if (auto d = delegate_.lock())
        d->chatClickedAtCell(*this, target_);
}

// Follows the same path as onChat() but through its own delegate call, so the receiver can tell
// the two taps apart.
void MVStudentTargetCell::onAvatar() {
    MV_CHECK_MAIN_LOOP();
    if (auto d = delegate_.lock())
        d->avatarClickedAtCell(*this, target_);
}
