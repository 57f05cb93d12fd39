/*
 * Shows a list of web pictures in a full-screen browser and saves the one on screen to the album
 * when asked. The helper is the browser's delegate: it supplies the page count and addresses from
 * urls_, and receives the download and dismissal reports. browser_ and urls_ are set together when
 * a browser opens and cleared together when it reports its dismissal, so a non-null browser_ means
 * one is still open.
 */
#include "MediaUI/MVPhotoBrowserHelper.h"

#include "Funtion/Photos/QBLPhotoHelper.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "WebImage/MVWebImageManager.h"

#include "ui/Color.h"
#include "ui/Control.h"

#include "platform/SharedFrom.h"

#include <utility>

// Null when no delegate is set or when it implements only the base interface; the download and
// dismissal reports are then skipped.
std::shared_ptr<MVWebPhotoBrowserDelegate> MVWebPhotoBrowser::webDelegate() const {
    return std::dynamic_pointer_cast<MVWebPhotoBrowserDelegate>(delegate());
}

void MVWebPhotoBrowser::setShowDownloadButton(bool show) {
    showDownloadButton_ = show;
    // Before viewDidLoad there is no button yet; the stored flag is applied when it is made.
    if (downloadButton_)
        downloadButton_->setHidden(!show);
}

void MVWebPhotoBrowser::viewDidLoad() {
    QBLPhotoBrowser::viewDidLoad();
    toolbar_ = std::make_shared<ui::View>();
    toolbar_->setBackgroundColor(ui::Color::clearColor());
    downloadButton_ = std::make_shared<ui::Button>();
    downloadButton_->setImage(QBSkin::sharedManager()->imageForKey(kDownloadImage), ui::ControlStateNormal);
    // The browser owns the button, which owns this handler, so a strong reference would keep the
    // browser alive through a cycle.
    std::weak_ptr<MVWebPhotoBrowser> weak = sharedFrom(this);
    downloadButton_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto d = self->webDelegate())
                d->photoBrowserDownloadAtPageIndex(*self, self->shownPage());
        },
        ui::ControlEventTouchUpInside);
    downloadButton_->setHidden(!showDownloadButton_);
    toolbar_->addSubview(downloadButton_);
    view()->addSubview(toolbar_);
}

void MVWebPhotoBrowser::viewDidLayoutSubviews() {
    QBLPhotoBrowser::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    toolbar_->setFrame({0, b.size.height - kToolbarHeight, b.size.width, kToolbarHeight});
    // Sits at the right end of the bar with a margin of 5: a width of 375 gives x = 375 - 44 - 5 =
    // 326.
    downloadButton_->setFrame({b.size.width - kToolbarHeight - 5, 0, kToolbarHeight, kToolbarHeight});
}

size_t MVWebPhotoBrowser::shownPage() const {
    // Until a page has become current, the page the browser was asked to open at stands in for it.
    return currentIndex() == kNoIndex ? initialPageIndex() : currentIndex();
}

void MVWebPhotoBrowser::photoBrowserTapPhotoAtIndex(size_t) {
    dismissBrowser();
}

void MVWebPhotoBrowser::dismissBrowser() {
    // A second tap, or a call to dismiss() after a tap, ends here, so the delegate hears of one
    // closing only once.
    if (dismissed_)
        return;
    dismissed_ = true;
    // Read before the dismissal starts, so the report carries the page that was showing at that
    // moment.
    const size_t page = shownPage();
    // Held until the report, which may drop the last owner.
    auto self = sharedFrom(this);
    dismissViewControllerAnimated(true);
    if (auto d = webDelegate())
        d->photoBrowserDidDismissAtPageIndex(*self, page);
}

void MVPhotoBrowserHelper::setImagesWithImageUrls(const std::vector<std::string>& urls, size_t initialPageIndex,
                                                  bool showDownloadButton,
                                                  const std::shared_ptr<ui::ViewController>& viewController) {
    // One browser at a time: a second open while one shows would lose track of the first.
    if (urls.empty() || !viewController || browser_)
        return;
    // Stored before the browser is made and presented, because the browser asks this helper for
    // its count and addresses.
    urls_ = urls;
    auto browser = std::make_shared<MVWebPhotoBrowser>();
    // shared_from_this needs the helper to be owned by a shared_ptr already; otherwise it throws
    // std::bad_weak_ptr.
    browser->setDelegate(shared_from_this());
    browser->setShowDownloadButton(showDownloadButton);
    browser->setInitialPageIndex(initialPageIndex);
    viewController->presentViewController(browser, true);
    browser_ = std::move(browser);
}

void MVPhotoBrowserHelper::dismiss() {
    // browser_ is not cleared here; that happens in photoBrowserDidDismissAtPageIndex, which
    // dismissBrowser calls.
    if (browser_)
        browser_->dismissBrowser();
}

void MVPhotoBrowserHelper::downloadPhotoAtIndex(size_t index) {
    std::weak_ptr<MVPhotoBrowserHelper> weak = weak_from_this();
    // Access may be granted later, when the helper is gone or the list has been cleared or
    // replaced. The handler therefore holds the helper weakly and checks the list and the index
    // only when it runs.
    MVUtilsScreen::requestAccessForAlbumWithSuccessHandler([weak, index] {
        auto self = weak.lock();
        if (!self || !self->urls_ || index >= self->urls_->size())
            return;
        // Only what the browser has already loaded can be saved.
        auto image = MVWebImageManager::sharedManager()->cachedImage((*self->urls_)[index]);
        if (!image)
            return;
        // Success is told only once the album holds the picture, never ahead of a write that may fail.
        QBLPhotoHelper::writeImageToSavedPhotosAlbum(
            image, [](const std::optional<std::string>& assetURL, const std::optional<platform::PhotoLibraryError>&) {
                // Counts as saved only when the album returns a non-empty asset address; a missing
                // or empty one shows the failure text, and the error itself is not read.
                QBToast::showText(std::string(assetURL && !assetURL->empty() ? kSavedText : kSaveFailedText));
            });
    });
}

size_t MVPhotoBrowserHelper::numberOfPhotosInPhotoBrowser(QBLPhotoBrowser&) {
    return urls_ ? urls_->size() : 0;
}

void MVPhotoBrowserHelper::photoBrowser(QBLPhotoBrowser&, size_t index, CompleteBlock completeBlock) {
    // An index past the end, or a question after the list was cleared, gets no answer: the block
    // is not called at all.
    if (!completeBlock || !urls_ || index >= urls_->size())
        return;
    completeBlock(nullptr, (*urls_)[index]);
}

void MVPhotoBrowserHelper::photoBrowserDidDismissAtPageIndex(MVWebPhotoBrowser& browser, size_t index) {
    // Only the browser being tracked may clear the state; a report from another one is ignored.
    if (browser_.get() != &browser)
        return;
    // Told before the reset, so browser() and urls() still answer inside the callback, and an
    // attempt to open another browser there is refused.
    if (auto d = delegate())
        d->photoBrowserHelperDidDismissAtPageIndex(*this, index);
    browser_.reset();
    urls_.reset();
}

void MVPhotoBrowserHelper::photoBrowserDownloadAtPageIndex(MVWebPhotoBrowser&, size_t index) {
    downloadPhotoAtIndex(index);
}
