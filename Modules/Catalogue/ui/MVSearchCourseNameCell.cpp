/*
 * Builds and fills a search result row with two lines of text beside an avatar. The constructor
 * creates the subviews once, setCellWithCourse() replaces their content each time the row is used,
 * and layoutSubviews() places them by hand from the measured text widths. Filling must therefore
 * be followed by a layout pass, which setCellWithCourse() requests for a real course. The hidden
 * state of the regular price also steers the layout, as a hidden label takes no room in the second
 * line.
 */
#include "CatalogueUI/MVSearchCourseNameCell.h"

#include "CourseUI/MVCourseRowsLayout.h"
#include "Discovery/MVSearchHighlight.h"

#include "Interface/Skin/MVPalette.h"
#include "ui/Font.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAvatarSide = 44;
constexpr double kRowMargin = 15;
constexpr double kGap = 10;
constexpr double kLineHeight = 22;

} // namespace

std::shared_ptr<MVSearchCourseNameCell> MVSearchCourseNameCell::cell() {
    return ui::View::create<MVSearchCourseNameCell>();
}

MVSearchCourseNameCell::MVSearchCourseNameCell() {
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
    setCellHeight(kHeight);
    avatarImageView_ = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    contentView()->addSubview(avatarImageView_);
    // Each label made here is added to the content view at once, so the callers only store it and
    // adjust its details.
    auto label = [this](double size, ui::Color color) {
        auto made = ui::View::create<ui::Label>();
        made->setFont(ui::Font::systemFontOfSize(size));
        made->setTextColor(color);
        contentView()->addSubview(made);
        return made;
    };
    courseNameLabel_ = label(MVSearchHighlight::kFontSize, MVPalette::kTextBody);
    courseNameLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    priceLabel_ = label(15, MVPalette::kRed);
    originalPriceLabel_ = label(MVCourseRowsLayout::kOriginalPriceFontSize, MVCourseRowsLayout::kOriginalPriceColor);
    originalPriceLabel_->setHidden(true);
    timeLabel_ = label(13, MVPalette::kTextGray);
    numLabel_ = label(13, MVPalette::kTextGray);
    numLabel_->setHidden(true);
}

void MVSearchCourseNameCell::setCellWithCourse(const std::shared_ptr<MVCourseInfoModel>& course,
                                               const std::string& keyword) {
    // Borrowed from the course, which the caller's shared_ptr keeps alive during this call.
    const MVTeacherModel* teacher = course ? course->teacher.get() : nullptr;
    // A reused row drops the former course's teacher even when this course has none.
    avatarImageView_->setAvatarUrl(teacher ? teacher->avatarThumbUrl : std::nullopt);
    avatarImageView_->setJackUrl(teacher ? teacher->jackUrl() : std::nullopt);
    // Without a course the row goes blank: the remaining texts are emptied and the two optional
    // labels hidden, so nothing of the former course shows.
    if (!course) {
        courseNameLabel_->setText("");
        priceLabel_->setText("");
        timeLabel_->setText("");
        numLabel_->setHidden(true);
        originalPriceLabel_->setHidden(true);
        return;
    }
    priceLabel_->setText(MVCourseRowsLayout::priceText(*course));
    timeLabel_->setText(MVCourseRowsLayout::minutesText(course->durationByMinuteString()));
    MVCourseRowsLayout::fillSales(*numLabel_, course->sellNum);
    MVCourseRowsLayout::fillOriginalPrice(*originalPriceLabel_, *course);
    courseNameLabel_->setAttributedText(MVSearchHighlight::highlightedText(course->title.value_or(""), keyword));
    // The frames of the second line depend on the new texts' widths, so the old ones no longer
    // fit.
    setNeedsLayout();
}

void MVSearchCourseNameCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const double width = bounds.width();
    const double half = bounds.height() / 2;
    // Measures against a width of 1000 so the text is not squeezed, and rounds up so that a
    // fractional width does not cut off the end: 41.2 becomes 42.
    auto fit = [](const std::shared_ptr<ui::Label>& label) { return std::ceil(label->sizeThatFits({1000, 30}).width); };
    avatarImageView_->setFrame({kRowMargin, half - kAvatarSide / 2, kAvatarSide, kAvatarSide});
    const double left = kRowMargin + kAvatarSide + kGap;
    // The text column starts at 15 + 44 + 10 = 69. At a width of 375 the title gets 375 - 69 - 15
    // = 291 points; the lower bound of 0 prevents a negative width in a very narrow cell.
    courseNameLabel_->setFrame({left, half - 2 - kLineHeight, std::max(0.0, width - left - kRowMargin), kLineHeight});
    const double priceWidth = fit(priceLabel_);
    priceLabel_->setFrame({left, half + 3, priceWidth, kLineHeight});
    double next = left + priceWidth + kGap;
    // With a price 40 wide, next is 69 + 40 + 10 = 119. A visible regular price 30 wide takes that
    // place and moves the class time to 159; a hidden one leaves the time at 119.
    if (!originalPriceLabel_->isHidden()) {
        const double struck = fit(originalPriceLabel_);
        originalPriceLabel_->setFrame({next, half + 3, struck, kLineHeight});
        next += struck + kGap;
    }
    timeLabel_->setFrame({next, half + 3, fit(timeLabel_), kLineHeight});
    // Set from the right edge, so the sales text ends at the margin whatever its length.
    const double numWidth = fit(numLabel_);
    numLabel_->setFrame({width - kRowMargin - numWidth, half + 3, numWidth, kLineHeight});
}
