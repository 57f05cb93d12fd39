/*
 * Gives a photo cell the skin's two selection marks and passes selection changes on to its icon
 * button.
 */
#include "Interface/Photos/QBImageEnableSelectGridCell.h"

#include "Interface/Skin/QBSkin.h"

std::shared_ptr<QBImageEnableSelectGridCell> QBImageEnableSelectGridCell::make() {
    auto cell = std::make_shared<QBImageEnableSelectGridCell>();
    // Called after construction, once a shared pointer to the cell exists.
    cell->connect();
    return cell;
}

QBImageEnableSelectGridCell::QBImageEnableSelectGridCell() {
    auto skin = QBSkin::sharedManager();
    setUnselectedIcon(skin->imageForKey(kUnselectedIconName), skin->imageForKey(kSelectedIconName));
}

void QBImageEnableSelectGridCell::setSelectedFlag(bool selected, bool animated) {
    selectFlagIconButton()->setSelected(selected, animated);
}
