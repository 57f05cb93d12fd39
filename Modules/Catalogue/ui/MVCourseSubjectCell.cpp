/*
 * Fills one table row with up to four tappable slots cut from a longer list of entries. A row
 * comes from cell(), which builds the slots once; setCellWithSubjects then copies the row's share
 * of the list into currentSubjects_ and shows or hides slots to match. A tap brings the slot's
 * number to onClicked, which looks it up in that same copy, so what is drawn and what is opened
 * come from one place. The entry's variant type decides between running the stored block and
 * pushing a subject page.
 */
#include "CatalogueUI/MVCourseSubjectCell.h"

#include "CatalogueUI/MVCatalogueLayout.h"
#include "CatalogueUI/MVCatalogueStyle.h"
#include "CatalogueUI/MVCourseCategoryDetailController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Course/MVCourseInfoModel.h"
#include "RoutingUI/MVRouteScreens.h"

#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

bool subjectCellOnPad() {
    return ui::Screen::main().isPad();
}

} // namespace

// build() calls weakFrom(this), so it runs here, once make_shared has given the cell an owner, and
// not in the constructor. A cell made without this factory has null slot views, which
// layoutSubviews and setCellWithSubjects would dereference.
std::shared_ptr<MVCourseSubjectCell> MVCourseSubjectCell::cell() {
    auto cell = std::make_shared<MVCourseSubjectCell>();
    cell->build();
    return cell;
}

double MVCourseSubjectCell::cellHeight() {
    return MVCatalogueLayout::subjectGridRowHeight(subjectCellOnPad());
}

long MVCourseSubjectCell::cellCountWithSubjectCount(long subjectCount) {
    return MVCatalogueLayout::subjectGridRowCount(subjectCount);
}

void MVCourseSubjectCell::build() {
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setEnableHighlighted(false);
    setCellHeight(cellHeight());
    auto weak = weakFrom(this);
    for (long i = 0; i < kSlots; ++i) {
        auto slot = ui::View::create<ui::View>();
        auto image = ui::View::create<MVImageView>();
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        auto label = ui::View::create<ui::Label>();
        label->setFont(ui::Font::systemFontOfSize(subjectCellOnPad() ? 14 : 12));
        label->setTextColor(MVCatalogueStyle::kSlotTitle);
        label->setTextAlignment(ui::TextAlignment::Center);
        slot->addSubview(image);
        slot->addSubview(label);
        slot->setUserInteractionEnabled(true);
        // The recogniser belongs to a view inside the cell, so a strong capture would make the
        // cell keep itself alive. The slot number is captured by value and stays fixed, while the
        // entry behind it changes with each refill.
        slot->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak, i](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->onClicked(i);
        }));
        contentView()->addSubview(slot);
        views_[static_cast<size_t>(i)] = slot;
        imageViews_[static_cast<size_t>(i)] = image;
        labels_[static_cast<size_t>(i)] = label;
    }
}

// Works from the current width, so rotation needs nothing more. On a phone row 320 wide each slot
// is 80, the picture sits at x (80 - 44) / 2 = 18, and the label starts at 9 + 44 + 4 = 57 and
// ends at 75. On a pad the label runs from 70 to 88.
void MVCourseSubjectCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const double slotWidth = bounds.size.width / kSlots;
    const double side = subjectCellOnPad() ? 54 : 44;
    const double top = subjectCellOnPad() ? 12 : 9;
    for (size_t i = 0; i < views_.size(); ++i) {
        views_[i]->setFrame({slotWidth * static_cast<double>(i), 0, slotWidth, bounds.size.height});
        imageViews_[i]->setFrame({(slotWidth - side) / 2, top, side, side});
        imageViews_[i]->layer().setCornerRadius(side / 2);
        labels_[i]->setFrame({2, top + side + 4, slotWidth - 4, 18});
    }
}

void MVCourseSubjectCell::setCellWithSubjects(const std::vector<MVCourseSubjectEntry>& subjects, long cellIndex) {
    currentSubjects_.clear();
    // Row 1 starts at entry 4, so with 6 entries it takes entries 4 and 5 and leaves two slots
    // hidden. A negative row starts at the end of the list and so comes out empty, as does a row
    // past the end.
    const size_t start = cellIndex < 0 ? subjects.size() : static_cast<size_t>(cellIndex) * kSlots;
    for (size_t i = start; i < subjects.size() && currentSubjects_.size() < kSlots; ++i)
        currentSubjects_.push_back(subjects[i]);
    for (size_t i = 0; i < views_.size(); ++i) {
        if (i >= currentSubjects_.size()) {
            views_[i]->setHidden(true);
            // Rows are reused, so a slot may still be loading the picture of the subject it showed
            // before.
            imageViews_[i]->cancelDownloadImage();
            continue;
        }
        views_[i]->setHidden(false);
        if (const auto* more = std::get_if<MVCourseSubjectMoreEntry>(&currentSubjects_[i])) {
            // Cancelled before the picture is set, so that a download left from an earlier subject
            // does not replace it.
            imageViews_[i]->cancelDownloadImage();
            imageViews_[i]->setImage(more->image);
            labels_[i]->setText(more->title);
        } else {
            const auto& subject = std::get<std::shared_ptr<MVCourseSubjectModel>>(currentSubjects_[i]);
            // A null subject keeps its slot visible with no picture address and an empty title, so
            // the entries after it stay in their places. A tap on it is dropped in onClicked.
            imageViews_[i]->setImageUrl(subject ? subject->thumbImageUrl : std::nullopt);
            labels_[i]->setText(subject ? subject->title.value_or("") : std::string());
        }
    }
}

void MVCourseSubjectCell::onClicked(long slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= currentSubjects_.size())
        return;
    // A copy, not a reference: the subject used below must outlive a refill of currentSubjects_
    // during the call.
    const auto entry = currentSubjects_[static_cast<size_t>(slot)];
    if (std::holds_alternative<MVCourseSubjectMoreEntry>(entry)) {
        // Held for the call: the block may refill this row.
        if (auto block = moreButtonClickedBlock_)
            block();
        return;
    }
    const auto& subject = std::get<std::shared_ptr<MVCourseSubjectModel>>(entry);
    if (!subject)
        return;
    // The cell holds no controller of its own, so it asks for the one on screen at the time of the
    // tap. Without a navigation controller the tap is dropped and no event is sent.
    auto current = MVRouteScreens::currentViewController();
    auto navigation = current ? current->navigationController() : nullptr;
    if (!navigation)
        return;
    auto page = std::make_shared<MVCourseCategoryDetailController>(subject->subjectId);
    page->setCourseChannel(MVCourseEntryChannelCourseTab);
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击分类" + std::to_string(subject->subjectId));
}
