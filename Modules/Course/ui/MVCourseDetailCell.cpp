/*
 * Builds and fills the row with a course's facts: length, price, validity and a brief that folds
 * when it is long. cell() loads the views and connects them by name, and buildUI then sets the
 * fixed captions and their width. setCellWithCourse writes the facts and leaves the brief to
 * setBrief, which measures the text and sets height, gap and line limit to match. The row does not
 * hold the fold state: a tap goes to the delegate, and the host passes the new state in with the
 * next setCellWithCourse call.
 */
#include "CourseUI/MVCourseDetailCell.h"

#include "CourseUI/MVCourseRowsLayout.h"

#include "AppConfig/MVAppConfigManager.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "ui/Font.h"
#include "ui/Screen.h"
#include "ui/Text.h"

#include <cmath>

namespace {

constexpr double kInfoRowGap = 12;
constexpr double kInfoValueGap = 15;
constexpr double kInfoStampSide = 60;
constexpr double kInfoRulesSide = 16;
constexpr ui::Color kInfoPriceColor = MVPalette::kOrange;

// Shared by both measuring methods and equal in size to the label's font; a different size here
// would give the label a wrong height.
ui::Font briefFont() {
    return ui::Font::systemFontOfSize(MVCourseDetailCell::kBriefFontSize);
}

// The brief's width in the row: the margins, the gap after the caption and the caption column.
double briefWidth() {
    // Of the 45 points, 15 are kInfoValueGap and the other 30 the two side margins, so a change to
    // the brief's pins must be made here too. On a screen 375 wide, a caption column of 61 would
    // leave 269. The width comes from the screen, not the row, so it is known before layout.
    return ui::Screen::main().size().width - 45 - MVCourseRowsLayout::captionWidth();
}

std::vector<ui::ViewRef> buildCourseDetailCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCourseDetailCell>(200);
    const auto& content = cell->contentView();
    // Captions of one line each, so that a row taller than measured cannot stretch them.
    const double lineHeight = std::ceil(ui::Font::systemFontOfSize(15).lineHeight());
    // Stacks the captions: each hangs 12 points below the one before, and the first, with nothing
    // above it, starts at the top margin. The width of 61 is only a start value that buildUI
    // replaces through the width outlet.
    auto caption = [&](const std::shared_ptr<ui::View>& above, const char* outlet, const char* widthOutlet) {
        auto text = label(15, kSubtitleColor);
        add(content, text);
        fix(text, A::Height, lineHeight);
        pin(text, A::Left, content, A::Left, kMargin);
        if (above)
            pin(text, A::Top, above, A::Bottom, kInfoRowGap);
        else
            pin(text, A::Top, content, A::Top, kMargin);
        context.connectOutlet(*cell, outlet, text);
        context.connectOutlet(*cell, widthOutlet, fix(text, A::Width, 61));
        return text;
    };
    // Has no right edge pinned, so the label is as wide as its text and whatever is pinned after
    // it, such as the original price or the rules button, follows closely.
    auto value = [&](const std::shared_ptr<ui::Label>& beside, const char* outlet, ui::Color color) {
        auto text = label(15, color);
        add(content, text);
        pin(text, A::Left, beside, A::Right, kInfoValueGap);
        pin(text, A::CenterY, beside, A::CenterY);
        context.connectOutlet(*cell, outlet, text);
        return text;
    };

    auto sTime = caption(nullptr, "sTimeLabel", "sTimeLabelWidthCt");
    value(sTime, "timeLabel", kTitleColor);
    auto sPrice = caption(sTime, "sPriceLabel", "sPriceLabelWidthCt");
    auto price = value(sPrice, "priceLabel", kInfoPriceColor);
    auto original = label(14, MVCourseRowsLayout::kOriginalPriceColor);
    add(content, original);
    pin(original, A::Left, price, A::Right, 8);
    pin(original, A::CenterY, price, A::CenterY);
    context.connectOutlet(*cell, "originalPriceLabel", original);
    auto sValidity = caption(sPrice, "sValidityLabel", "sValidityLabelWidthCt");
    auto validity = value(sValidity, "validityLabel", kTitleColor);
    // The course rules: a small round "?" beside the validity.
    auto rules = textButton(12, kDetailColor);
    rules->setTitle("?", ui::ControlStateNormal);
    rules->layer().setBorderColor(kDetailColor);
    rules->layer().setBorderWidth(1);
    // Half the side, 8 of 16 points, turns the square into a circle.
    rules->layer().setCornerRadius(kInfoRulesSide / 2);
    add(content, rules);
    pin(rules, A::Left, validity, A::Right, 6);
    pin(rules, A::CenterY, validity, A::CenterY);
    fix(rules, A::Width, kInfoRulesSide);
    fix(rules, A::Height, kInfoRulesSide);
    // The action name is matched as a string with the one bound in the constructor, including the
    // colon.
    context.connectAction(*rules, ui::ControlEventTouchUpInside, *cell, "onValidity:");
    auto sBrief = caption(sValidity, "sBriefLabel", "sBriefLabelWidthCt");

    auto brief = label(MVCourseDetailCell::kBriefFontSize, kTitleColor);
    brief->setNumberOfLines(0);
    brief->setClipsToBounds(true);
    add(content, brief);
    pin(brief, A::Left, sBrief, A::Right, kInfoValueGap);
    pin(brief, A::Right, content, A::Right, -kMargin);
    // Tops are aligned, not centres as for the other values, because the brief can run over
    // several lines while its caption has one.
    pin(brief, A::Top, sBrief, A::Top);
    // Holds the brief at no height until setBrief puts in the measured one.
    auto height = fix(brief, A::Height, 0);
    // Just below required: a host that gives the row more height than it measured keeps the facts at the top.
    auto bottom = ui::anchor(content, A::Bottom).equalTo(ui::anchor(brief, A::Bottom), MVCourseDetailCell::kBottomGap);
    bottom->setPriority(ui::kLayoutPriorityRequired - 1);
    bottom->setActive(true);
    auto showAll = label(13, kGreenColor);
    add(content, showAll);
    pin(showAll, A::Left, brief, A::Left);
    // The hint sits below the brief, inside the bottom gap, so the folded gap has to be large
    // enough for 8 points plus the hint's line.
    pin(showAll, A::Top, brief, A::Bottom, 8);
    // Over the brief and the hint: a tap anywhere there folds or unfolds.
    auto showAllButton = ui::View::create<ui::Button>();
    // Added after the brief and the hint so that it lies on top of them and gets the taps.
    add(content, showAllButton);
    pin(showAllButton, A::Left, brief, A::Left);
    pin(showAllButton, A::Right, brief, A::Right);
    pin(showAllButton, A::Top, brief, A::Top);
    pin(showAllButton, A::Bottom, content, A::Bottom);
    context.connectAction(*showAllButton, ui::ControlEventTouchUpInside, *cell, "onShowAll:");

    auto stamp = ui::View::create<ui::ImageView>();
    add(content, stamp);
    pin(stamp, A::Top, content, A::Top, 10);
    pin(stamp, A::Right, content, A::Right, -kMargin);
    fix(stamp, A::Width, kInfoStampSide);
    fix(stamp, A::Height, kInfoStampSide);

    context.connectOutlet(*cell, "briefLabel", brief);
    context.connectOutlet(*cell, "showAllLabel", showAll);
    context.connectOutlet(*cell, "bnShowAll", showAllButton);
    context.connectOutlet(*cell, "bnValidity", rules);
    context.connectOutlet(*cell, "stopImageView", stamp);
    context.connectOutlet(*cell, "briefLabelHeightCt", height);
    context.connectOutlet(*cell, "briefLabelBottomCt", bottom);
    return {cell};
}

// Does nothing when the constraint was not connected.
void setWidth(const ui::LayoutConstraintRef& constraint, double width) {
    if (constraint)
        constraint->setConstant(width);
}

} // namespace

std::shared_ptr<MVCourseDetailCell> MVCourseDetailCell::cell() {
    return MVCellLayout::load<MVCourseDetailCell>(kClassName, buildCourseDetailCell);
}

MVCourseDetailCell::MVCourseDetailCell() {
    bindOutlet("sTimeLabel", sTimeLabel_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("sPriceLabel", sPriceLabel_);
    bindOutlet("priceLabel", priceLabel_);
    bindOutlet("originalPriceLabel", originalPriceLabel_);
    bindOutlet("sValidityLabel", sValidityLabel_);
    bindOutlet("validityLabel", validityLabel_);
    bindOutlet("bnValidity", bnValidity_);
    bindOutlet("sBriefLabel", sBriefLabel_);
    bindOutlet("briefLabel", briefLabel_);
    bindOutlet("showAllLabel", showAllLabel_);
    bindOutlet("bnShowAll", bnShowAll_);
    bindOutlet("stopImageView", stopImageView_);
    bindOutlet("sTimeLabelWidthCt", sTimeLabelWidthCt_);
    bindOutlet("sPriceLabelWidthCt", sPriceLabelWidthCt_);
    bindOutlet("sValidityLabelWidthCt", sValidityLabelWidthCt_);
    bindOutlet("sBriefLabelWidthCt", sBriefLabelWidthCt_);
    bindOutlet("briefLabelHeightCt", briefLabelHeightCt_);
    bindOutlet("briefLabelBottomCt", briefLabelBottomCt_);
    // These names must equal the ones given to connectAction in the builder, or the taps reach no
    // method.
    bindAction("onShowAll:", [this](ui::Control&) { onShowAll(); });
    bindAction("onValidity:", [this](ui::Control&) { onValidity(); });
}

void MVCourseDetailCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    // Runs only now because the labels and constraints it sets are still null in the constructor.
    buildUI();
}

void MVCourseDetailCell::buildUI() {
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::whiteColor());
    // The same colour as the normal state, so pressing the row does not make it flash.
    setContentViewHighlightedColor(ui::Color::whiteColor());
    const double width = MVCourseRowsLayout::captionWidth();
    for (const auto* constraint :
         {&sTimeLabelWidthCt_, &sPriceLabelWidthCt_, &sValidityLabelWidthCt_, &sBriefLabelWidthCt_})
        setWidth(*constraint, width);
    // Holds pointers to the fields, so a label that was not connected can be skipped in the loop
    // without being touched.
    const std::pair<const std::shared_ptr<ui::Label>*, const char*> captions[] = {
        {&sTimeLabel_, "课程时长"},  {&sPriceLabel_, "课程总价"},     {&sValidityLabel_, "有效期限"},
        {&sBriefLabel_, "课程简介"}, {&showAllLabel_, "展开全部..."},
    };
    for (const auto& [label, text] : captions)
        if (*label)
            (*label)->setText(platform::localized(text));
}

// Height of the whole text without a line limit, at the width and font the row uses. It depends on
// nothing stored in the row, so the result holds for any row showing the same text.
double MVCourseDetailCell::briefLabelHeightWithText(const std::string& text) {
    return UILabelQBAdditions::calculateHeightWithText(text, briefFont(), briefWidth());
}

// Gives the average height of a line by dividing the measured height by the number of lines: 90
// points over 5 lines gives 18. Text that yields no lines or no height, such as an empty brief,
// falls back to the font's line height, which also avoids a division by zero.
double MVCourseDetailCell::briefLineHeightWithText(const std::string& text) {
    ui::TextStyle style;
    style.font = briefFont();
    style.numberOfLines = 0;
    style.lineBreakMode = ui::LineBreakMode::WordWrap;
    const auto metrics = ui::measureText(text, style, briefWidth());
    if (metrics.lineCount <= 0 || !(metrics.size.height > 0))
        return style.font.lineHeight();
    return metrics.size.height / metrics.lineCount;
}

// With lines of 17.9 points, five lines make 89.5 and round up to 90; a text measured at 90 is not
// above that and counts as short. Six lines measure 107.4, rounded to 108, and count as long.
bool MVCourseDetailCell::isLongWithText(const std::string& text) {
    // The measured height is rounded up to whole points, so five lines compare with five lines rounded the same
    // way: a text of exactly five lines is short.
    return briefLabelHeightWithText(text) > std::ceil(kFoldLines * briefLineHeightWithText(text));
}

// A missing course is not long, and a course without text is measured as an empty string.
bool MVCourseDetailCell::isBriefLongWithCourse(const std::shared_ptr<MVCourseInfoModel>& course) {
    return course && isLongWithText(course->text.value_or(""));
}

void MVCourseDetailCell::setCellWithCourse(const std::shared_ptr<MVCourseInfoModel>& course, int64_t referId,
                                           bool isShowAll,
                                           const std::shared_ptr<MVCourseDetailCellDelegate>& delegate) {
    // Course, refer id and delegate are stored even when the course is null; the views then keep
    // what they showed before.
    course_ = course;
    referId_ = referId;
    delegate_ = delegate;
    if (!course)
        return;
    if (timeLabel_)
        timeLabel_->setText(MVCourseRowsLayout::minutesText(course->durationByMinuteString()));
    if (priceLabel_)
        priceLabel_->setText(MVCourseRowsLayout::priceText(*course));
    // A period of 0 is no limit, not zero days.
    if (validityLabel_)
        validityLabel_->setText(course->periodString());
    // The text is built only for a discounted course. Otherwise the label is just hidden, and any
    // older text in it stays unseen.
    if (originalPriceLabel_) {
        const bool discounted = course->hasDiscount();
        originalPriceLabel_->setHidden(!discounted);
        if (discounted)
            originalPriceLabel_->setAttributedText(MVCourseRowsLayout::originalPriceText(*course));
    }
    if (stopImageView_) {
        // A paused course is not for sale whether or not it is also full.
        const char* stamp = nullptr;
        const bool chinese = MVAppConfigManager::isChineseLanguage();
        // The order matters: a course that is both shut and full gets the stop stamp.
        if (course->isShut)
            stamp = chinese ? "icon_course_stop_cn" : "icon_course_stop_en";
        else if (course->isFull)
            stamp = chinese ? "icon_course_full_cn" : "icon_course_full_en";
        // With no stamp the view is hidden and its image dropped, so a reused row does not show
        // the stamp of another course.
        stopImageView_->setHidden(!stamp);
        stopImageView_->setImage(stamp ? QBSkin::sharedManager()->imageForKey(stamp) : nullptr);
    }
    setBrief(course->text.value_or(""), isShowAll);
}

// Sets all that depends on the brief's length in one place. These settings must agree: a line
// limit without the matching height, or the reverse, would cut the text or leave empty space.
void MVCourseDetailCell::setBrief(const std::string& text, bool isShowAll) {
    if (briefLabel_)
        briefLabel_->setText(text);
    const double height = briefLabelHeightWithText(text);
    // The same test as isLongWithText, written out here so that the height measured above can be
    // used again for the label.
    const bool isLong = height > std::ceil(kFoldLines * briefLineHeightWithText(text));
    const bool folded = isLong && !isShowAll;
    // Folded, the label is as high as five lines, 89.5 points for lines of 17.9. Otherwise it
    // takes the full height rounded up, so that the last line is not clipped.
    if (briefLabelHeightCt_)
        briefLabelHeightCt_->setConstant(folded ? kFoldLines * briefLineHeightWithText(text) : std::ceil(height));
    // The folded gap makes room for the hint below the brief; unfolded, the hint is hidden and the
    // normal gap is enough.
    if (briefLabelBottomCt_)
        briefLabelBottomCt_->setConstant(folded ? kFoldedBottomGap : kBottomGap);
    // Zero means no limit, so a reused row that was folded shows its full text again.
    if (briefLabel_)
        briefLabel_->setNumberOfLines(folded ? kFoldLines : 0);
    // The hint shows only while folded, but the button below stays active for each long brief, so
    // an unfolded one can be folded again by a tap. A short brief has neither.
    if (showAllLabel_)
        showAllLabel_->setHidden(!folded);
    if (bnShowAll_)
        bnShowAll_->setHidden(!isLong);
    setNeedsLayout();
}

// Changes nothing in the row itself. The host has to flip its own state, measure the row again and
// pass the new isShowAll to setCellWithCourse.
void MVCourseDetailCell::onShowAll() {
    if (auto delegate = delegate_.lock())
        delegate->showAllClicked();
}

// Opens the rules page directly, without asking the delegate, and the page is the same for each
// course.
void MVCourseDetailCell::onValidity() {
    MVWebPageJumpHelper::pushStaticWebPageWithType(kCourseRulesPageType);
}
