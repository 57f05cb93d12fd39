#pragma once

#include "Interface/Photos/QBLPhotoPageCell.h"
#include "ui/CollectionView.h"
#include "ui/Image.h"
#include "ui/ViewController.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QBLPhotoBrowser;

// The browser's data source and listener.
class QBLPhotoBrowserDelegate {
public:
    // A ready picture, or else its address.
    using CompleteBlock = std::function<void(const ui::ImageRef& image, const std::optional<std::string>& url)>;

    virtual ~QBLPhotoBrowserDelegate() = default;
    virtual size_t numberOfPhotosInPhotoBrowser(QBLPhotoBrowser& browser) = 0;
    // The block may run at once or later, and more than once.
    virtual void photoBrowser(QBLPhotoBrowser& browser, size_t index, CompleteBlock completeBlock) = 0;
    virtual void photoBrowserDidAppearPhotoAtIndex(QBLPhotoBrowser& /*browser*/, size_t /*index*/) {}
    virtual void photoBrowserTapPhotoAtIndex(QBLPhotoBrowser& /*browser*/, size_t /*index*/) {}
    virtual void photoBrowserLongPressPhotoAtIndex(QBLPhotoBrowser& /*browser*/, size_t /*index*/) {}
};

// A full-screen, black, horizontally paging browser of zoomable pictures. Each page is 10 points wider than
// the screen, so a black gap shows between pictures while paging. Pages are reported as they become current.
class QBLPhotoBrowser : public ui::ViewController,
                        public ui::CollectionViewDataSource,
                        public ui::CollectionViewDelegateFlowLayout,
                        public QBLPhotoPageCellDelegate {
public:
    static constexpr double kPageGap = QBLPhotoPageCell::kPageGap;
    // No page reported yet.
    static constexpr size_t kNoIndex = static_cast<size_t>(-1);

    QBLPhotoBrowser();
    ~QBLPhotoBrowser() override;

    std::shared_ptr<QBLPhotoBrowserDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QBLPhotoBrowserDelegate>& delegate) { delegate_ = delegate; }
    size_t initialPageIndex() const { return initialPageIndex_; }
    void setInitialPageIndex(size_t index) { initialPageIndex_ = index; }
    size_t currentIndex() const { return currentIndex_; }
    ui::Size cellSize() const { return cellSize_; }
    bool viewDidLayoutSubviewsForTheFirstTime() const { return viewDidLayoutSubviewsForTheFirstTime_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Hooks for subclasses, each before the matching delegate call.
    virtual void photoBrowserDidAppearPhotoAtIndex(size_t /*index*/) {}
    virtual void photoBrowserTapPhotoAtIndex(size_t /*index*/) {}
    virtual void photoBrowserLongPressPhotoAtIndex(size_t /*index*/) {}

    // The page under the middle of the pager, within the pages there are.
    static size_t pageIndexForOffset(double offsetX, double pageWidth, size_t count);

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void tapPhotoPageCell(QBLPhotoPageCell& cell) override;
    void longPressPhotoPageCell(QBLPhotoPageCell& cell) override;

private:
    void setDefaultValue();
    size_t photoCount();
    std::optional<size_t> indexOfCell(QBLPhotoPageCell& cell) const;

    bool viewDidLayoutSubviewsForTheFirstTime_ = false;
    std::shared_ptr<ui::CollectionView> collectionView_;
    size_t currentIndex_ = kNoIndex;
    ui::Size cellSize_;
    std::weak_ptr<QBLPhotoBrowserDelegate> delegate_;
    size_t initialPageIndex_ = 0;
};
