#pragma once

#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"

#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>

// The comment thread under a live, as the detail page hosts it: a header section "共%@条评论" with the
// write-comment button. Comments are written on the comment screen, opened by class name with the thread's
// target and paths; whoever posts or deletes one reports it here so the counts follow.
class MVLiveReviewThread : public std::enable_shared_from_this<MVLiveReviewThread> {
public:
    static constexpr const char* kReviewScreen = "MVReviewController";
    static constexpr const char* kGetListPath = "ugc/livecast/reply/get";
    static constexpr const char* kCreatePath = "ugc/livecast/reply";
    static constexpr const char* kDeletePath = "ugc/livecast/reply/del";

    // The host screen is not kept.
    MVLiveReviewThread(int64_t liveId, const std::weak_ptr<ui::ViewController>& viewController);

    void setEnableHeader(bool enable) { enableHeader_ = enable; }
    void setEnableHeaderPostReviewButton(bool enable) { enableHeaderPostReviewButton_ = enable; }
    void setReviewAddedBlock(std::function<void()> block) { reviewAddedBlock_ = std::move(block); }
    void setReviewDeletedBlock(std::function<void()> block) { reviewDeletedBlock_ = std::move(block); }
    // The thread takes `section` for its header; the bar stands where the compose bar would.
    void installReviewWithPlaceHolderBar(const std::shared_ptr<ui::View>& bar, long section);

    int64_t reviewCount() const { return reviewCount_; }
    void setReviewCount(int64_t count);
    void loadReviewList() {}
    void endReview() {}

    // A comment was posted or deleted: the count moves and the host hears it.
    void reviewAdded();
    void reviewDeleted();
    // Opens the comment screen.
    void postReview();

    long numberOfSections() const;
    bool isReviewSection(long section) const;
    long numberOfRowsInSection(long section) const;
    double heightForRowAtIndexPath(ui::IndexPath indexPath) const;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::IndexPath indexPath);
    void didSelectRowAtIndexPath(ui::IndexPath indexPath);

    const std::shared_ptr<MVHeaderTitleWithButtonTableViewCell>& headerCell();

private:
    void refreshHeader();

    int64_t liveId_ = 0;
    std::weak_ptr<ui::ViewController> viewController_;
    std::weak_ptr<ui::View> placeHolderBar_;
    long section_ = 0;
    bool enableHeader_ = false;
    bool enableHeaderPostReviewButton_ = false;
    int64_t reviewCount_ = 0;
    std::function<void()> reviewAddedBlock_;
    std::function<void()> reviewDeletedBlock_;
    std::shared_ptr<MVHeaderTitleWithButtonTableViewCell> headerCell_;
};
