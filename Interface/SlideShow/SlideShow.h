#pragma once

#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/PageControl.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

#include "platform/RunLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SlideShow;

class SlideShowDataSource {
public:
    virtual ~SlideShowDataSource() = default;
    // The number of real pages n.
    virtual long numberOfPagesInSlideShow(SlideShow& slideShow) = 0;
    // The page of the data index; convertView is a page to reuse, or none.
    virtual std::shared_ptr<ui::View> slideShowPageAtConvertView(SlideShow& slideShow, long index,
                                                                 const std::shared_ptr<ui::View>& convertView) = 0;
};

class SlideShowDelegate {
public:
    virtual ~SlideShowDelegate() = default;
    // The page indicator moved to another data index.
    virtual void slideshowPageDidChangedTo(SlideShow& /*slideShow*/, long /*page*/) {}
};

// A horizontally paging carousel that loops: with n pages of data (n ≥ 2) it holds n + 2 page views, the last
// page's copy before the first and the first page's copy after the last, and jumps unseen from a copy to the
// real page once a scroll ends there. It plays automatically every 8 seconds on the main run loop's clock
// (a drag pauses it until the drag has settled), shows a page indicator and reports taps by data index.
//
// Pages come from a data source, or from image addresses or image names when the slide show is its own data
// source. With no pages it shows nothing; a single page neither loops nor plays.
class SlideShow : public ui::View, public SlideShowDataSource {
public:
    static constexpr double kDefaultAutoPlayInterval = 8;
    static constexpr double kPageControlHeight = 18;
    static constexpr double kPageControlRightMargin = 15;
    enum PageIndicatorPosition : long {
        PageIndicatorPositionTop = 0,
        PageIndicatorPositionBottom = 1,
        PageIndicatorPositionBottomRight = 2,
    };

    // Shows the image at the address in the page, in place of the web image view's own loading.
    using ImageSetter =
        std::function<void(ui::ImageView& imageView, const std::string& address, const ui::ImageRef& placeholder)>;
    // Makes the image view of a page built from addresses or names; the default is a web image view
    // (MVImageView).
    using ImageViewMaker = std::function<std::shared_ptr<ui::ImageView>()>;
    using PageTappedBlock = std::function<void(long index)>;

    SlideShow();
    explicit SlideShow(const ui::Rect& frame);
    ~SlideShow() override;

    // --- feeding ---
    // Addresses of web images; the slide show becomes its own data source.
    void setImageUrls(std::vector<std::string> imageUrls);
    // Names of the application's images; the slide show becomes its own data source.
    void setImages(std::vector<std::string> images);
    // Held weakly; builds the pages and starts playing when autoPlay is on.
    void setDataSource(const std::shared_ptr<SlideShowDataSource>& dataSource);
    std::shared_ptr<SlideShowDataSource> dataSource() const { return dataSource_.lock(); }
    void reloadData();
    // Reloads the views that show the data index (a page and its copy).
    void reloadPageAt(long dataIndex);
    void reloadPageAtDataIndexViewIndex(long dataIndex, long viewIndex);

    // --- playing ---
    // Schedules the next step after the interval; nothing with one page or fewer.
    void start();
    void stop();
    // Slides (animated) to the next view.
    void next();
    // Shows the view index at once.
    void scrollToIndex(long viewIndex);

    // --- settings ---
    bool autoPlay() const { return autoPlay_; }
    // Off stops a running auto play; on starts it when there is a data source.
    void setAutoPlay(bool autoPlay);
    double autoPlayInterval() const { return autoPlayInterval_; }
    // Used from the next step on.
    void setAutoPlayInterval(double seconds) { autoPlayInterval_ = seconds; }
    bool showPageIndicator() const { return showPageIndicator_; }
    void setShowPageIndicator(bool show);
    double pageMargin() const { return pageMargin_; }
    void setPageMargin(double margin);
    long pageIndicatorPosition() const { return pageIndicatorPosition_; }
    void setPageIndicatorPosition(long position);
    const ui::ImageRef& defaultImage() const { return defaultImage_; }
    void setDefaultImage(ui::ImageRef image) { defaultImage_ = std::move(image); }
    void setPageTappedBlock(PageTappedBlock block) { pageTappedBlock_ = std::move(block); }
    std::shared_ptr<SlideShowDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SlideShowDelegate>& delegate) { delegate_ = delegate; }
    void setImageSetter(ImageSetter setter) { imageSetter_ = std::move(setter); }
    void setImageViewMaker(ImageViewMaker maker) { imageViewMaker_ = std::move(maker); }

    // --- queries ---
    // Real pages: the page views less the two copies.
    long numberOfPages() const;
    // The view index nearest to the offset.
    long currentScrollViewPage() const;
    // The data index a view index shows.
    long scrollPageToContentPage(long viewIndex) const;
    ui::Rect rectForPage(long viewIndex) const;

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    std::shared_ptr<ui::PageControl> pageControl() const { return pageControl_.lock(); }
    const std::vector<std::shared_ptr<ui::View>>& pages() const { return pages_; }
    bool isPaused() const { return paused_; }
    bool isStoped() const { return stoped_; }
    const std::vector<std::string>& images() const { return images_; }
    bool isWebImage() const { return isWebImage_; }
    long currentScrollPage() const { return currentScrollPage_; }

    // --- as its own data source ---
    long numberOfPagesInSlideShow(SlideShow& slideShow) override;
    std::shared_ptr<ui::View> slideShowPageAtConvertView(SlideShow& slideShow, long index,
                                                         const std::shared_ptr<ui::View>& convertView) override;

    void layoutSubviews() override;

    // The paging scroll view's calls.
    void scrollViewWillBeginDragging();
    void scrollViewDidEndDragging(bool willDecelerate);
    void scrollViewDidEndDecelerating();
    void scrollViewDidEndScrollingAnimation();
    void scrollViewDidScroll();

private:
    class ScrollForwarder;

    void initialize();
    void initializeViews(SlideShowDataSource& dataSource);
    void setUpTapGestureFroView(const std::shared_ptr<ui::View>& view, long index);
    void pageTapped(ui::GestureRecognizer& recognizer);
    void layoutPageControl();
    void adjustContentOffset();
    void updatePageControlHidden();

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ScrollForwarder> scrollForwarder_;
    std::weak_ptr<ui::PageControl> pageControl_;
    std::vector<std::shared_ptr<ui::View>> pages_;
    bool paused_ = false;
    bool stoped_ = true;
    // Repeating, so a screen that shows a turning carousel still counts as at rest between turns.
    platform::TimerRef autoPlayTimer_;
    std::vector<std::string> images_;
    bool isWebImage_ = false;
    ui::ImageRef defaultImage_;
    double autoPlayInterval_ = kDefaultAutoPlayInterval;
    bool autoPlay_ = true;
    bool showPageIndicator_ = true;
    long currentScrollPage_ = 0;
    double pageMargin_ = 0;
    long pageIndicatorPosition_ = PageIndicatorPositionBottomRight;
    PageTappedBlock pageTappedBlock_;
    std::weak_ptr<SlideShowDataSource> dataSource_;
    std::weak_ptr<SlideShowDelegate> delegate_;
    ImageSetter imageSetter_;
    ImageViewMaker imageViewMaker_;
};
