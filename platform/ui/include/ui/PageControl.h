#pragma once

#include "ui/Control.h"

#include <optional>

namespace ui {

// A row of dots, one per page. A tap on the left half goes one page back, on the right half one forward,
// and sends value-changed when the page moved.
class PageControl : public Control {
public:
    static constexpr double kDotDiameter = 7;
    static constexpr double kDotSpacing = 9;
    static constexpr double kHeight = 37;

    // Colours every page control takes when it is made (the application sets them once at start).
    struct Appearance {
        std::optional<Color> pageIndicatorTintColor;
        std::optional<Color> currentPageIndicatorTintColor;
    };
    static Appearance& appearance();

    PageControl();
    explicit PageControl(const Rect& frame);

    long numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(long pages);
    // Kept within 0 and numberOfPages - 1.
    long currentPage() const { return currentPage_; }
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);

    Color pageIndicatorTintColor() const { return pageIndicatorTintColor_; }
    void setPageIndicatorTintColor(const Color& color);
    Color currentPageIndicatorTintColor() const { return currentPageIndicatorTintColor_; }
    void setCurrentPageIndicatorTintColor(const Color& color);

    Size sizeForNumberOfPages(long pages) const;
    // The dots' rectangles in the bounds, placed by the content mode (centred unless left or right).
    std::vector<Rect> dotRects() const;

    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(numberOfPages_); }
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    void drawRect(cairo_t* cr, const Rect& rect) override;

private:
    long numberOfPages_ = 0;
    long currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    Color pageIndicatorTintColor_ = Color::whiteColor().withAlpha(0.2);
    Color currentPageIndicatorTintColor_ = Color::whiteColor();
};

} // namespace ui
