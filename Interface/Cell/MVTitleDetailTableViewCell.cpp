/*
 * Builds a title row whose detail label stays hidden until its text is set. cell() loads the
 * layout, awakeFromNib() registers the cell as an observer of the label's "text", and the callback
 * unhides the label. The destructor ends the observation, so the registration lasts as long as the
 * cell.
 */
#include "Interface/Cell/MVTitleDetailTableViewCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

std::vector<ui::ViewRef> buildTitleDetailTableViewCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVTitleDetailTableViewCell>(44);
    const auto& content = cell->contentView();
    auto title = label(15, kTitleColor);
    auto detail = label(14, kDetailColor);
    detail->setTextAlignment(ui::TextAlignment::Right);
    // Hidden before anything observes it; observeValueForKeyPath() is what shows it.
    detail->setHidden(true);
    add(content, title);
    add(content, detail);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    pin(detail, A::Right, content, A::Right, -kMargin);
    pin(detail, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "titleLabel", title);
    context.connectOutlet(*cell, "detailLabel", detail);
    return {cell};
}

} // namespace

std::shared_ptr<MVTitleDetailTableViewCell> MVTitleDetailTableViewCell::cell() {
    return MVCellLayout::load<MVTitleDetailTableViewCell>(kClassName, buildTitleDetailTableViewCellLayout);
}

double MVTitleDetailTableViewCell::classCellHeight() {
    return MVCellLayout::byIdiom(44, 60);
}

MVTitleDetailTableViewCell::MVTitleDetailTableViewCell() {
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("detailLabel", detailLabel_);
}

MVTitleDetailTableViewCell::~MVTitleDetailTableViewCell() {
    // Others can hold the label through detailLabel() and outlive the cell, so it must not keep a
    // reference to a destroyed observer. The flag limits removal to a registration that was made.
    if (watching_ && detailLabel_)
        detailLabel_->removeObserver(*this, "text");
}

void MVTitleDetailTableViewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVTitleDetailTableViewCell::buildUI() {
    setSeparatorsHidden(true);
    // The flag keeps a second run from registering the cell twice, since the destructor removes it
    // once.
    if (detailLabel_ && !watching_) {
        detailLabel_->addObserver(*this, "text", platform::KeyValueObservingOptionNew);
        watching_ = true;
    }
}

void MVTitleDetailTableViewCell::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable*,
                                                        const platform::KeyValueChange&, void*) {
    // The new value is not examined, so a change to an empty text shows the label too. Nothing in
    // this class hides it again.
    if (keyPath == "text" && detailLabel_)
        detailLabel_->setHidden(false);
}
