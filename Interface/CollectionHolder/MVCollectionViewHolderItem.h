#pragma once

#include "ui/CollectionViewCell.h"
#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// A cell class as the holder needs it: its name (the layout and reuse name) and how to build one in code.
struct MVCellClass {
    std::string name;
    std::function<std::shared_ptr<ui::CollectionViewCell>()> make;

    template <class Cell> static MVCellClass of(std::string name) {
        return {std::move(name), [] { return std::make_shared<Cell>(); }};
    }
};

// One grid entry: its cell class (or the section's), its size (or the section's) and what filling and
// tapping its cell do.
class MVCollectionViewHolderItem {
public:
    using ConfigCellBlock = std::function<void(const std::shared_ptr<ui::CollectionViewCell>& cell)>;
    using CellClickedBlock = std::function<void()>;

    const std::optional<MVCellClass>& cellClass() const { return cellClass_; }
    void setCellClass(std::optional<MVCellClass> cellClass) { cellClass_ = std::move(cellClass); }
    // The cell class's name unless one was set; empty without either.
    std::string identifier() const;
    void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }
    // Built from the layout named after the class, else by the class's own code.
    bool isFromXib() const { return isFromXib_; }
    void setIsFromXib(bool fromXib) { isFromXib_ = fromXib; }
    // Zero by zero means the section's item size.
    ui::Size size() const { return size_; }
    void setSize(ui::Size size) { size_ = size; }
    const CellClickedBlock& cellClickedBlock() const { return cellClickedBlock_; }
    void setCellClickedBlock(CellClickedBlock block) { cellClickedBlock_ = std::move(block); }
    const ConfigCellBlock& configCellBlock() const { return configCellBlock_; }
    void setConfigCellBlock(ConfigCellBlock block) { configCellBlock_ = std::move(block); }

private:
    std::optional<MVCellClass> cellClass_;
    std::optional<std::string> identifier_;
    bool isFromXib_ = true;
    ui::Size size_;
    CellClickedBlock cellClickedBlock_;
    ConfigCellBlock configCellBlock_;
};

using MVCollectionViewHolderItemRef = std::shared_ptr<MVCollectionViewHolderItem>;
