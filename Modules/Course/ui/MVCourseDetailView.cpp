/*
 * Builds and fills the picture header of a course page. detailView() loads the layout from the
 * builder below, which hands its title and cover to the outlets bound in the constructor;
 * awakeFromNib() then lays a dark layer on the cover, and layoutSubviews() keeps that layer as
 * large as the cover. setViewWithCourseDetail() can be called again for another course, and
 * replaces both title and picture.
 */
#include "CourseUI/MVCourseDetailView.h"

#include "Interface/Cell/MVCellLayout.h"
#include "ui/Layer.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

// The picture of the course's header: its subject's cover, else the course's own first picture.
std::optional<std::string> courseHeaderImageUrl(const MVCourseInfoModel& course) {
    if (course.subject && course.subject->coverImageUrl && !course.subject->coverImageUrl->empty())
        return course.subject->coverImageUrl;
    // mvImages come before introPics; null entries and empty URLs are skipped, so mvImages holding
    // only a null falls through to introPics.
    for (const auto* pictures : {&course.mvImages, &course.introPics})
        for (const auto& picture : *pictures)
            if (picture && picture->oriUrl && !picture->oriUrl->empty())
                return picture->oriUrl;
    return std::nullopt;
}

std::vector<ui::ViewRef> buildCourseDetailView(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    const double width = ui::Screen::main().size().width;
    auto header = std::make_shared<MVCourseDetailView>();
    header->setFrame({0, 0, width, MVCourseDetailView::viewHeight()});
    header->setBackgroundColor(MVPalette::kImagePlaceholder);
    auto cover = ui::View::create<MVImageView>();
    cover->setContentMode(ui::ContentMode::ScaleAspectFill);
    add(header, cover);
    pin(cover, A::Left, header, A::Left);
    pin(cover, A::Right, header, A::Right);
    pin(cover, A::Top, header, A::Top);
    pin(cover, A::Bottom, header, A::Bottom);
    auto title = label(20, ui::Color::whiteColor());
    title->setNumberOfLines(2);
    title->setTextAlignment(ui::TextAlignment::Center);
    // Added after the cover, so it draws above the cover and the veil inside the cover's layer.
    add(header, title);
    pin(title, A::Left, header, A::Left, kMargin);
    pin(title, A::Right, header, A::Right, -kMargin);
    pin(title, A::CenterY, header, A::CenterY);
    context.connectOutlet(*header, "titleLbael", title);
    context.connectOutlet(*header, "coverImageView", cover);
    return {header};
}

} // namespace

std::shared_ptr<MVCourseDetailView> MVCourseDetailView::detailView() {
    return MVCellLayout::load<MVCourseDetailView>(kClassName, buildCourseDetailView);
}

double MVCourseDetailView::viewHeight() {
    // On a 390-point screen this is 390 * 160 / 375 = 166.4, so 167.
    return std::ceil(ui::Screen::main().size().width * 160 / 375);
}

MVCourseDetailView::MVCourseDetailView() {
    // These names must match the connectOutlet() calls letter for letter, odd spelling included.
    bindOutlet("titleLbael", titleLbael_);
    bindOutlet("coverImageView", coverImageView_);
}

void MVCourseDetailView::awakeFromNib() {
    ui::View::awakeFromNib();
    if (!coverImageView_)
        return;
    // The veil keeps the white title readable on a light cover.
    auto veil = ui::Layer::create();
    veil->setBackgroundColor(ui::Color::blackColor().withAlpha(kVeilAlpha));
    veil->setFrame(coverImageView_->bounds());
    coverImageView_->layer().addSublayer(veil);
    coverImageView_->setClipsToBounds(true);
}

void MVCourseDetailView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!coverImageView_)
        return;
    // The header stretches as the page is pulled down; the veil follows at once (free layers do not animate).
    const auto bounds = coverImageView_->bounds();
    // Resizes every sublayer of the cover, so another layer added there would be stretched to full
    // size too.
    for (const auto& sublayer : coverImageView_->layer().sublayers())
        sublayer->setFrame(bounds);
}

void MVCourseDetailView::setViewWithCourseDetail(const std::shared_ptr<MVCourseInfoModel>& course) {
    courseDetail_ = course;
    if (titleLbael_)
        titleLbael_->setText(course ? course->title.value_or("") : std::string());
    if (!coverImageView_)
        return;
    auto cover = course ? courseHeaderImageUrl(*course) : std::nullopt;
    // Without a URL the picture is cleared, so an earlier course's cover does not stay under the
    // new title.
    if (cover)
        coverImageView_->setImageUrl(cover);
    else
        coverImageView_->setImage(nullptr);
}
