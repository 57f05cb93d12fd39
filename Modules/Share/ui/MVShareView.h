#pragma once

#include "Interface/PopView/QBPopView.h"

#include "ui/CollectionView.h"
#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/LayoutConstraint.h"
#include "ui/PageControl.h"

#include <memory>
#include <string>

class MVShareView;

// What the popup sheet asks of the share controller, by item index.
class MVShareViewDelegate {
public:
    virtual ~MVShareViewDelegate() = default;
    virtual long numberOfItemsInShareView(MVShareView& shareView) = 0;
    virtual ui::ImageRef shareViewImageForItemAtIndex(MVShareView& shareView, long index) = 0;
    virtual ui::ImageRef shareViewHighlightedImageForItemAtIndex(MVShareView& shareView, long index) = 0;
    virtual std::string shareViewTitleForItemAtIndex(MVShareView& shareView, long index) = 0;
    virtual void shareViewDidSelectItemAtIndex(MVShareView& shareView, long index) = 0;
};

// Where the popup puts its items: worked out once, from the screen's width, the idiom and the item count.
struct MVShareViewLayout {
    static constexpr double kSideInset = 38;
    static constexpr double kRowSpacing = 15;
    static constexpr double kCellWidthLimit = 90;
    // Under the grid: the page indicator's band, the cancel button and the bottom margin.
    static constexpr double kPageControlBand = 30;
    static constexpr double kCancelHeight = 44;
    static constexpr double kBottomGap = 15;

    static MVShareViewLayout forScreen(double screenWidth, bool pad, long itemCount);

    double topGap = 0;
    ui::EdgeInsets sectionInsets;
    long columns = 0;
    long itemCount = 0;
    long numberOfLinesInPage = 0;
    long numberOfItemsInSection = 0;
    long numberOfSections = 0;
    ui::Size cellSize;
    double columnSpacing = 0;
    double gridHeight = 0;
    double height = 0;

    // The item a cell shows; the flow fills each column top to bottom, the items run along each row. -1 for a
    // place past the last item.
    long itemIndexAt(long section, long row) const;
};

// The popup share sheet: a paged grid of the platforms sliding up from the bottom, a page indicator and a
// cancel button. It hides after any choice. Main run loop only.
//
// Made through QBPopView::create<MVShareView>(delegate).
class MVShareView : public QBPopView, public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* kNibName = "MVShareView";

    explicit MVShareView(const std::shared_ptr<MVShareViewDelegate>& delegate);
    ~MVShareView() override;

    std::shared_ptr<MVShareViewDelegate> delegate() const { return delegate_.lock(); }

    const MVShareViewLayout& layout() const { return layout_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<ui::Button>& bnCancel() const { return bnCancel_; }

    void onCancel();

    long numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    bool shouldHighlightItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

protected:
    void didAttach() override;

private:
    void build();

    std::weak_ptr<MVShareViewDelegate> delegate_;
    MVShareViewLayout layout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::Button> bnCancel_;
    std::shared_ptr<ui::View> cancelLine_;
};
