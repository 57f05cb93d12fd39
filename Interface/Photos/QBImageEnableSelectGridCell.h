#pragma once

#include "Interface/Photos/QBSelectFlagGridCell.h"

#include <memory>

// A photo of the picker's grid with the skin's selection marks.
class QBImageEnableSelectGridCell : public QBSelectFlagGridCell {
public:
    static constexpr const char* kUnselectedIconName = "icon_photo_select";
    static constexpr const char* kSelectedIconName = "icon_photo_select_hl";

    static std::shared_ptr<QBImageEnableSelectGridCell> make();
    QBImageEnableSelectGridCell();

    bool selectedFlag() const { return selectFlagIconButton()->isSelected(); }
    // Bounces when it turns on, animated.
    void setSelectedFlag(bool selected, bool animated);
};
