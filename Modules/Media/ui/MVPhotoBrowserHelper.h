#pragma once

#include "Interface/Photos/QBLPhotoBrowser.h"

#include "ui/Button.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVWebPhotoBrowser;

// What the web browser tells beside the pages: that it closed, and that its download button was tapped.
class MVWebPhotoBrowserDelegate : public QBLPhotoBrowserDelegate {
public:
    virtual void photoBrowserDidDismissAtPageIndex(MVWebPhotoBrowser& browser, size_t index) = 0;
    virtual void photoBrowserDownloadAtPageIndex(MVWebPhotoBrowser& browser, size_t index) = 0;
};

// The full-screen browser over web pictures: a tap on a page closes it; a download button in the bottom bar,
// hidden unless switched on.
class MVWebPhotoBrowser : public QBLPhotoBrowser {
public:
    static constexpr const char* kDownloadImage = "icon_download";
    static constexpr double kToolbarHeight = 44;

    std::shared_ptr<MVWebPhotoBrowserDelegate> webDelegate() const;
    bool showDownloadButton() const { return showDownloadButton_; }
    void setShowDownloadButton(bool show);
    const std::shared_ptr<ui::View>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::Button>& downloadButton() const { return downloadButton_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void photoBrowserTapPhotoAtIndex(size_t index) override;

    // Closes the browser and reports the page shown last, once.
    void dismissBrowser();

private:
    size_t shownPage() const;

    bool showDownloadButton_ = false;
    bool dismissed_ = false;
    std::shared_ptr<ui::View> toolbar_;
    std::shared_ptr<ui::Button> downloadButton_;
};

class MVPhotoBrowserHelper;

class MVPhotoBrowserHelperDelegate {
public:
    virtual ~MVPhotoBrowserHelperDelegate() = default;
    virtual void photoBrowserHelperDidDismissAtPageIndex(MVPhotoBrowserHelper& helper, size_t index) = 0;
};

// Opens the web browser over a list of addresses and saves the shown picture to the album on request. Each
// screen keeps its own.
class MVPhotoBrowserHelper : public MVWebPhotoBrowserDelegate,
                             public std::enable_shared_from_this<MVPhotoBrowserHelper> {
public:
    static constexpr const char* kSavedText = "保存成功";
    static constexpr const char* kSaveFailedText = "保存失败";

    const std::shared_ptr<MVWebPhotoBrowser>& browser() const { return browser_; }
    const std::optional<std::vector<std::string>>& urls() const { return urls_; }
    std::shared_ptr<MVPhotoBrowserHelperDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVPhotoBrowserHelperDelegate>& delegate) { delegate_ = delegate; }

    void setImagesWithImageUrls(const std::vector<std::string>& urls, size_t initialPageIndex, bool showDownloadButton,
                                const std::shared_ptr<ui::ViewController>& viewController);
    void dismiss();
    void downloadPhotoAtIndex(size_t index);

    size_t numberOfPhotosInPhotoBrowser(QBLPhotoBrowser& browser) override;
    void photoBrowser(QBLPhotoBrowser& browser, size_t index, CompleteBlock completeBlock) override;
    void photoBrowserDidDismissAtPageIndex(MVWebPhotoBrowser& browser, size_t index) override;
    void photoBrowserDownloadAtPageIndex(MVWebPhotoBrowser& browser, size_t index) override;

private:
    std::shared_ptr<MVWebPhotoBrowser> browser_;
    std::optional<std::vector<std::string>> urls_;
    std::weak_ptr<MVPhotoBrowserHelperDelegate> delegate_;
};
