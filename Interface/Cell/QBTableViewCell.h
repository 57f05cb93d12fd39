#pragma once

#include "Interface/Skin/MVPalette.h"
#include "ui/Color.h"
#include "ui/ImageView.h"
#include "ui/Nib.h"
#include "ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

// The base of every table row: its own one-pixel lines at the top and bottom, shown by the row's place in its
// section, a white background that turns light grey while touched, and the height and click block the static
// table screens use.
//
// Rows made in code build their look in their constructors. Rows with a layout are made by their `cell()`
// factory; their own set-up runs in awakeFromNib, once the layout has connected their outlets, so that it can
// set texts and constraint constants.
class QBTableViewCell : public ui::TableViewCell, public ui::NibOwner {
public:
    using CellClickedBlock = std::function<void()>;

    static constexpr double kMiddleSeparatorInset = 20;
    static constexpr ui::Color kSeparatorColor = MVPalette::kSeparator;
    static constexpr ui::Color kHighlightedColor = MVPalette::kRowHighlight;

    QBTableViewCell();
    QBTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~QBTableViewCell() override;

    // Loads the layout registered under the name and returns its last top-level object when it is a T; none
    // for an unknown layout or another class.
    template <class T> static std::shared_ptr<T> cellFromNib(const std::string& nibName) {
        return ui::Nib::loadLast<T>(nibName, nullptr);
    }

    bool separatorTopHidden() const { return separatorTopHidden_; }
    void setSeparatorTopHidden(bool hidden) { separatorTopHidden_ = hidden; }
    // The bottom line of a row that is not the last of its section.
    bool separatorMiddleHidden() const { return separatorMiddleHidden_; }
    void setSeparatorMiddleHidden(bool hidden) { separatorMiddleHidden_ = hidden; }
    // The bottom line of the last (or only) row of a section.
    bool separatorBottomHidden() const { return separatorBottomHidden_; }
    void setSeparatorBottomHidden(bool hidden) { separatorBottomHidden_ = hidden; }
    // Sets all three.
    void setSeparatorsHidden(bool hidden);

    bool enableHighlighted() const { return enableHighlighted_; }
    void setEnableHighlighted(bool enable) { enableHighlighted_ = enable; }
    const ui::Color& contentViewNormalColor() const { return contentViewNormalColor_; }
    // Stores and shows it.
    void setContentViewNormalColor(const ui::Color& color);
    const ui::Color& contentViewHighlightedColor() const { return contentViewHighlightedColor_; }
    void setContentViewHighlightedColor(const ui::Color& color) { contentViewHighlightedColor_ = color; }
    // On the content view, the background view and the cell.
    void setCellBackgroundColor(const ui::Color& color);

    // Never empty unless a caller empties it: a new cell's block does nothing.
    const CellClickedBlock& cellClickedBlock() const { return cellClickedBlock_; }
    void setCellClickedBlock(CellClickedBlock block) { cellClickedBlock_ = std::move(block); }

    // The height the static tables give the row; heightToFit sets it.
    double cellHeight() const { return cellHeight_; }
    void setCellHeight(double height) { cellHeight_ = height; }

    // Height fitting measures by sizeThatFits even when the content view has constraints.
    bool enforceFrameLayout() const { return enforceFrameLayout_; }
    void setEnforceFrameLayout(bool enforce) { enforceFrameLayout_ = enforce; }

    const std::shared_ptr<ui::ImageView>& separatorTopImageView() const { return separatorTopImageView_; }
    const std::shared_ptr<ui::ImageView>& separatorBottomImageView() const { return separatorBottomImageView_; }

    // Fits the content to the main screen's width.
    void heightToFit();
    // Fits the content to the width less the accessory's room (accessoryWidth: its view's width + 16, else the
    // platform's width of its type) and stores the height, rounded up, as cellHeight.
    void heightToFitWithWidth(double width);

    void setSectionLocation(int location, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;
    void layoutSubviews() override;
    // Keeps the lines above what the layout added to the content view.
    void awakeFromNib() override;

private:
    void buildUI();

    bool separatorTopHidden_ = false;
    bool separatorMiddleHidden_ = false;
    bool separatorBottomHidden_ = false;
    bool enableHighlighted_ = true;
    bool enforceFrameLayout_ = false;
    ui::Color contentViewNormalColor_ = ui::Color::whiteColor();
    ui::Color contentViewHighlightedColor_;
    CellClickedBlock cellClickedBlock_;
    double cellHeight_ = 0;
    std::shared_ptr<ui::ImageView> separatorTopImageView_;
    std::shared_ptr<ui::ImageView> separatorBottomImageView_;
};

// The superclass of the application's feature rows.
class MVTableViewCell : public QBTableViewCell {
public:
    using QBTableViewCell::QBTableViewCell;
};
