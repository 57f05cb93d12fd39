#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Interface/ImageView/MVImageView.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Text.h"

#include <optional>

#include <initializer_list>
#include <string>

// What the course rows share: their texts, the caption column and the struck-through regular price.
namespace MVCourseRowsLayout {

// The phone's value, or the pad's on a pad.
double byIdiom(double phone, double pad);

// The caption column of the course page's rows: 61 in the Chinese interface, else 60 (73 and 71 on a pad).
double captionWidth();
// The photo strip's caption column: as above on the teacher-made course page; elsewhere other languages take
// 64 (75 on a pad).
double photoCaptionWidth(bool onTeacherCoursePage);

// The localized text of the key with each "%@" filled in order; an argument is not filled again.
std::string format(const std::string& key, std::initializer_list<std::string> arguments);
// "￥%@" with the course's price, "%@分钟" with its class time.
std::string priceText(const MVCourseInfoModel& course);
std::string minutesText(const std::string& minutes);
// "已售%@份"; none below one sale.
std::string salesText(int64_t sellNum);

// The regular price of a discounted course: "￥%@" in the 14 pt system font, 0x929292, struck through in the same
// colour.
ui::AttributedString originalPriceText(const MVCourseInfoModel& course);
inline constexpr ui::Color kOriginalPriceColor = MVPalette::kTextLight;
inline constexpr double kOriginalPriceFontSize = 14;
// Behind a course picture that has no address.
inline constexpr ui::Color kNoPictureColor = MVPalette::kHighlight;

// Fills the original price label as above and shows it for a discounted course; hides it otherwise.
void fillOriginalPrice(ui::Label& label, const MVCourseInfoModel& course);
// Shows the sales text from one sale on; hides the label otherwise.
void fillSales(ui::Label& label, int64_t sellNum);
// A course picture: the address, or a plain light grey when there is none. A reused view drops the picture of
// its former course either way.
void showPicture(MVImageView& view, const std::optional<std::string>& url);
// The flag before a title: shown, its label sized to fit, the flag as wide as the label and the padding and the
// title the gap after it; hidden, no width and no gap.
void showFlag(ui::View& flag, ui::Label& label, const ui::LayoutConstraintRef& widthCt,
              const ui::LayoutConstraintRef& leadingCt, bool show, double padding, double gap);

} // namespace MVCourseRowsLayout
