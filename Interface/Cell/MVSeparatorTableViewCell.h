#pragma once

#include "Interface/Cell/QBTableViewCell.h"

// A 10-point spacer row in the screen background's colour between groups of rows; screens hide its lines.
class MVSeparatorTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVSeparatorTableViewCell";
    static constexpr double kHeight = 10;

    static std::shared_ptr<MVSeparatorTableViewCell> cell();
};
