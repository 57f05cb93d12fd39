#pragma once

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/Geometry.h"
#include "ui/ImageView.h"
#include "ui/Nib.h"

#include <memory>

// The bar above a home teacher grid: a filter button and a sort button, each with a small arrow, and a
// customer-service button. The host gives the buttons their titles, colours, arrows and actions.
class MVTeacherHeaderCollectionViewCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVTeacherHeaderCollectionViewCell";

    // The last top-level object of the layout registered under the class name.
    static std::shared_ptr<MVTeacherHeaderCollectionViewCell> cell();
    // The screen's width; 44 high on a phone, 60 on a pad.
    static ui::Size cellSize();

    MVTeacherHeaderCollectionViewCell();

    bool hideFilter() const { return hideFilter_; }
    void setHideFilter(bool hide);
    bool hideServicer() const { return hideServicer_; }
    void setHideServicer(bool hide);

    const std::shared_ptr<ui::Button>& btnFilter() const { return btnFilter_; }
    const std::shared_ptr<ui::ImageView>& filterArrowImageView() const { return filterArrowImageView_; }
    const std::shared_ptr<ui::Button>& bnServicer() const { return bnServicer_; }
    const std::shared_ptr<ui::Button>& btnSort() const { return btnSort_; }
    const std::shared_ptr<ui::ImageView>& sortArrowImageView() const { return sortArrowImageView_; }

private:
    std::shared_ptr<ui::Button> btnFilter_;
    std::shared_ptr<ui::ImageView> filterArrowImageView_;
    std::shared_ptr<ui::Button> bnServicer_;
    std::shared_ptr<ui::Button> btnSort_;
    std::shared_ptr<ui::ImageView> sortArrowImageView_;
    bool hideFilter_ = false;
    bool hideServicer_ = false;
};
