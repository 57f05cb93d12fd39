#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "platform/StringTable.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"
#include "ui/Screen.h"

#include <memory>
#include <string>

// The parts the common rows' layouts are built from; each row's layout is registered under its class name.
namespace MVCellLayout {

// Text colours of the rows' layouts.
inline constexpr ui::Color kTitleColor = MVPalette::kTextDark;
inline constexpr ui::Color kSubtitleColor = MVPalette::kTextGray;
inline constexpr ui::Color kDetailColor = MVPalette::kTextSoft;
inline constexpr ui::Color kGreenColor = MVPalette::kGreen;
// The left and right margin of row content.
inline constexpr double kMargin = MVPalette::kMargin;

// The phone's value, or the pad's on a pad.
inline double byIdiom(double phone, double pad) {
    return ui::Screen::main().isPad() ? pad : phone;
}

// "%@ >" filled with the localised "更多".
inline std::string moreButtonTitle() {
    return platform::StringTable::shared().localizedString("更多") + " >";
}

inline void add(const std::shared_ptr<ui::View>& parent, const std::shared_ptr<ui::View>& view) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(view);
}

// view.attribute = to.toAttribute + constant, active.
inline ui::LayoutConstraintRef pin(const std::shared_ptr<ui::View>& view, ui::LayoutAttribute attribute,
                                   const std::shared_ptr<ui::View>& to, ui::LayoutAttribute toAttribute,
                                   double constant = 0) {
    auto constraint = ui::anchor(view, attribute).equalTo(ui::anchor(to, toAttribute), constant);
    constraint->setActive(true);
    return constraint;
}

inline ui::LayoutConstraintRef fix(const std::shared_ptr<ui::View>& view, ui::LayoutAttribute attribute, double value) {
    auto constraint = ui::anchor(view, attribute).equalToConstant(value);
    constraint->setActive(true);
    return constraint;
}

inline std::shared_ptr<ui::Label> label(double fontSize, ui::Color color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(fontSize));
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

// The label of the one-label rows, added to content between its margins; the caller places it vertically.
inline std::shared_ptr<ui::Label> marginLabel(const std::shared_ptr<ui::View>& content, double fontSize,
                                              ui::Color color) {
    using A = ui::LayoutAttribute;
    auto text = label(fontSize, color);
    add(content, text);
    pin(text, A::Left, content, A::Left, kMargin);
    pin(text, A::Right, content, A::Right, -kMargin);
    return text;
}

// The same label, centred vertically.
inline std::shared_ptr<ui::Label> centredLabel(const std::shared_ptr<ui::View>& content, double fontSize,
                                               ui::Color color) {
    auto text = marginLabel(content, fontSize, color);
    pin(text, ui::LayoutAttribute::CenterY, content, ui::LayoutAttribute::CenterY);
    return text;
}

inline std::shared_ptr<ui::Button> textButton(double fontSize, ui::Color color) {
    auto button = ui::View::create<ui::Button>();
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(fontSize));
    button->setTitleColor(color, ui::ControlStateNormal);
    return button;
}

// A row of the layout's class, sized as the layout draws it.
template <class T> std::shared_ptr<T> row(double height) {
    auto cell = std::make_shared<T>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, height});
    cell->layoutIfNeeded();
    return cell;
}

// Registers the layout once (registrations are dropped between tests) and loads a row from it.
template <class T> std::shared_ptr<T> load(const std::string& name, ui::Nib::Builder builder) {
    if (!ui::Nib::hasNib(name))
        MVNib::registerNib(name, std::move(builder));
    return ui::Nib::loadLast<T>(name);
}

} // namespace MVCellLayout
