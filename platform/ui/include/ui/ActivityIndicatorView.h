#pragma once

#include "ui/View.h"

#include <optional>

namespace ui {

// Numbered as the platform numbers them.
enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

// A spinner of twelve spokes. It hides while stopped unless told otherwise, so a new one is hidden.
class ActivityIndicatorView : public View {
public:
    static constexpr double kSmallSide = 20;
    static constexpr double kLargeSide = 37;
    static constexpr double kSecondsPerTurn = 1;

    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    explicit ActivityIndicatorView(const Rect& frame);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    // The style's colour unless one is set.
    Color color() const;
    void setColor(std::optional<Color> color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // Which spoke is brightest now, from the main run loop's clock; 0 while stopped.
    int leadingSpoke() const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    void drawRect(cairo_t* cr, const Rect& rect) override;

private:
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    double startTime_ = 0;
};

} // namespace ui
