#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/SlideShow/SlideShow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the carousel needs of a course: the course list hands each of its courses over in this form.
struct MVBannerCourse {
    int64_t courseId = 0;
    // The banner picture of an official course; empty when it has none.
    std::string bannerImageUrl;
};

// The course tab's first row: a carousel of the courses that have a banner picture; a tapped page opens its
// course over the visible screen.
class MVBannerTableViewCell : public MVTableViewCell {
public:
    static constexpr char kEvent[] = "s_course_tab_page";
    static constexpr char kTag[] = "s_tag_点击官方课程Banner";

    // Screen width × 154 ÷ 375.
    static double cellHeight();

    MVBannerTableViewCell();

    // Rebuilds the carousel from the courses that have a banner picture, in their order.
    void setCourses(const std::vector<MVBannerCourse>& courses);

    const std::shared_ptr<SlideShow>& slideShow() const { return slideShow_; }
    const std::vector<MVBannerCourse>& validCourses() const { return validCourses_; }

private:
    void pageTapped(long index);

    std::shared_ptr<SlideShow> slideShow_;
    std::vector<MVBannerCourse> validCourses_;
};
