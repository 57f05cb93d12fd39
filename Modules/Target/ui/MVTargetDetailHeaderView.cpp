/*
 * Builds and fills a picture card: a cover, a title, a line of progress text and a bar. The
 * factory registers a layout written in code under the class's nib name, then loads the card from
 * it; the constructor binds the names through which that layout hands over its parts. The two
 * setters, one for a target and one for a purchase, write the cover and texts and store the share
 * in progress_. They then call layoutProgress, which layoutSubviews calls again after a layout
 * pass, so the bar follows the track's width. Durations are in seconds throughout.
 */
#include "TargetUI/MVTargetDetailHeaderView.h"

#include "TargetUI/MVTargetStyle.h"

#include "Catalogue/MVCourseCategoryManager.h"
#include "Course/MVCourseInfoModel.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using A = ui::LayoutAttribute;
using namespace MVCellLayout;

// A subject's cover: its own, else the catalogue's subject of that id.
std::optional<std::string> subjectCoverUrl(int64_t subjectId, const std::optional<std::string>& own) {
    // An empty string counts as no cover, so the catalogue is asked in that case too.
    if (own && !own->empty())
        return own;
    // The catalogue may lack the subject or its cover; both end in nullopt, so callers don't get
    // an empty URL from here.
    auto listed = MVCourseCategoryManager::sharedManager()->categoryWithId(subjectId);
    return listed && listed->coverImageUrl && !listed->coverImageUrl->empty() ? listed->coverImageUrl : std::nullopt;
}

// Searches mvImages before introPics. Null entries and entries without a URL are skipped, so a gap
// at the front does not hide a later picture.
std::optional<std::string> firstPictureUrl(const MVCourseInfoModel& course) {
    for (const auto* pictures : {&course.mvImages, &course.introPics})
        for (const auto& picture : *pictures)
            if (picture && picture->oriUrl && !picture->oriUrl->empty())
                return picture->oriUrl;
    return std::nullopt;
}

constexpr double kSide = 20;
constexpr double kTrackHeight = 6;
constexpr double kBadgeWidth = 76;
constexpr double kBadgeHeight = 30;
// Half of kBadgeHeight, which makes the badge's ends full half circles; change the two together.
constexpr double kBadgeRadius = 15;

// A format's "%%" as the one percent sign it stands for; the values filled in are numbers.
std::string percentFormat(const char* key) {
    std::string format = platform::localized(key);
    // The search resumes after the sign just written, so "%%%%" becomes "%%" and does not shrink
    // to a single "%".
    for (size_t at = format.find("%%"); at != std::string::npos; at = format.find("%%", at + 1))
        format.replace(at, 2, "%");
    return format;
}

// A whole number of a double, held inside the 64-bit range (a huge negative share would not fit).
int64_t clampedInteger(double value) {
    // Just under the int64_t maximum of about 9.22e18: casting a double outside the integer's
    // range is undefined behaviour.
    constexpr double kLimit = 9.2e18;
    // Clamping does not bring NaN into range, so it gets its answer before the cast.
    if (std::isnan(value))
        return 0;
    // The cast cuts toward zero, 66.9 to 66; a caller that wants the nearest number rounds first.
    return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

// Builds the card's views and constraints in code. Parts are added from back to front: cover,
// dimming, then badge, texts, track and fill.
std::vector<ui::ViewRef> buildHeaderLayout(ui::NibContext& context) {
    const double width = ui::Screen::main().size().width;
    auto header = ui::View::create<MVTargetDetailHeaderView>();
    header->setFrame({0, 0, width, MVTargetDetailHeaderView::heightForWidth(width)});
    header->setClipsToBounds(true);

    auto cover = ui::View::create<MVImageView>();
    cover->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill scales a picture past the view's edges when their shapes differ, so the overflow
    // is cut off.
    cover->setClipsToBounds(true);
    add(header, cover);
    pin(cover, A::Left, header, A::Left);
    pin(cover, A::Right, header, A::Right);
    pin(cover, A::Top, header, A::Top);
    pin(cover, A::Bottom, header, A::Bottom);

    // Goes in after the cover and before the texts, so that it darkens the picture but not the
    // writing.
    auto dimming = ui::View::create();
    dimming->setBackgroundColor(MVTargetStyle::kCoverDimming);
    dimming->setUserInteractionEnabled(false);
    add(header, dimming);
    pin(dimming, A::Left, header, A::Left);
    pin(dimming, A::Right, header, A::Right);
    pin(dimming, A::Top, header, A::Top);
    pin(dimming, A::Bottom, header, A::Bottom);

    auto badge = ui::View::create<ui::Button>();
    badge->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    badge->setTitleColor(MVTargetStyle::kCardText, ui::ControlStateNormal);
    badge->setBackgroundColor(MVTargetStyle::kEnterBadge);
    add(header, badge);
    pin(badge, A::Right, header, A::Right, -kSide);
    pin(badge, A::CenterY, header, A::CenterY);
    fix(badge, A::Width, kBadgeWidth);
    fix(badge, A::Height, kBadgeHeight);

    auto title = label(18, MVTargetStyle::kCardText);
    title->setFont(ui::Font::boldSystemFontOfSize(18));
    add(header, title);
    pin(title, A::Left, header, A::Left, kSide);
    // The title ends 6 points above the centre line and the progress text starts 6 below it, which
    // leaves 12 points between them.
    pin(title, A::Bottom, header, A::CenterY, -6);
    // An upper limit rather than an equality: a short title keeps its own width, a long one stops
    // 10 points before the badge.
    ui::LayoutConstraint::constraintWithItem(title, A::Right, ui::LayoutRelation::LessThanOrEqual, badge, A::Left, 1,
                                             -10)
        ->setActive(true);

    // Both setters hide this label; it hangs from the title, so it has no position of its own to
    // maintain.
    auto sub = label(13, MVTargetStyle::kCardText);
    add(header, sub);
    pin(sub, A::Left, title, A::Left);
    pin(sub, A::Top, title, A::Bottom, 2);

    auto progressText = label(13, MVTargetStyle::kCardText);
    add(header, progressText);
    pin(progressText, A::Left, header, A::Left, kSide);
    pin(progressText, A::Top, header, A::CenterY, 6);

    auto track =
        ui::View::create<ui::ImageView>(UIImageQBAdditions::imageWithColor(MVTargetStyle::kProgressTrack, {1, 1}));
    track->layer().setCornerRadius(kTrackHeight / 2);
    track->setClipsToBounds(true);
    add(header, track);
    // With kSide on both sides the track is 335 points wide on a 375-point card.
    pin(track, A::Left, header, A::Left, kSide);
    pin(track, A::Right, header, A::Right, -kSide);
    pin(track, A::Bottom, header, A::Bottom, -kSide);
    fix(track, A::Height, kTrackHeight);

    auto fill =
        ui::View::create<ui::ImageView>(UIImageQBAdditions::imageWithColor(MVTargetStyle::kProgressFill, {1, 1}));
    fill->layer().setCornerRadius(kTrackHeight / 2);
    fill->setClipsToBounds(true);
    add(header, fill);
    pin(fill, A::Left, track, A::Left);
    pin(fill, A::Top, track, A::Top);
    pin(fill, A::Bottom, track, A::Bottom);
    // The fill starts empty. It has no right-hand pin, so this constant alone sets its width, and
    // layoutProgress changes it through the outlet.
    auto fillWidth = fix(fill, A::Width, 0);

    // These names must match the strings bound in the constructor, or the members behind them are
    // not filled.
    context.connectOutlet(*header, "coverImageView", cover);
    context.connectOutlet(*header, "titleLabel", title);
    context.connectOutlet(*header, "subLabel", sub);
    context.connectOutlet(*header, "progressLabel", progressText);
    context.connectOutlet(*header, "progressBackgroundImageView", track);
    context.connectOutlet(*header, "progressImageView", fill);
    context.connectOutlet(*header, "progressImageViewWidthCt", fillWidth);
    context.connectOutlet(*header, "enterButton", badge);
    return {header};
}

} // namespace

// The layout is registered on the first call; later calls find the name taken and just load
// another card.
std::shared_ptr<MVTargetDetailHeaderView> MVTargetDetailHeaderView::targetDetailHeaderView() {
    MV_CHECK_MAIN_LOOP();
    if (!ui::Nib::hasNib(kClassName))
        MVNib::registerNib(kClassName, buildHeaderLayout);
    return ui::Nib::loadLast<MVTargetDetailHeaderView>(kClassName);
}

// Ties outlet names to members before the nib connects them. The methods below test the members
// for null, so a view constructed without the nib can still take data.
MVTargetDetailHeaderView::MVTargetDetailHeaderView() {
    bindOutlet("coverImageView", coverImageView_);
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("subLabel", subLabel_);
    bindOutlet("progressLabel", progressLabel_);
    bindOutlet("progressBackgroundImageView", progressBackgroundImageView_);
    bindOutlet("progressImageView", progressImageView_);
    bindOutlet("progressImageViewWidthCt", progressImageViewWidthCt_);
    bindOutlet("enterButton", enterButton_);
}

void MVTargetDetailHeaderView::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    ui::View::awakeFromNib();
    // The badge is finished here because its outlet is not yet connected in the constructor.
    if (enterButton_) {
        enterButton_->setUserInteractionEnabled(false);
        enterButton_->layer().setCornerRadius(kBadgeRadius);
        enterButton_->setClipsToBounds(true);
        enterButton_->setTitle(platform::localized("进入 >"), ui::ControlStateNormal);
    }
}

void MVTargetDetailHeaderView::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    // The base pass comes first, since layoutProgress reads the track's frame.
    ui::View::layoutSubviews();
    layoutProgress();
}

// Example: a track of 335 points and a progress of 0.4 give a fill 134 points wide.
void MVTargetDetailHeaderView::layoutProgress() {
    MV_CHECK_MAIN_LOOP();
    if (!progressImageViewWidthCt_ || !progressBackgroundImageView_ || !progressImageView_)
        return;
    // A negative share (more time left than bought, a negative time used) draws no bar; the label keeps it.
    const double shown = std::clamp(progress_, 0.0, 1.0);
    const auto track = progressBackgroundImageView_->frame();
    const double width = track.width() * shown;
    // The constraint keeps later passes in step; the fill takes its width now, as the constraints were solved
    // before this view laid out its parts.
    progressImageViewWidthCt_->setConstant(width);
    // Track and fill share the header as parent, so the track's origin can be used for the fill
    // unchanged.
    progressImageView_->setFrame({track.minX(), track.minY(), width, track.height()});
}

// Example: 5400 used of 7200 seconds gives 0.75, and 9000 of 7200 gives 1. A negative used time
// stays negative, as there is no lower bound here.
double MVTargetDetailHeaderView::targetProgress(int64_t duration, int64_t usedDuration) {
    MV_CHECK_MAIN_LOOP();
    if (duration < 1)
        return 0;
    return std::min(static_cast<double>(usedDuration) / static_cast<double>(duration), 1.0);
}

// Example: 9000 seconds and 0.666 give 2 hours and 66 percent, both cut rather than rounded.
std::string MVTargetDetailHeaderView::targetProgressText(int64_t duration, double progress) {
    MV_CHECK_MAIN_LOOP();
    return platform::fillPlaceholders(
        percentFormat("共%@小时 完成%@%%"),
        {std::to_string(duration / 3600), std::to_string(clampedInteger(progress * 100))});
}

// Example: 5430 seconds are 90.5 minutes, shown as 91, and 0.666 is shown as 67 percent. The share
// is not capped here, so 1.2 would read 120 while the bar stops at full.
std::string MVTargetDetailHeaderView::purchaseProgressText(int64_t duration, double completeProgress) {
    MV_CHECK_MAIN_LOOP();
    const float minutes = static_cast<float>(duration) / 60.0f;
    return platform::fillPlaceholders(percentFormat("共%@分钟 完成%@%%"),
                                      {std::to_string(clampedInteger(std::round(minutes))),
                                       std::to_string(clampedInteger(std::round(completeProgress * 100)))});
}

// A null target is accepted: the title keeps just its separator, and hours and percentage read 0.
void MVTargetDetailHeaderView::setViewWithTarget(const std::shared_ptr<MVTargetModel>& target) {
    MV_CHECK_MAIN_LOOP();
    const auto& subject = target ? target->subject : nullptr;
    const auto subSubject = target ? target->subSubject() : nullptr;
    if (coverImageView_)
        coverImageView_->setImageUrl(subject ? subjectCoverUrl(subject->subjectId, subject->coverImageUrl)
                                             : std::nullopt);
    if (titleLabel_) {
        // setCourseDeal may have hidden the title on this same card, so it has to be shown again.
        titleLabel_->setHidden(false);
        titleLabel_->setText(platform::fillPlaceholders(
            "%@ · %@", {subject ? subject->title.value_or("") : "", subSubject ? subSubject->title.value_or("") : ""}));
    }
    if (subLabel_)
        subLabel_->setHidden(true);
    const int64_t duration = target ? target->duration : 0;
    progress_ = targetProgress(duration, target ? target->usedDuration : 0);
    if (progressLabel_)
        progressLabel_->setText(targetProgressText(duration, progress_));
    // Draws the bar at once from the track's present frame; the layout requested next corrects it
    // if that frame changes.
    layoutProgress();
    setNeedsLayout();
}

// Cover choice runs from the course's large cover, through the subject's cover for teacher
// courses, to the course's first picture. A null deal clears the title and shows zero progress.
void MVTargetDetailHeaderView::setCourseDeal(const std::shared_ptr<MVCourseDealInfoModel>& deal) {
    MV_CHECK_MAIN_LOOP();
    const auto& course = deal ? deal->courseInfo : nullptr;
    std::optional<std::string> cover = course ? course->largeCoverImageUrl() : std::nullopt;
    // The course's own cover is known to be missing at this point, so nullopt sends the lookup
    // straight to the catalogue.
    if (course && course->type == MVCourseTypeTeacher && cover.value_or("").empty())
        cover = subjectCoverUrl(course->subjectId, std::nullopt);
    // Without a subject's cover, the course's own first picture: a card is never a grey block where one exists.
    if (course && cover.value_or("").empty())
        cover = firstPictureUrl(*course);
    if (coverImageView_)
        coverImageView_->setImageUrl(cover);
    if (titleLabel_) {
        titleLabel_->setText(course ? course->title.value_or("") : "");
        // The result is false for a null course, which also brings the title back after an
        // official course had hidden it.
        titleLabel_->setHidden(course && course->type == MVCourseTypeOfficial);
    }
    if (subLabel_)
        subLabel_->setHidden(true);
    // Stored as delivered, so the text and progress() keep the raw share; layoutProgress limits it
    // for the bar.
    progress_ = deal ? deal->completeProgress() : 0;
    if (progressLabel_)
        progressLabel_->setText(purchaseProgressText(deal ? deal->duration : 0, progress_));
    layoutProgress();
    setNeedsLayout();
}
