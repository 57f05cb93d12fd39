/*
 * Assembles a header from a picture and a strip of chips, and passes chip taps on to its own
 * delegate. The factory creates the object and then calls build(), which registers the header as
 * the strip's delegate. The longer setViewWithImageUrl() stores the chips and the selected one,
 * has the buttons made and then marks them.
 */
#include "CatalogueUI/MVSubjectOrGroupHeaderView.h"

#include "CatalogueUI/MVCatalogueStyle.h"

#include "platform/SharedFrom.h"
#include "ui/Screen.h"

std::shared_ptr<MVSubjectOrGroupHeaderView> MVSubjectOrGroupHeaderView::subjectOrGroupHeaderView() {
    // build() asks for a shared pointer to this object, so it runs after creation and not in the
    // constructor, where no shared_ptr owns the object yet.
    auto header = ui::View::create<MVSubjectOrGroupHeaderView>();
    header->build();
    return header;
}

void MVSubjectOrGroupHeaderView::build() {
    setClipsToBounds(true);
    setBackgroundColor(MVCatalogueStyle::kCoverPlaceholder);
    imageView_ = ui::View::create<MVImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    addSubview(imageView_);
    subsubjectsView_ = ui::View::create<MVCourseSubsubjectsView>();
    // Casts through this class because ui::View and the delegate interface are separate bases with
    // no static cast between them.
    subsubjectsView_->setDelegate(std::static_pointer_cast<MVCourseSubsubjectsViewDelegate>(
        std::static_pointer_cast<MVSubjectOrGroupHeaderView>(sharedFrom(this))));
    addSubview(subsubjectsView_);
}

void MVSubjectOrGroupHeaderView::setViewWithImageUrl(const std::optional<std::string>& imageUrl) {
    imageView_->setImageUrl(imageUrl);
}

void MVSubjectOrGroupHeaderView::setViewWithImageUrl(
    const std::optional<std::string>& imageUrl,
    const std::vector<std::shared_ptr<MVCourseSubSubjectModel>>& subsubjects,
    const std::shared_ptr<MVCourseSubSubjectModel>& selectSubsubject) {
    setViewWithImageUrl(imageUrl);
    subsubjects_ = subsubjects;
    selectSubsubject_ = selectSubsubject;
    // Must come before refreshSelection(), which looks the buttons up by their index in
    // subsubjects_.
    subsubjectsView_->setViewWithSubsubjects(subsubjects_, ui::Screen::main().size().width);
    refreshSelection();
    setNeedsLayout();
}

void MVSubjectOrGroupHeaderView::refreshSelection() {
    for (size_t i = 0; i < subsubjects_.size(); ++i) {
        auto button = subsubjectsView_->subsubjectButtonWithIndex(static_cast<long>(i));
        if (!button)
            continue;
        const auto& chip = subsubjects_[i];
        // By value: the chips are rebuilt from every reply.
        button->setSelected(chip && selectSubsubject_ && chip->isEqual(*selectSubsubject_));
    }
}

void MVSubjectOrGroupHeaderView::layoutSubviews() {
    ui::View::layoutSubviews();
    const auto bounds = this->bounds();
    imageView_->setFrame(bounds);
    const double height = subsubjectsView_->contentHeight();
    // Measured from the bottom: in a header 200 high, chips 30 high start at 200 - 30 - 12 = 158
    // and keep their distance from the bottom as the header stretches.
    subsubjectsView_->setFrame({0, bounds.size.height - height - kChipsBottom, bounds.size.width, height});
}

void MVSubjectOrGroupHeaderView::labelClickedAtView(MVCourseSubsubjectsView&,
                                                    const std::shared_ptr<MVCourseSubSubjectModel>& userLabel) {
    // If the delegate no longer exists, the tap is dropped.
    if (auto delegate = delegate_.lock())
        delegate->labelClickedAtView(*this, userLabel);
}
