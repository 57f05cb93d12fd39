/*
 * Passes font requests on to the platform's factories and resets the fonts of views built from
 * layouts. A registered builder is wrapped so that each tree it returns goes through resetFonts,
 * which walks the views and hands each text widget to the helper for its type. The helpers keep
 * only the requested size, so a bold font set in a layout becomes regular.
 */
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include <memory>
#include <vector>

ui::Font UIFontEnlargedFontSize::systemFontOfSize(double size) {
    return ui::Font::systemFontOfSize(size);
}

ui::Font UIFontEnlargedFontSize::boldSystemFontOfSize(double size) {
    return ui::Font::boldSystemFontOfSize(size);
}

ui::Font UIFontEnlargedFontSize::enlargedFontOfSize(double size) {
    return ui::Font::enlargedSystemFontOfSize(size);
}

ui::Font UIFontEnlargedFontSize::enlargedBoldFontOfSize(double size) {
    return ui::Font::enlargedSystemFontOfSize(size, ui::FontWeight::Bold);
}

// A layout built on a pad already holds enlarged system fonts: the reset starts from the size the layout asked
// for, so it is enlarged once.
void UILabelEnlargedFontSize::swizzledAwakeFromNib(ui::Label& label) {
    label.setFont(UIFontEnlargedFontSize::systemFontOfSize(label.font().requestedPointSize()));
}

void UIButtonEnlargedFontSize::swizzledAwakeFromNib(ui::Button& button) {
    UILabelEnlargedFontSize::swizzledAwakeFromNib(*button.titleLabel());
}

void UITextViewEnlargedFontSize::swizzledAwakeFromNib(ui::TextView& textView) {
    // The requested size matters here as for labels: 14 becomes 17 on a pad, while starting from
    // the enlarged 17 would give 20.
    textView.setFont(UIFontEnlargedFontSize::systemFontOfSize(textView.font().requestedPointSize()));
}

void UITextFieldEnlargedFontSize::swizzledAwakeFromNib(ui::TextField& textField) {
    textField.setFont(UIFontEnlargedFontSize::systemFontOfSize(textField.font().requestedPointSize()));
}

void MVNib::registerNib(const std::string& name, ui::Nib::Builder builder) {
    // An empty builder is passed on as null, since a wrapper around it would look valid and throw
    // when called.
    if (!builder) {
        ui::Nib::registerNib(name, nullptr);
        return;
    }
    ui::Nib::registerNib(name, [builder = std::move(builder)](ui::NibContext& context) {
        auto objects = builder(context);
        // Null entries are skipped here but stay in the returned list.
        for (auto& object : objects)
            if (object)
                resetFonts(*object);
        return objects;
    });
}

void MVNib::resetFonts(ui::View& root) {
    // The inner parts of buttons, text fields and text views are theirs, not the layout's.
    std::vector<ui::View*> pending{&root};
    // The stack holds raw pointers, so the tree must not change during the walk.
    while (!pending.empty()) {
        ui::View* view = pending.back();
        pending.pop_back();
        // The marker class is no ui::View, so this cast looks across the object's other bases.
        bool skips = dynamic_cast<MVSkipsNibFontReset*>(view) != nullptr;
        if (auto* button = dynamic_cast<ui::Button*>(view)) {
            if (!skips)
                UIButtonEnlargedFontSize::swizzledAwakeFromNib(*button);
            // Leaves without visiting subviews even when the reset is skipped; otherwise the title
            // label would be reset as a plain label.
            continue;
        }
        if (auto* textField = dynamic_cast<ui::TextField*>(view)) {
            if (!skips)
                UITextFieldEnlargedFontSize::swizzledAwakeFromNib(*textField);
            continue;
        }
        if (auto* textView = dynamic_cast<ui::TextView*>(view)) {
            if (!skips)
                UITextViewEnlargedFontSize::swizzledAwakeFromNib(*textView);
            continue;
        }
        if (auto* label = dynamic_cast<ui::Label*>(view); label && !skips)
            UILabelEnlargedFontSize::swizzledAwakeFromNib(*label);
        // The marker covers only the view that carries it: the children of a skipped label or
        // plain view are still visited.
        for (const auto& sub : view->subviews())
            pending.push_back(sub.get());
    }
}
