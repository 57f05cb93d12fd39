/*
 * Gives the base field its horizontal text insets from both constructors, with none above or
 * below.
 */
#include "Interface/TextField/MVDefaultTextField.h"

MVDefaultTextField::MVDefaultTextField() {
    buildUI();
}

MVDefaultTextField::MVDefaultTextField(const ui::Rect& frame) : MVTextField(frame) {
    buildUI();
}

void MVDefaultTextField::buildUI() {
    setTextEdgeInsets(0, kHorizontalInset, 0, kHorizontalInset);
}
