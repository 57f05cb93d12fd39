#pragma once

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"
#include "ui/TextField.h"

#include <memory>
#include <string>

// The rows of the course form's inputs: a caption in a column of its own width, then the input. Each row's layout
// is registered under its class name; the caption, the input's placeholder and the caption width are set when
// the row is built, and a host may set its own afterwards.
class MVCourseEditCell : public MVTableViewCell {
public:
    // 33 in the Chinese interface, else 89.
    static double captionWidth();

    MVCourseEditCell();
    void awakeFromNib() override;

    std::shared_ptr<ui::Label> sTitleLabel() const { return sTitleLabel_.lock(); }
    ui::LayoutConstraintRef sTitleLabelWidthCt() const { return sTitleLabelWidthCt_.lock(); }

protected:
    // White in both states and the caption width; each row adds its caption and its input's placeholder.
    virtual void buildUI();
    void setCaption(const std::string& caption);
    // A one-line input in the rows' font.
    static std::shared_ptr<ui::TextField> inputField();

    // A row of the class with its caption and the input after it, the outlets under their names; a multi-line
    // input starts below the row's top instead of filling its height.
    template <class Row>
    static std::vector<ui::ViewRef> build(ui::NibContext& context, double height,
                                          const std::shared_ptr<ui::View>& input, const char* inputOutlet,
                                          bool multiLine);

private:
    std::weak_ptr<ui::Label> sTitleLabel_;
    std::weak_ptr<ui::LayoutConstraint> sTitleLabelWidthCt_;
};

// The layouts of the four rows.
namespace MVCourseEditCellLayout {
inline constexpr double kInputGap = 10;
inline constexpr double kMultiLineTop = 12;
inline constexpr double kOneLineHeight = 44;
inline constexpr double kOneLineHeightPad = 60;
inline constexpr double kCaptionFontSize = 16;
inline constexpr double kInputFontSize = 15;
} // namespace MVCourseEditCellLayout

template <class Row>
std::vector<ui::ViewRef> MVCourseEditCell::build(ui::NibContext& context, double height,
                                                 const std::shared_ptr<ui::View>& input, const char* inputOutlet,
                                                 bool multiLine) {
    using namespace MVCellLayout;
    using namespace MVCourseEditCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<Row>(height);
    const auto& content = cell->contentView();
    auto title = label(kCaptionFontSize, kTitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    auto width = fix(title, A::Width, captionWidth());
    add(content, input);
    pin(input, A::Left, title, A::Right, kInputGap);
    pin(input, A::Right, content, A::Right, -kMargin);
    if (multiLine) {
        // The caption sits where a one-line row's would.
        pin(title, A::CenterY, content, A::Top, byIdiom(kOneLineHeight, kOneLineHeightPad) / 2);
        pin(input, A::Top, content, A::Top, kMultiLineTop);
        pin(input, A::Bottom, content, A::Bottom, -kMultiLineTop);
    } else {
        pin(title, A::CenterY, content, A::CenterY);
        pin(input, A::Top, content, A::Top);
        pin(input, A::Bottom, content, A::Bottom);
    }
    context.connectOutlet(*cell, "sTitleLabel", title);
    context.connectOutlet(*cell, "sTitleLabelWidthCt", width);
    context.connectOutlet(*cell, inputOutlet, input);
    return {cell};
}
