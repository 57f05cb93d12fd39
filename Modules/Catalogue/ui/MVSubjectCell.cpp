/*
 * Builds a full-width subject row in code but wires it as if it came from a nib. cell() passes the
 * builder to MVCellLayout::load; the builder creates the cell, whose constructor binds the outlet
 * names, then lays out the subviews and connects them under those names. awakeFromNib() relies on
 * the connected cover to add the shade, and setCellWithSubject() fills the row on each use. The
 * row height comes from cellHeight() throughout, so the cell and its shade agree.
 */
#include "CatalogueUI/MVSubjectCell.h"

#include "CatalogueUI/MVCatalogueStyle.h"

#include "CourseUI/MVCourseRowsLayout.h"

#include "Interface/Cell/MVCellLayout.h"
#include "ui/Font.h"
#include "ui/Layer.h"
#include "ui/Screen.h"

#include <cmath>
#include <string>

namespace {

constexpr double kSubjectRowTextGap = 6;
constexpr double kCourseCountHeight = 24;
constexpr double kCourseCountPadding = 10;

// Texts are stacked around the row's middle: the title ends 6 points above it, the brief starts on
// it, and the count follows 12 points below the brief. Subviews are added in drawing order, so the
// cover must come first to lie behind the texts.
std::vector<ui::ViewRef> buildSubjectCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVSubjectCell>(MVSubjectCell::cellHeight());
    const auto& content = cell->contentView();
    auto cover = ui::View::create<MVImageView>();
    cover->setContentMode(ui::ContentMode::ScaleAspectFill);
    cover->setBackgroundColor(MVCatalogueStyle::kCoverPlaceholder);
    add(content, cover);
    pin(cover, A::Left, content, A::Left);
    pin(cover, A::Right, content, A::Right);
    pin(cover, A::Top, content, A::Top);
    pin(cover, A::Bottom, content, A::Bottom);
    auto title = label(20, ui::Color::whiteColor());
    title->setFont(ui::Font::boldSystemFontOfSize(20));
    title->setTextAlignment(ui::TextAlignment::Center);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::Right, content, A::Right, -kMargin);
    pin(title, A::Bottom, content, A::CenterY, -kSubjectRowTextGap);
    auto brief = label(13, ui::Color::whiteColor());
    brief->setTextAlignment(ui::TextAlignment::Center);
    add(content, brief);
    pin(brief, A::Left, content, A::Left, kMargin);
    pin(brief, A::Right, content, A::Right, -kMargin);
    pin(brief, A::Top, content, A::CenterY);
    auto count = textButton(12, ui::Color::whiteColor());
    // The button serves only as a bordered label; with interaction off, a tap on it goes to the
    // row.
    count->setUserInteractionEnabled(false);
    // No width is fixed, so the button follows its title, and these insets keep the text clear of
    // the border.
    count->setContentEdgeInsets({0, kCourseCountPadding, 0, kCourseCountPadding});
    count->layer().setBorderColor(ui::Color::whiteColor());
    count->layer().setBorderWidth(1);
    // Half of the fixed height of 24, which gives a radius of 12 and fully round ends.
    count->layer().setCornerRadius(kCourseCountHeight / 2);
    add(content, count);
    pin(count, A::CenterX, content, A::CenterX);
    pin(count, A::Top, brief, A::Bottom, kSubjectRowTextGap * 2);
    fix(count, A::Height, kCourseCountHeight);
    // The outlet names must match those bound in the constructor letter for letter, including the
    // spelling of this one.
    context.connectOutlet(*cell, "titleLbael", title);
    context.connectOutlet(*cell, "briefLabel", brief);
    context.connectOutlet(*cell, "coverImageView", cover);
    context.connectOutlet(*cell, "courseNumButton", count);
    return {cell};
}

} // namespace

std::shared_ptr<MVSubjectCell> MVSubjectCell::cell() {
    return MVCellLayout::load<MVSubjectCell>(kClassName, buildSubjectCell);
}

double MVSubjectCell::cellHeight() {
    // A screen 375 points wide gives 166.67, rounded up to 167.
    return std::ceil(ui::Screen::main().size().width / 2.25);
}

MVSubjectCell::MVSubjectCell() {
    bindOutlet("titleLbael", titleLbael_);
    bindOutlet("briefLabel", briefLabel_);
    bindOutlet("coverImageView", coverImageView_);
    bindOutlet("courseNumButton", courseNumButton_);
}

void MVSubjectCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setCellHeight(cellHeight());
    if (!coverImageView_)
        return;
    // The veil keeps the white texts readable on a light cover: as wide as the screen, as high as the row.
    auto veil = ui::Layer::create();
    veil->setBackgroundColor(MVCatalogueStyle::kCoverShade);
    // Uses the screen width and cellHeight() instead of the cover's bounds, so the shade does not
    // depend on the cover having been laid out already.
    veil->setFrame({0, 0, ui::Screen::main().size().width, cellHeight()});
    coverImageView_->layer().addSublayer(veil);
    // An aspect-fill picture can be larger than its view; without clipping it would spill over the
    // neighbouring rows.
    coverImageView_->setClipsToBounds(true);
}

void MVSubjectCell::setCellWithSubject(const std::shared_ptr<MVCourseSubjectModel>& subject) {
    if (titleLbael_)
        titleLbael_->setText(subject ? subject->title.value_or("") : std::string());
    if (briefLabel_)
        briefLabel_->setText(subject ? subject->brief.value_or("") : std::string());
    // A null subject counts as 0 courses, so the button reads "0个课程" and keeps no number from the
    // row's former subject.
    if (courseNumButton_)
        courseNumButton_->setTitle(
            MVCourseRowsLayout::format("%@个课程", {std::to_string(subject ? subject->courseNum : 0)}),
            ui::ControlStateNormal);
    if (coverImageView_) {
        auto cover = subject ? subject->coverImageUrl : std::nullopt;
        // A missing or empty address clears the picture, so a reused row does not keep the former
        // cover and the placeholder colour shows instead.
        if (cover && !cover->empty())
            coverImageView_->setImageUrl(cover);
        else
            coverImageView_->setImage(nullptr);
    }
    setNeedsLayout();
}
