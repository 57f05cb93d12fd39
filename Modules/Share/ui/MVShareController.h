#pragma once

#include "ShareUI/MVFriendListForShareController.h"
#include "ShareUI/MVSharePageViewController.h"
#include "ShareUI/MVShareReusableViewModel.h"
#include "ShareUI/MVShareView.h"

#include "Share/MVShareContent.h"
#include "Share/MVSharePlatform.h"
#include "Share/MVShareViewHelper.h"

#include <memory>
#include <vector>

// One running share: the platforms offered, the content and the caller's finish. It shows the popup or the
// full-page sheet, runs the platform chosen (a social service, the in-application friend picker, the
// pasteboard), toasts the outcome and reports it. A share stays in the live list while its sheet is on the
// screen; a social share keeps it alive until the service has answered, and the friend picker until a chat
// is picked or the picker is closed. Main run loop only.
//
// The application's sharers reach it through MVShareViewHelper, once install() has run.
class MVShareController : public MVShareViewDelegate,
                          public MVSharePageViewControllerDelegate,
                          public QBPopViewDelegate,
                          public MVFriendListForShareControllerDelegate,
                          public std::enable_shared_from_this<MVShareController> {
public:
    using Items = std::vector<const MVSharePlatformItem*>;

    MVShareController(Items items, std::shared_ptr<const MVShareContent> content, MVShareFinish finish);

    // Makes MVShareViewHelper's entries show the sheets.
    static void install();

    // The seven platform items, each made once.
    static const MVSharePlatformItem* dicWechatTimeline();
    static const MVSharePlatformItem* dicWechatSession();
    static const MVSharePlatformItem* dicSinaWeibo();
    static const MVSharePlatformItem* dicQzone();
    static const MVSharePlatformItem* dicQQ();
    static const MVSharePlatformItem* dicMoravinFriend();
    static const MVSharePlatformItem* dicCopyLink();
    // WeChat's two when WeChat is installed, Weibo, QQ's two when QQ is installed, copy link.
    static Items defaultItems();

    // The popup sheet, shown.
    static std::shared_ptr<MVShareController>
    helperWithItems(Items items, std::shared_ptr<const MVShareContent> content, MVShareFinish finish);
    // The full-page sheet, presented in its own navigation controller from the top screen.
    static std::shared_ptr<MVShareController>
    showShareViewControllerWithItems(Items items, std::shared_ptr<const MVShareContent> content,
                                     std::shared_ptr<MVShareReusableViewModel> reusableViewModel, MVShareFinish finish);
    // A request of MVShareViewHelper's entries, shown in its sheet.
    static std::shared_ptr<MVShareController> present(const MVShareRequest& request);

    // The shares whose sheets are on the screen.
    static std::vector<std::shared_ptr<MVShareController>> liveList();
    // The full-page sheet of this share, while it is there.
    std::shared_ptr<MVSharePageViewController> page() const { return page_.lock(); }

    const Items& items() const { return items_; }
    const std::shared_ptr<const MVShareContent>& shareContent() const { return shareContent_; }

    // The item at the index, by either sheet: runs its platform.
    void runItemAtIndex(long index);

    long numberOfItemsInShareView(MVShareView& shareView) override;
    ui::ImageRef shareViewImageForItemAtIndex(MVShareView& shareView, long index) override;
    ui::ImageRef shareViewHighlightedImageForItemAtIndex(MVShareView& shareView, long index) override;
    std::string shareViewTitleForItemAtIndex(MVShareView& shareView, long index) override;
    void shareViewDidSelectItemAtIndex(MVShareView& shareView, long index) override;

    long numberOfItemsInShareViewController(MVSharePageViewController& controller) override;
    ui::ImageRef shareViewControllerImageForItemAtIndex(MVSharePageViewController& controller, long index) override;
    ui::ImageRef shareViewControllerHighlightedImageForItemAtIndex(MVSharePageViewController& controller,
                                                                   long index) override;
    std::string shareViewControllerTitleForItemAtIndex(MVSharePageViewController& controller, long index) override;
    void shareViewControllerDidSelectItemAtIndex(MVSharePageViewController& controller, long index) override;
    void dismissShareViewController(MVSharePageViewController& controller) override;

    void viewDidHide(QBPopView& popView) override;

    void controllerDidSelectedChatInfoBase(MVFriendListForShareController& controller,
                                           const std::shared_ptr<MVChatInfoBase>& chatInfo) override;
    void clickedDismissButton(MVFriendListForShareController& controller) override;

private:
    const MVSharePlatformItem* itemAt(long index) const;
    void report(bool success, MVSharePlatformType platform, const std::optional<std::string>& error) const;
    void shareToFriend();
    void copyLink();
    void shareToSocial(MVSharePlatformType platform);
    void leaveLiveList();
    // A full-page share whose sheet is no longer presented.
    bool pageGone() const;
    // Full-page shares whose sheets went without a word leave the list; with the account, every one goes.
    static void dropGonePages();
    static void accountChanged();

    Items items_;
    std::shared_ptr<const MVShareContent> shareContent_;
    MVShareFinish finishBlock_;
    std::weak_ptr<MVSharePageViewController> page_;
    bool fullPage_ = false;
};
