#pragma once

#include "Interface/TextField/MVTextField.h"

// The application's usual field: text 10 points in from the left and the right.
class MVDefaultTextField : public MVTextField {
public:
    static constexpr double kHorizontalInset = 10;

    MVDefaultTextField();
    explicit MVDefaultTextField(const ui::Rect& frame);

protected:
    // Adds to the base's set-up, which the base constructor has run.
    void buildUI();
};
