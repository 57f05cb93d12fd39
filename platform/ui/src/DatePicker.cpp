/*
 * Shows a date as wheel columns and changes it by whole rows when a drag or tap ends. The touch
 * start chooses the column, the movement or tap position gives a row count, and turnColumn applies
 * it, clamps the result and sends ValueChanged. Drawing asks dateByTurning for the same offsets,
 * so a row shows the value that turning to it would give before clamping. The setters also clamp
 * date_ but send no event. Columns are addressed by their index in columns(), which depends on the
 * mode.
 */
#include "ui/DatePicker.h"

#include "platform/Calendar.h"
#include "platform/RunLoop.h"
#include "ui/Text.h"
#include "ui/Touch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// A tap moves less than this; more is a drag.
constexpr double kDragThreshold = 6;
// Together with the middle row this makes up to five rows per column.
constexpr int kRowsEachSide = 2;

// Brings a value into the count numbers starting at lo. The remainder is taken twice because %
// keeps a negative sign: wrap(0, 1, 12) goes from -1 to 11 and returns 12, while wrap(13, 1, 12)
// returns 1.
int wrap(int value, int lo, int count) {
    return lo + (((value - lo) % count) + count) % count;
}

// Asks for day 0 of the following month, which is the last day of this one: for February 2024 that
// is day 0 of March, so 29. It relies on dateFromComponents carrying such values over, including
// month 13 for December.
int daysInMonth(int year, int month) {
    return platform::Calendar::components(platform::Calendar::dateFromComponents(year, month + 1, 0, 12)).day;
}

} // namespace

DatePicker::DatePicker() : DatePicker(Rect{0, 0, 320, kDefaultHeight}) {}

DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(platform::RunLoop::main().now()) {
    setBackgroundColor(Color::whiteColor());
}

void DatePicker::setDatePickerMode(DatePickerMode mode) {
    mode_ = mode;
    setNeedsDisplay();
}

// Both limits are inclusive, and a limit that is not set excludes nothing.
bool DatePicker::inBounds(double date) const {
    return !(minimumDate_ && date < *minimumDate_) && !(maximumDate_ && date > *maximumDate_);
}

// The minimum is applied last, so it wins if the two limits cross: with minimum 10 and maximum 5
// the result is 10.
double DatePicker::clamped(double date) const {
    if (maximumDate_)
        date = std::min(date, *maximumDate_);
    if (minimumDate_)
        date = std::max(date, *minimumDate_);
    return date;
}

void DatePicker::setDate(double date, bool /*animated*/) {
    date_ = clamped(date);
    setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<double> date) {
    minimumDate_ = date;
    date_ = clamped(date_);
    setNeedsDisplay();
}

void DatePicker::setMaximumDate(std::optional<double> date) {
    maximumDate_ = date;
    date_ = clamped(date_);
    setNeedsDisplay();
}

void DatePicker::setMinuteInterval(int minutes) {
    // Only divisors of 60 up to 30 are kept, so that the rows fit the hour evenly: 15 is accepted,
    // 7 becomes 1. The test for at least 1 comes first and keeps zero away from the remainder.
    // date_ is not rounded here.
    minuteInterval_ = minutes >= 1 && minutes <= 30 && 60 % minutes == 0 ? minutes : 1;
    setNeedsDisplay();
}

std::vector<DatePicker::Column> DatePicker::columns() const {
    switch (mode_) {
    case DatePickerMode::Date:
        return {Column::Year, Column::Month, Column::Day};
    case DatePickerMode::DateAndTime:
        return {Column::Date, Column::Hour, Column::Minute};
    case DatePickerMode::Time:
    case DatePickerMode::CountDownTimer:
        return {Column::Hour, Column::Minute};
    }
    return {};
}

Rect DatePicker::rectForColumn(size_t index) const {
    auto list = columns();
    Rect b = bounds();
    if (index >= list.size())
        return Rect::zero();
    // The day column of the date-and-time mode is wider: it carries a weekday and a month.
    std::vector<double> weights;
    // The weights share out the width. In Date mode they add up to 3.3, so at width 330 the year
    // gets 130 and the month and day 100 each, with the month starting at 130.
    for (Column c : list)
        weights.push_back(c == Column::Date ? 2.2 : c == Column::Year ? 1.3 : 1);
    double total = 0;
    for (double w : weights)
        total += w;
    double x = b.minX();
    for (size_t i = 0; i < index; ++i)
        x += b.width() * weights[i] / total;
    return {x, b.minY(), b.width() * weights[index] / total, b.height()};
}

// Gives the date that the column would show offset rows from the middle, without changing date_ or
// applying the limits. Month, day, hour and minute wrap within their own range and carry nothing
// over: hour 23 turned by one is hour 0 of the same day. Year and Date move the date itself.
double DatePicker::dateByTurning(size_t column, int offset) const {
    auto list = columns();
    // Offset 0 returns date_ untouched, so the middle row shows a minute that is off the interval
    // as it is.
    if (column >= list.size() || offset == 0)
        return date_;
    auto c = platform::Calendar::components(date_);
    switch (list[column]) {
    case Column::Year:
        c.year += offset;
        break;
    case Column::Month:
        c.month = wrap(c.month + offset, 1, 12);
        break;
    case Column::Day:
        c.day = wrap(c.day + offset, 1, daysInMonth(c.year, c.month));
        break;
    case Column::Date:
        // Whole days carry into the next month or year, so the day limit below is not needed.
        return platform::Calendar::addDays(date_, offset);
    case Column::Hour:
        c.hour = wrap(c.hour + offset, 0, 24);
        break;
    case Column::Minute:
        // Rounds down to the interval before stepping: with interval 15, minute 7 becomes 0 and
        // one row on is 15, while one row back is -15, which wraps to 45.
        c.minute = wrap(c.minute / minuteInterval_ * minuteInterval_ + offset * minuteInterval_, 0, 60);
        break;
    }
    // A day the new month or year does not have becomes its last day, as the wheel shows it.
    c.day = std::min(c.day, daysInMonth(c.year, c.month));
    return platform::Calendar::dateFromComponents(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::string DatePicker::titleForRow(size_t column, int offset) const {
    auto list = columns();
    if (column >= list.size())
        return {};
    double shown = dateByTurning(column, offset);
    auto c = platform::Calendar::components(shown);
    switch (list[column]) {
    case Column::Year:
        return std::to_string(c.year);
    case Column::Month:
        return std::to_string(c.month);
    case Column::Day:
        return std::to_string(c.day);
    case Column::Date:
        return platform::Calendar::format(shown, "M-d EEE", "en");
    case Column::Hour:
        return std::to_string(c.hour);
    case Column::Minute:
        return (c.minute < 10 ? "0" : "") + std::to_string(c.minute);
    }
    return {};
}

void DatePicker::turnColumn(size_t column, int rows) {
    if (column >= columns().size() || rows == 0)
        return;
    double next = clamped(dateByTurning(column, rows));
    // Compared after clamping, so a turn that a limit holds in place sends no event.
    if (next == date_)
        return;
    // Stored before the event goes out, so an action that reads the date gets the new one.
    date_ = next;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

Size DatePicker::sizeThatFits(Size size) const {
    // A width of zero or less means none was offered and falls back to 320.
    return {size.width > 0 ? size.width : 320, kDefaultHeight};
}

Size DatePicker::intrinsicContentSize() const {
    return {kViewNoIntrinsicMetric, kDefaultHeight};
}

bool DatePicker::beginTrackingWithTouch(const Touch& touch, const Event* event) {
    // Kept in the view's own coordinates, because the column and the drag length are worked out
    // from it when the touch ends.
    trackStart_ = touch.locationInView(this);
    return Control::beginTrackingWithTouch(touch, event);
}

void DatePicker::endTrackingWithTouch(const Touch* touch, const Event* event) {
    Control::endTrackingWithTouch(touch, event);
    if (!touch || !isEnabled())
        return;
    Point end = touch->locationInView(this);
    // One past the last index stands for no column, and turnColumn ignores it.
    size_t column = columns().size();
    // The column under the start of the touch is turned, even if the finger drifted sideways. The
    // y is brought within the height so that x alone decides.
    for (size_t i = 0; i < columns().size(); ++i)
        if (rectForColumn(i).contains({trackStart_.x, std::clamp(trackStart_.y, 0.0, bounds().height() - 1)}))
            column = i;
    double dy = end.y - trackStart_.y;
    int rows;
    // Only vertical movement counts as a drag. Dragging up by two row heights gives dy of -2 rows
    // and so turns by +2; a drag shorter than half a row rounds to 0. A tap turns by its distance
    // from the middle, so a tap in the band changes nothing.
    if (std::abs(dy) >= kDragThreshold)
        rows = static_cast<int>(std::lround(-dy / kRowHeight)); // content follows the finger
    else
        rows = static_cast<int>(std::lround((end.y - bounds().midY()) / kRowHeight));
    turnColumn(column, rows);
}

void DatePicker::drawRect(cairo_t* cr, const Rect& /*rect*/) {
    Rect b = bounds();
    double mid = b.midY();
    // The band of the chosen rows.
    cairo_set_source_rgba(cr, 0.94, 0.94, 0.95, 1);
    cairo_rectangle(cr, b.minX(), mid - kRowHeight / 2, b.width(), kRowHeight);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.78, 0.78, 0.8, 1);
    cairo_set_line_width(cr, 0.5);
    for (double y : {mid - kRowHeight / 2, mid + kRowHeight / 2}) {
        cairo_move_to(cr, b.minX(), y);
        cairo_line_to(cr, b.maxX(), y);
    }
    cairo_stroke(cr);

    auto list = columns();
    for (size_t i = 0; i < list.size(); ++i) {
        Rect column = rectForColumn(i);
        for (int offset = -kRowsEachSide; offset <= kRowsEachSide; ++offset) {
            // The top edge of the row; rows wholly above or below the bounds are skipped.
            double y = mid + offset * kRowHeight - kRowHeight / 2;
            if (y + kRowHeight < b.minY() || y > b.maxY())
                continue;
            TextStyle style;
            bool chosen = offset == 0;
            // Sizes are 21 in the middle, then 17 and 16 outward, before any enlargement that Font
            // adds.
            style.font = Font::systemFontOfSize(chosen ? 21 : 18 - std::abs(offset));
            // Rows the bounds leave out are greyed, as on the wheel.
            bool reachable = inBounds(dateByTurning(i, offset));
            // Reachable rows fade with distance, 0.65 and then 0.75, and stay darker than the 0.85
            // of rows outside the limits.
            double grey = chosen ? 0 : reachable ? 0.55 + 0.1 * std::abs(offset) : 0.85;
            style.color = Color::colorWithWhite(grey, 1);
            style.alignment = TextAlignment::Center;
            double lineHeight = style.font.lineHeight();
            drawText(cr, titleForRow(i, offset), style,
                     {column.minX(), y + (kRowHeight - lineHeight) / 2, column.width(), lineHeight});
        }
    }
}

} // namespace ui
