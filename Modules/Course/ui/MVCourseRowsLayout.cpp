/*
 * Turns course data into finished texts and writes them, with their visibility, into labels,
 * pictures and constraints that the caller owns. Each text goes through format, which localizes
 * before it fills. The fill and show functions set both states, shown and hidden, so a row that is
 * reused for another course keeps nothing of the former one.
 */
#include "CourseUI/MVCourseRowsLayout.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/Localized.h"
#include "ui/Font.h"
#include "ui/Screen.h"

double MVCourseRowsLayout::byIdiom(double phone, double pad) {
    return ui::Screen::main().isPad() ? pad : phone;
}

double MVCourseRowsLayout::captionWidth() {
    return MVAppConfigManager::isChineseLanguage() ? byIdiom(61, 73) : byIdiom(60, 71);
}

// Only the interface in another language outside the teacher-made course page gets the wider
// column.
double MVCourseRowsLayout::photoCaptionWidth(bool onTeacherCoursePage) {
    if (onTeacherCoursePage || MVAppConfigManager::isChineseLanguage())
        return captionWidth();
    return byIdiom(64, 75);
}

// The key is looked up first and filled afterwards, so the table is searched for "已售%@份" and not
// for a text with the number already in it.
std::string MVCourseRowsLayout::format(const std::string& key, std::initializer_list<std::string> arguments) {
    return platform::fillPlaceholders(platform::localized(key), arguments);
}

std::string MVCourseRowsLayout::priceText(const MVCourseInfoModel& course) {
    return format("￥%@", {course.priceString()});
}

std::string MVCourseRowsLayout::minutesText(const std::string& minutes) {
    return format("%@分钟", {minutes});
}

// Zero or a negative count gives an empty string, which fillSales takes as the sign to hide its
// label.
std::string MVCourseRowsLayout::salesText(int64_t sellNum) {
    return sellNum >= 1 ? format("已售%@份", {std::to_string(sellNum)}) : std::string();
}

ui::AttributedString MVCourseRowsLayout::originalPriceText(const MVCourseInfoModel& course) {
    const auto grey = kOriginalPriceColor;
    ui::TextAttributes attributes;
    attributes.font = ui::Font::systemFontOfSize(kOriginalPriceFontSize);
    attributes.color = grey;
    attributes.strikethrough = true;
    attributes.strikethroughColor = grey;
    return ui::AttributedString(format("￥%@", {course.originalPriceString()}), attributes);
}

// The text is cleared as well as hidden, so a reused label holds no former price.
void MVCourseRowsLayout::fillOriginalPrice(ui::Label& label, const MVCourseInfoModel& course) {
    const bool discounted = course.hasDiscount();
    label.setHidden(!discounted);
    if (discounted)
        label.setAttributedText(originalPriceText(course));
    else
        label.setText({});
}

void MVCourseRowsLayout::fillSales(ui::Label& label, int64_t sellNum) {
    const auto text = salesText(sellNum);
    label.setText(text);
    label.setHidden(text.empty());
}

void MVCourseRowsLayout::showPicture(MVImageView& view, const std::optional<std::string>& url) {
    if (url && !url->empty()) {
        view.setBackgroundColor(MVPalette::kImagePlaceholder);
        view.setImageUrl(url);
    } else {
        view.setImage(nullptr);
        view.setBackgroundColor(kNoPictureColor);
    }
}

// The constraints may be null and are then skipped. With a label 24 wide, a padding of 8 and a gap
// of 5, the flag becomes 32 wide and the title starts 5 after it.
void MVCourseRowsLayout::showFlag(ui::View& flag, ui::Label& label, const ui::LayoutConstraintRef& widthCt,
                                  const ui::LayoutConstraintRef& leadingCt, bool show, double padding, double gap) {
    flag.setHidden(!show);
    double width = 0;
    if (show) {
        // The label must be sized to its text before its frame is read, or the width would be that
        // of an earlier text.
        label.sizeToFit();
        width = label.frame().width() + padding;
    }
    if (widthCt)
        widthCt->setConstant(width);
    if (leadingCt)
        leadingCt->setConstant(show ? gap : 0);
}
