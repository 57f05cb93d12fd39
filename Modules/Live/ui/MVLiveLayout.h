#pragma once

#include "platform/Localized.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

#include <initializer_list>
#include <memory>
#include <string>

// What the live screens' layouts share.
namespace MVLiveLayout {

// view.attribute = to.toAttribute + constant, active.
inline void pin(const std::shared_ptr<ui::View>& view, ui::LayoutAttribute attribute,
                const std::shared_ptr<ui::View>& to, ui::LayoutAttribute toAttribute, double constant = 0) {
    ui::anchor(view, attribute).equalTo(ui::anchor(to, toAttribute), constant)->setActive(true);
}

// All four edges of the view on those of `to`.
inline void pinEdges(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& to) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (auto attribute :
         {ui::LayoutAttribute::Top, ui::LayoutAttribute::Left, ui::LayoutAttribute::Bottom, ui::LayoutAttribute::Right})
        pin(view, attribute, to, attribute);
}

// The localised pattern with each "%@" filled in turn; a value is never read as a pattern.
inline std::string format(const std::string& key, std::initializer_list<std::string> values) {
    return platform::fillPlaceholders(platform::localized(key), values);
}

} // namespace MVLiveLayout
