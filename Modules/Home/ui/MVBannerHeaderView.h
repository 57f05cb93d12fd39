#pragma once

#include "Funtion/Kit/M80TimerHolder.h"
#include "Interface/ImageView/MVImageView.h"

#include "ui/CollectionViewCell.h"
#include "ui/PageControl.h"
#include "ui/ScrollView.h"

#include <memory>
#include <string>
#include <vector>

class MVBannerHeaderViewDelegate {
public:
    virtual ~MVBannerHeaderViewDelegate() = default;
    virtual void bannerClickedAtIndex(long index) = 0;
};

// A grid header that loops through any number of pictures with three image views: the current picture sits in
// the middle one, and after every step the offset jumps back to it, so the loop has no end either way. It steps
// forward by itself every 3 s; a user's drag pauses that until 3 s after the last scroll.
class MVBannerHeaderView : public ui::CollectionReusableView,
                           public ui::ScrollViewDelegate,
                           public M80TimerHolderDelegate {
public:
    static constexpr double kInterval = 3;

    MVBannerHeaderView();
    // Builds its views; call once it is shared.
    void prepare();

    // An empty list leaves the header as it was, timer included.
    void setWithUrls(std::vector<std::string> urls, const std::shared_ptr<MVBannerHeaderViewDelegate>& delegate);
    void startTimer();
    void stopTimer();
    void switchBannerIsNext(bool next);
    void loadImage();

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<MVImageView>& leftImageView() const { return leftImageView_; }
    const std::shared_ptr<MVImageView>& middleImageView() const { return middleImageView_; }
    const std::shared_ptr<MVImageView>& rightImageView() const { return rightImageView_; }
    const std::vector<std::string>& urls() const { return urls_; }
    bool isTimerRunning() const;

    void layoutSubviews() override;
    void onM80TimerFired(M80TimerHolder& holder) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

private:
    void imageViewClicked();

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<MVImageView> leftImageView_;
    std::shared_ptr<MVImageView> middleImageView_;
    std::shared_ptr<MVImageView> rightImageView_;
    std::weak_ptr<MVBannerHeaderViewDelegate> delegate_;
    std::vector<std::string> urls_;
    M80TimerHolder timeHolder_;
    double lastPositionX_ = 0;
    bool autoStepping_ = false;
};
