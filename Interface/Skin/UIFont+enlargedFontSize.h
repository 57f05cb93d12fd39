#pragma once

#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include <string>

// The pad's larger type: every regular or bold system font the application asks for is 3 points larger on a
// pad, and every label, button, text view and text field loaded from a layout takes the regular system font of
// its point size, so that layouts are enlarged too.
//
// The platform's own system font factories carry the rule, so a widget that asks them directly is enlarged as
// well; the helpers here answer the same and add nothing of their own.
struct UIFontEnlargedFontSize {
    static constexpr double kPadEnlargement = ui::Font::kPadEnlargement;

    // The system fonts as the application asks for them: enlarged on a pad, as asked on other devices.
    static ui::Font systemFontOfSize(double size);
    static ui::Font boldSystemFontOfSize(double size);
    // Always 3 points larger; what the two above answer on a pad.
    static ui::Font enlargedFontOfSize(double size);
    static ui::Font enlargedBoldFontOfSize(double size);
};

// The reset a view gets as it loads from a layout: the regular system font (as asked above) of the point size
// it was given. A button's title label takes it.
struct UILabelEnlargedFontSize {
    static void swizzledAwakeFromNib(ui::Label& label);
};
struct UIButtonEnlargedFontSize {
    static void swizzledAwakeFromNib(ui::Button& button);
};
struct UITextViewEnlargedFontSize {
    static void swizzledAwakeFromNib(ui::TextView& textView);
};
struct UITextFieldEnlargedFontSize {
    static void swizzledAwakeFromNib(ui::TextField& textField);
};

// A class whose own awakeFromNib leaves out the inherited one derives from this, and so does not get the
// reset.
class MVSkipsNibFontReset {
public:
    virtual ~MVSkipsNibFontReset() = default;
};

// The application's layouts are registered here: the layout is built, the font reset runs on every label,
// button, text view and text field of it (bar those that skip it), and then the views' own awakeFromNib.
struct MVNib {
    static void registerNib(const std::string& name, ui::Nib::Builder builder);
    // The reset over a built tree; registerNib runs it.
    static void resetFonts(ui::View& root);
};
