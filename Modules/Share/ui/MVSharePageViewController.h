#pragma once

#include "ShareUI/MVShareReusableViewModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"

#include "ui/Image.h"

#include <memory>
#include <string>

class MVSharePageViewController;

// What the full-page share sheet asks of the share controller, by item index.
class MVSharePageViewControllerDelegate {
public:
    virtual ~MVSharePageViewControllerDelegate() = default;
    virtual long numberOfItemsInShareViewController(MVSharePageViewController& controller) = 0;
    virtual ui::ImageRef shareViewControllerImageForItemAtIndex(MVSharePageViewController& controller, long index) = 0;
    virtual ui::ImageRef shareViewControllerHighlightedImageForItemAtIndex(MVSharePageViewController& controller,
                                                                           long index) = 0;
    virtual std::string shareViewControllerTitleForItemAtIndex(MVSharePageViewController& controller, long index) = 0;
    virtual void shareViewControllerDidSelectItemAtIndex(MVSharePageViewController& controller, long index) = 0;
    virtual void dismissShareViewController(MVSharePageViewController& controller) = 0;
};

// The full-page share sheet, shown after something was published or done: a header telling what, and the
// platforms in a grid under it. It stays after a choice, so several platforms can be used in turn, until it
// leaves: its dismiss button, or any other way out (the back key, a dismissal from elsewhere, its release). Its
// delegate hears dismissShareViewController once, whichever way it left. Main run loop only.
class MVSharePageViewController : public MVCustomCollectionViewController {
public:
    static constexpr double kSideInset = 20;
    static constexpr double kBottomInset = 15;
    static constexpr double kLineSpacing = 30;
    static constexpr double kItemSpacing = 20;

    MVSharePageViewController(const std::shared_ptr<MVSharePageViewControllerDelegate>& delegate,
                              std::shared_ptr<MVShareReusableViewModel> reusableViewModel);
    ~MVSharePageViewController() override;

    std::shared_ptr<MVSharePageViewControllerDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVShareReusableViewModel>& reusableViewModel() const { return reusableViewModel_; }

    // The item size at a screen width: w = width × 50 / 320, rounded up, and one and a half times as high.
    static ui::Size itemSizeForScreenWidth(double width);

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void dismissSelf() override;

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(ui::CollectionView& collectionView,
                                                                                  const std::string& kind,
                                                                                  ui::IndexPath indexPath) override;
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                            ui::CollectionViewLayout& layout, long section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;

private:
    // Tells the delegate the sheet has left, the first time only.
    void left();

    std::weak_ptr<MVSharePageViewControllerDelegate> delegate_;
    bool left_ = false;
    std::shared_ptr<MVShareReusableViewModel> reusableViewModel_;
};
