#pragma once

#include "ui/Control.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

// Numbered as the platform numbers them.
enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

// A wheel-like date chooser. Dates are seconds since 1970, read in the calendar's current time zone. The
// columns are year, month and day (date mode), or day, hour and minute (date-and-time and time modes); each
// shows its chosen row in the middle with neighbours above and below, and turns over at its ends (December
// to January keeps the year, as a wheel does).
//
// The user turns a column by dragging it up or down (a row per kRowHeight points) or by tapping a row above
// or below the middle; the date then comes back within the minimum and maximum, and ValueChanged is sent
// when it changed. Setting the date, the bounds or the mode in code sends nothing.
class DatePicker : public Control {
public:
    static constexpr double kRowHeight = 32;
    static constexpr double kDefaultHeight = 216;

    DatePicker();
    explicit DatePicker(const Rect& frame);

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode);
    // The chosen date; the run loop's clock when made.
    double date() const { return date_; }
    // Kept within the minimum and maximum.
    void setDate(double date, bool animated = false);
    const std::optional<double>& minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<double> date);
    const std::optional<double>& maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<double> date);
    // Minutes between the rows of the minute column (1 to 30, a divisor of 60).
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int minutes);

    enum class Column { Year, Month, Day, Date, Hour, Minute };
    std::vector<Column> columns() const;
    // The column's part of the bounds.
    Rect rectForColumn(size_t index) const;
    // The text of the row `offset` rows away from the chosen one (0: the chosen row).
    std::string titleForRow(size_t column, int offset) const;
    // The date the column shows `offset` rows away from the chosen one, before the bounds apply.
    double dateByTurning(size_t column, int offset) const;
    // What a user's turn of the column does: turns it, keeps the date in bounds, reports a change.
    void turnColumn(size_t column, int rows);

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    void drawRect(cairo_t* cr, const Rect& rect) override;

private:
    double clamped(double date) const;
    bool inBounds(double date) const;

    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    double date_ = 0;
    std::optional<double> minimumDate_;
    std::optional<double> maximumDate_;
    int minuteInterval_ = 1;
    Point trackStart_;
};

using DatePickerRef = std::shared_ptr<DatePicker>;

} // namespace ui
