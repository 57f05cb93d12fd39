/*
 * Builds a standalone subject banner in code and wires it through named outlets, as a nib would
 * be. subjectDetailView() loads it with the builder, the constructor's bindings receive the
 * subviews, and awakeFromNib() adds the shade over the cover. layoutSubviews() then keeps the
 * shade at the cover's size, and setViewWithSubject() can be called again to show another subject.
 */
#include "CatalogueUI/MVSubjectDetailView.h"

#include "CatalogueUI/MVCatalogueStyle.h"

#include "Interface/Cell/MVCellLayout.h"
#include "ui/Layer.h"
#include "ui/Screen.h"

namespace {

constexpr double kDetailTextGap = 6;

std::vector<ui::ViewRef> buildSubjectDetailView(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto view = std::make_shared<MVSubjectDetailView>();
    // The view gets its starting size here, as wide as the screen; the cover is pinned to its
    // edges and follows any later change.
    view->setFrame({0, 0, ui::Screen::main().size().width, MVSubjectDetailView::viewHeight()});
    view->setBackgroundColor(MVCatalogueStyle::kCoverPlaceholder);
    auto cover = ui::View::create<MVImageView>();
    cover->setContentMode(ui::ContentMode::ScaleAspectFill);
    add(view, cover);
    pin(cover, A::Left, view, A::Left);
    pin(cover, A::Right, view, A::Right);
    pin(cover, A::Top, view, A::Top);
    pin(cover, A::Bottom, view, A::Bottom);
    auto title = label(20, ui::Color::whiteColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    add(view, title);
    pin(title, A::Left, view, A::Left, kMargin);
    pin(title, A::Right, view, A::Right, -kMargin);
    // Each text takes half of the gap: the title ends 3 points above the middle and the brief
    // starts 3 below it, so they stay 6 apart.
    pin(title, A::Bottom, view, A::CenterY, -kDetailTextGap / 2);
    auto brief = label(13, ui::Color::whiteColor());
    // The brief grows downwards from its pinned top, to two lines at most.
    brief->setNumberOfLines(2);
    brief->setTextAlignment(ui::TextAlignment::Center);
    add(view, brief);
    pin(brief, A::Left, view, A::Left, kMargin);
    pin(brief, A::Right, view, A::Right, -kMargin);
    pin(brief, A::Top, view, A::CenterY, kDetailTextGap / 2);
    // The names must equal those bound in the constructor, or the subviews do not reach their
    // fields.
    context.connectOutlet(*view, "titleLbael", title);
    context.connectOutlet(*view, "briefLabel", brief);
    context.connectOutlet(*view, "coverImageView", cover);
    return {view};
}

} // namespace

std::shared_ptr<MVSubjectDetailView> MVSubjectDetailView::subjectDetailView() {
    return MVCellLayout::load<MVSubjectDetailView>(kClassName, buildSubjectDetailView);
}

double MVSubjectDetailView::viewHeight() {
    // Keeps the proportion without rounding: a 320-point screen gives about 131.4.
    return ui::Screen::main().size().width * 154 / 375;
}

MVSubjectDetailView::MVSubjectDetailView() {
    bindOutlet("titleLbael", titleLbael_);
    bindOutlet("briefLabel", briefLabel_);
    bindOutlet("coverImageView", coverImageView_);
}

void MVSubjectDetailView::awakeFromNib() {
    ui::View::awakeFromNib();
    if (!coverImageView_)
        return;
    // The veil keeps the white texts readable on a light cover.
    auto veil = ui::Layer::create();
    veil->setBackgroundColor(MVCatalogueStyle::kCoverShade);
    // Only a starting size, since the cover may not be laid out yet; layoutSubviews() sets the
    // frame again.
    veil->setFrame(coverImageView_->bounds());
    coverImageView_->layer().addSublayer(veil);
    coverImageView_->setClipsToBounds(true);
}

void MVSubjectDetailView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!coverImageView_)
        return;
    // Free layers do not animate, so the veil follows the cover's size at once.
    const auto bounds = coverImageView_->bounds();
    // Resizes each sublayer of the cover and not just the shade, so another layer added there
    // would be stretched to the full cover too.
    for (const auto& sublayer : coverImageView_->layer().sublayers())
        sublayer->setFrame(bounds);
}

void MVSubjectDetailView::setViewWithSubject(const std::shared_ptr<MVCourseSubjectModel>& subject) {
    if (titleLbael_)
        titleLbael_->setText(subject ? subject->title.value_or("") : std::string());
    if (briefLabel_)
        briefLabel_->setText(subject ? subject->brief.value_or("") : std::string());
    if (!coverImageView_)
        return;
    // A null subject, a missing address and an empty one all clear the picture, so the former
    // subject's cover does not stay behind.
    auto cover = subject ? subject->coverImageUrl : std::nullopt;
    if (cover && !cover->empty())
        coverImageView_->setImageUrl(cover);
    else
        coverImageView_->setImage(nullptr);
}
