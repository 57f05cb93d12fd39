#pragma once

#include "ui/Button.h"

// A button with its image centred above its title.
class MVVerticalButton : public ui::Button {
public:
    using ui::Button::Button;

    // Points between the image and the title.
    double verticalInsert() const { return verticalInsert_; }
    void setVerticalInsert(double insert);

    void layoutSubviews() override;

private:
    double verticalInsert_ = 0;
};
