#pragma once

#include "Interface/Photos/QBLPhotoBrowser.h"
#include "ui/Button.h"
#include "ui/Toolbar.h"

#include <cstddef>
#include <memory>
#include <string>

class MVPhotoBrowser;

// What the application's browser asks beside the pictures: the finish title, ticking and unticking (YES when
// the change is accepted), whether a page is ticked, and finishing.
class MVPhotoBrowserDelegate : public QBLPhotoBrowserDelegate {
public:
    virtual std::string finishButtonTitleWithPhotoBrowser(MVPhotoBrowser& browser) = 0;
    virtual bool photoBrowserSelectedItemAtIndex(MVPhotoBrowser& browser, size_t index) = 0;
    virtual bool photoBrowserUnSelectedItemAtIndex(MVPhotoBrowser& browser, size_t index) = 0;
    virtual bool photoBrowserIsSelectedItemAtIndex(MVPhotoBrowser& browser, size_t index) = 0;
    virtual void onFinishWithPhotoBrowser(MVPhotoBrowser& browser) = 0;
};

// The browser with a tick button in its dark navigation bar and a finish button at the right of a dark bottom
// toolbar. A tap on a page toggles full screen: the bars and the status bar hide and show again.
class MVPhotoBrowser : public QBLPhotoBrowser {
public:
    static constexpr const char* kSelectTitle = "选择";
    static constexpr double kToolbarHeight = 44;
    static constexpr double kButtonFontSize = 17;

    const std::shared_ptr<ui::Button>& bnSelect() const { return bnSelect_; }
    const std::shared_ptr<ui::Button>& bnOk() const { return bnOk_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    bool isFullScreen() const { return isFullScreen_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void refreshOkButton();
    void onSelect();
    void onOk();
    void popSelf();

    void photoBrowserDidAppearPhotoAtIndex(size_t index) override;
    void photoBrowserTapPhotoAtIndex(size_t index) override;

private:
    std::shared_ptr<MVPhotoBrowserDelegate> browserDelegate() const;
    void setFullScreen(bool fullScreen);

    std::shared_ptr<ui::Button> bnSelect_;
    std::shared_ptr<ui::Button> bnOk_;
    bool isFullScreen_ = false;
    std::shared_ptr<ui::Toolbar> toolbar_;
};
