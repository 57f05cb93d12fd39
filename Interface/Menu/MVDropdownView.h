#pragma once

#include "Interface/PopView/QBPopView.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVDropdownView;

// The owner of a drop-down menu: told of the chosen row, and (as a pop-up delegate) of the backdrop and hide.
class MVDropdownViewDelegate : public QBPopViewDelegate {
public:
    virtual void dropdownViewDidSelectRowAtIndex(MVDropdownView& dropdownView, unsigned long index) = 0;
};

// A drop-down menu of texts, one 44-point row each, on the "dropdown_bg" image; the screen does not dim under
// it. Its delegate hides it after a choice; a backdrop tap hides it as any pop-up. Made through
// QBPopView::create<MVDropdownView>(...), then shown.
class MVDropdownView : public QBPopView, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kTopInset = 12;
    static constexpr double kBottomInset = 5;
    static constexpr double kSideInset = 3.5;
    static constexpr ui::Color kTextColor = MVPalette::kTextBody;
    static constexpr ui::Color kHighlightColor = MVPalette::kHighlight;

    MVDropdownView(std::vector<std::string> items, const ui::Rect& frame,
                   const std::shared_ptr<MVDropdownViewDelegate>& delegate);
    // The height of the given frame is not used: it follows the number of items.
    MVDropdownView(std::vector<std::string> items, int64_t selectIndex, std::optional<ui::Color> selectColor,
                   const ui::Rect& frame, const std::shared_ptr<MVDropdownViewDelegate>& delegate);

    // 44 × rows − 1 + 12 + 5.
    static double heightForRows(size_t rows);

    const std::vector<std::string>& items() const { return items_; }
    int64_t selectIndex() const { return selectIndex_; }
    const std::optional<ui::Color>& selectColor() const { return selectColor_; }
    std::shared_ptr<MVDropdownViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

protected:
    void didAttach() override;

private:
    std::vector<std::string> items_;
    int64_t selectIndex_ = -1;
    std::optional<ui::Color> selectColor_;
    std::weak_ptr<MVDropdownViewDelegate> delegate_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::TableView> tableView_;
};
