/*
 * Builds and fills a table row that shows one order. The static cell() hands buildOrderLayout to
 * the loader; that function lays out three labels and connects them to the row under outlet names.
 * setCellWithOrder then writes the order's texts into whichever labels are still alive.
 */
#include "BookingUI/MVOrderCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

using A = ui::LayoutAttribute;

std::vector<ui::ViewRef> buildOrderLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    auto cell = row<MVOrderCell>(MVOrderCell::cellHeight());
    const auto& content = cell->contentView();
    auto tel = label(16, kTitleColor);
    add(content, tel);
    pin(tel, A::Left, content, A::Left, kMargin);
    // In a 70-point row the centre is at 35, so the phone number ends at 32 and the time starts at
    // 39, 7 points apart.
    pin(tel, A::Bottom, content, A::CenterY, -3);
    auto time = label(13, kDetailColor);
    add(content, time);
    pin(time, A::Left, content, A::Left, kMargin);
    pin(time, A::Top, content, A::CenterY, 4);
    auto left = label(15, MVPalette::kOrange);
    add(content, left);
    pin(left, A::Right, content, A::Right, -kMargin);
    pin(left, A::CenterY, content, A::CenterY);
    // These names must equal the ones bound in the constructor, since the name is what ties a
    // label to its weak member.
    context.connectOutlet(*cell, "studentTelLabel", tel);
    context.connectOutlet(*cell, "submitTimeLabel", time);
    context.connectOutlet(*cell, "unFinishedDurationLabel", left);
    return {cell};
}

} // namespace

std::shared_ptr<MVOrderCell> MVOrderCell::cell() {
    return MVCellLayout::load<MVOrderCell>(kClassName, buildOrderLayout);
}

MVOrderCell::MVOrderCell() {
    bindOutlet("studentTelLabel", studentTelLabel_);
    bindOutlet("submitTimeLabel", submitTimeLabel_);
    bindOutlet("unFinishedDurationLabel", unFinishedDurationLabel_);
}

void MVOrderCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorTopHidden(false);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
}

void MVOrderCell::setCellWithOrder(const std::shared_ptr<MVOrderModel>& order) {
    // A null order is shown as a freshly created model, so the row does not keep the texts of the
    // order it showed before.
    const auto shown = order ? order : MVOrderModel::create();
    if (auto tel = studentTelLabel())
        tel->setText(shown->studentTel.value_or(""));
    if (auto time = submitTimeLabel())
        time->setText(shown->submitTimeString());
    if (auto left = unFinishedDurationLabel())
        left->setText(shown->unFinishedDurationString());
}
