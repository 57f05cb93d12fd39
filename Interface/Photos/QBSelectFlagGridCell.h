#pragma once

#include "Interface/Controls/QBSwitchButton.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/CollectionViewCell.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

#include <memory>
#include <optional>
#include <string>

class QBSelectFlagGridCell;

class COSelectFlagGridCellDelegate {
public:
    virtual ~COSelectFlagGridCellDelegate() = default;
    // A tap on the mark asks for the opposite of its state; the mark changes only when it is told.
    virtual void selectFlagGridCell(QBSelectFlagGridCell& /*cell*/, bool /*shouldManualChangedSelectState*/) {}
};

// A grid cell with a picture and a selection mark at its top-right corner. The mark's frame reaches past the
// icon by the margins, so the finger has more to hit than the icon itself.
class QBSelectFlagGridCell : public ui::CollectionViewCell {
public:
    // The mark's target is the cell itself, so cells are made here.
    static std::shared_ptr<QBSelectFlagGridCell> make();
    QBSelectFlagGridCell();

    const std::shared_ptr<MVImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<QBSwitchButton>& selectFlagIconButton() const { return selectFlagIconButton_; }
    std::shared_ptr<COSelectFlagGridCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<COSelectFlagGridCellDelegate>& delegate) { delegate_ = delegate; }

    double iconRightMargin() const { return iconRightMargin_; }
    void setIconRightMargin(double margin);
    double iconTopMargin() const { return iconTopMargin_; }
    void setIconTopMargin(double margin);
    ui::Size iconSize() const { return iconSize_; }

    void setImage(ui::ImageRef image);
    void setImageWithUrl(const std::optional<std::string>& url);
    // The icon size is the selected icon's.
    void setUnselectedIcon(ui::ImageRef unselectedIcon, ui::ImageRef selectedIcon);

    // What the cell shows now (a photo's key), so a picture that arrives for an earlier item of a reused cell
    // can be told apart.
    const std::string& representedKey() const { return representedKey_; }
    void setRepresentedKey(std::string key) { representedKey_ = std::move(key); }

    void layoutSubviews() override;

protected:
    void connect();

private:
    void onSelectFlag(QBSwitchButton& button);

    std::shared_ptr<MVImageView> imageView_;
    std::shared_ptr<QBSwitchButton> selectFlagIconButton_;
    std::weak_ptr<COSelectFlagGridCellDelegate> delegate_;
    double iconRightMargin_ = 0;
    double iconTopMargin_ = 0;
    ui::Size iconSize_;
    std::string representedKey_;
};
