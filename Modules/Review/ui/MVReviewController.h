#pragma once

#include "ReviewUI/MVReviewCell.h"
#include "ReviewUI/MVReviewComposeBarView.h"

#include "Review/MVReviewListModel.h"

#include "Interface/LoadHelper/MVLoadHelper.h"
#include "People/MVUserModel.h"

#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A host screen that is no table screen names its scroll view; the thread uses it when it is a table.
class MVReviewScrollViewOwner {
public:
    virtual ~MVReviewScrollViewOwner() = default;
    virtual std::shared_ptr<ui::ScrollView> scrollView() = 0;
};

// The comment thread a detail screen embeds in its own table: an optional header row with the count (and, on hosts
// that want it, the write button), one row per comment, the compose bar at the foot of the screen, answering a
// commenter, deleting one's own comments and further pages. It is not the table's data source: the host forwards
// the questions about the thread's sections. The host keeps the thread; the thread holds the host weakly.
//
// Host contract, in this order: make the object's comment list; initWithReviewListModel; optionally
// setEnableHeader, then setEnableHeaderPostReviewButton; the added and deleted blocks that move the object's own
// count; installReviewAtSection (or with a placeholder bar); on every load of the object setReviewCount then
// loadReviewList; forward the table questions of the thread's sections; endReview when the host leaves.
// Main run loop only.
class MVReviewController : public MVReviewComposeBarViewDelegate,
                           public MVReviewCellDelegate,
                           public std::enable_shared_from_this<MVReviewController> {
public:
    static constexpr const char* kCellIdentifier = "MVReviewCell";
    // Room the compose bar takes at the table's foot, and the top inset of a list screen.
    static constexpr double kComposeInset = 64;
    static constexpr double kTopInset = 64;
    static constexpr double kIndicatorGap = 15;

    // The host screen is held weakly; it must be a table screen (or name a table as its scroll view). From now
    // on the thread follows the keyboard's hiding.
    static std::shared_ptr<MVReviewController>
    initWithReviewListModel(const std::shared_ptr<MVReviewListModel>& listModel,
                            const std::shared_ptr<ui::ViewController>& viewController);
    MVReviewController() = default;
    ~MVReviewController() override;

    bool enableHeader() const { return enableHeader_; }
    void setEnableHeader(bool enable);
    bool enableHeaderPostReviewButton() const { return enableHeaderPostReviewButton_; }
    // After setEnableHeader: the header's write button starts composing, and the header stays without comments.
    void setEnableHeaderPostReviewButton(bool enable);
    int64_t reviewCount() const { return reviewCount_; }
    // Shown in the header at once; the thread never reads a count from the list.
    void setReviewCount(int64_t count);
    const std::shared_ptr<MVReviewListModel>& reviewListModel() const { return listModel_; }
    // The list's comments in display order.
    std::vector<std::shared_ptr<MVReviewModel>> reviews() const;
    // Blocks get the comment, or none when the service's reply did not carry it.
    using ReviewBlock = std::function<void(const std::shared_ptr<MVReviewModel>& review)>;
    void setReviewAddedBlock(ReviewBlock block);
    void setReviewDeletedBlock(ReviewBlock block);

    // s: the number of the host's own sections before the thread. Once.
    void installReviewAtSection(long section);
    // The bar (the host's main button) gives way to the compose bar while composing.
    void installReviewWithPlaceHolderBar(const std::shared_ptr<ui::View>& placeHolderBar, long section);

    void loadReviewList();
    void startReview();
    void endReview();

    // Counts every section of the thread, also the header's when it has no comments yet.
    bool isReviewSection(long section) const;
    bool isReviewHeaderSection(long section) const;
    // The thread's own sections after the host's.
    long numberOfSectionsInTableView(ui::TableView& tableView) const;
    long numberOfRowsInSection(ui::TableView& tableView, long section) const;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath);
    double heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) const;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath);

    // The host screen's view.
    std::shared_ptr<ui::View> view() const;
    // Found on first use and kept; none when the host shows no table.
    std::shared_ptr<ui::TableView> tableView();

    // The compose bar's.
    void submitWithText(const std::string& text) override;
    void frameChanged(const ui::Rect& frame) override;
    void finishRecordWithAudioPath(const std::string& audioPath, double audioDuration) override;
    void replayCancelled() override;
    // The comment row's.
    void deleteAtReviewCell(MVReviewCell& cell) override;

    // Whole seconds toward zero; none for a length that is not a number. Any thread.
    static int64_t wholeSeconds(double audioDuration);
    // A count moved by one, held at the ends of the range: the service's counts are not trusted to leave room.
    // Any thread.
    static int64_t countMovedBy(int64_t count, int step);

    long section() const { return section_; }
    const std::shared_ptr<MVUserModel>& replyUser() const { return replyUser_; }
    const std::shared_ptr<MVReviewComposeBarView>& composeReviewBar() const { return composeReviewBar_; }
    const std::shared_ptr<MVReviewHeaderTableViewCell>& reviewHeaderView() const { return reviewHeaderView_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    std::shared_ptr<ui::View> placeHolderBar() const { return placeHolderBar_.lock(); }
    bool hasChangedPlaceHolder() const { return hasChangedPlaceHolder_; }
    bool isComposing() const;

private:
    void creatReviewWithText(const std::string& text, const std::string& audioPath, int64_t audioDuration);
    void systemKeyboardWillHide();
    void setReplyUser(const std::shared_ptr<MVUserModel>& user);
    void clearReplyUser();
    std::shared_ptr<MVReviewModel> reviewAt(long row) const;
    bool dropsHeaderWithComments() const;
    // The rows the table showed before a post or delete and what it must show now; anything the batch would not
    // explain (the list changed behind the table, onlyThatRow false) reloads the table instead.
    void applyCountChange(long rowsBefore, long rowsAfter, long changedRow, bool onlyThatRow);
    // A next page's comments, items [from, to) of the list, go in as rows after those the table shows, so only
    // they are measured; false when the table shows other than the list's first `from` comments.
    bool insertNextPage(size_t from, size_t to);

    std::weak_ptr<ui::ViewController> viewController_;
    std::weak_ptr<ui::View> placeHolderBar_;
    bool installedWithPlaceHolderBar_ = false;
    bool installed_ = false;
    std::shared_ptr<MVReviewComposeBarView> composeReviewBar_;
    std::weak_ptr<ui::TableView> tableView_;
    bool oldPlaceHolderHidden_ = false;
    int64_t oldEdgeInsetBottom_ = 0;
    long section_ = 0;
    bool hasChangedPlaceHolder_ = false;
    std::shared_ptr<MVUserModel> replyUser_;
    std::shared_ptr<MVReviewListModel> listModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    std::shared_ptr<MVReviewHeaderTableViewCell> reviewHeaderView_;
    bool enableHeader_ = false;
    bool enableHeaderPostReviewButton_ = false;
    int64_t reviewCount_ = 0;
    ReviewBlock reviewAddedBlock_;
    ReviewBlock reviewDeletedBlock_;
    bool observingKeyboard_ = false;
    // Each comment's row height, measured once: the table asks for every row's height whenever a page comes, and
    // measuring the text of thousands of comments again each time grew with the square of the thread.
    struct MeasuredHeight {
        std::weak_ptr<MVReviewModel> review;
        double screenWidth = 0;
        double height = 0;
    };
    mutable std::unordered_map<const MVReviewModel*, MeasuredHeight> measuredHeights_;
};
