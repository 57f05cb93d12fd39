#pragma once

#include "ui/ImageView.h"
#include "ui/View.h"

#include <array>
#include <memory>
#include <string>

// A score of 0 to 10 as five stars, two points a star: a remainder of one point shows a half star. The score is
// clamped to 0..10 (an invalid number counts as 0) and rounded up to a whole point in single precision first, so
// 7 shows three and a half stars and 7.2 shows four. Main run loop only.
class MVStarView : public ui::View {
public:
    static constexpr const char* kClassName = "MVStarView";
    static constexpr const char* kFullStar = "button_star_hl";
    static constexpr const char* kHalfStar = "button_star_half";
    static constexpr const char* kEmptyStar = "button_star";
    static constexpr double kStarGap = 2;

    MVStarView();
    explicit MVStarView(const ui::Rect& frame);

    double score() const { return score_; }
    void setScore(double score);
    // The skin image each star shows now, left to right.
    const std::array<std::string, 5>& starImageNames() const { return starImageNames_; }
    const std::array<std::shared_ptr<ui::ImageView>, 5>& starImageViews() const { return starImageViews_; }
    // The whole points the stars stand for: the clamped score rounded up. Any thread.
    static int halfStarsForScore(double score);

    void layoutSubviews() override;

private:
    void buildStars();
    void showStar(size_t index, const char* name);

    double score_ = 0;
    std::array<std::shared_ptr<ui::ImageView>, 5> starImageViews_;
    std::array<std::string, 5> starImageNames_;
};
