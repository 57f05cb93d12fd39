/*
 * Shows pages in a paging scroll view that loops and can advance on a timer. With two or more
 * pages the row also holds a copy of the last page in front and of the first behind, so view
 * indices (places in the row) differ from data indices (the source's numbers). Setting a source
 * builds the row and starts the timer. Each tick scrolls one view on; when the movement ends, the
 * offset leaves a copy for its original and the timer starts afresh. A shared_ptr must own the
 * slide show before it is fed, because sources and callbacks refer to it weakly.
 */
#include "Interface/SlideShow/SlideShow.h"

#include "Interface/ImageView/MVImageView.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"

#include <cmath>

namespace {} // namespace

// The scroll view holds its delegate weakly; this one lives as long as the slide show that owns it, so it can
// be made in the constructor, before the slide show is shared.
class SlideShow::ScrollForwarder : public ui::ScrollViewDelegate {
public:
    // The owner is a plain pointer, which is why the slide show's destructor detaches this
    // delegate.
    explicit ScrollForwarder(SlideShow* owner) : owner_(owner) {}
    void scrollViewDidScroll(ui::ScrollView&) override { owner_->scrollViewDidScroll(); }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { owner_->scrollViewWillBeginDragging(); }
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override {
        owner_->scrollViewDidEndDragging(willDecelerate);
    }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { owner_->scrollViewDidEndDecelerating(); }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { owner_->scrollViewDidEndScrollingAnimation(); }

private:
    SlideShow* owner_;
};

SlideShow::SlideShow() {
    initialize();
}

SlideShow::SlideShow(const ui::Rect& frame) : ui::View(frame) {
    initialize();
}

SlideShow::~SlideShow() {
    // The run loop may still hold the repeating timer, so dropping the pointer alone might not end
    // it.
    if (autoPlayTimer_)
        autoPlayTimer_->invalidate();
    scrollView_->setDelegate(nullptr);
}

void SlideShow::initialize() {
    scrollForwarder_ = std::make_shared<ScrollForwarder>(this);
    scrollView_ = ui::View::create<ui::ScrollView>(bounds());
    scrollView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // Without bouncing, a drag cannot pull past the copies at either end of the row.
    scrollView_->setBounces(false);
    scrollView_->setPagingEnabled(true);
    scrollView_->setScrollsToTop(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setDelegate(scrollForwarder_);
    // With a page margin the scroll view is narrower than the slide show; unclipped, passing pages
    // are drawn across the strips at both sides too.
    scrollView_->setClipsToBounds(false);
    addSubview(scrollView_);

    auto pageControl = ui::View::create<ui::PageControl>(ui::Rect::zero());
    // Added after the scroll view so that the dots lie above the pages.
    addSubview(pageControl);
    pageControl_ = pageControl;

    paused_ = false;
    stoped_ = true;
    autoPlay_ = true;
    autoPlayInterval_ = kDefaultAutoPlayInterval;
    pages_.clear();
    showPageIndicator_ = true;
    pageMargin_ = 0;
    pageIndicatorPosition_ = PageIndicatorPositionBottomRight;
}

// --- feeding ---

void SlideShow::setImageUrls(std::vector<std::string> imageUrls) {
    images_ = std::move(imageUrls);
    isWebImage_ = true;
    setDataSource(sharedFrom(this));
}

void SlideShow::setImages(std::vector<std::string> images) {
    images_ = std::move(images);
    setDataSource(sharedFrom(this));
}

void SlideShow::setDataSource(const std::shared_ptr<SlideShowDataSource>& dataSource) {
    // Held weakly, so a slide show that is its own source does not keep itself alive; any other
    // source needs an owner elsewhere.
    dataSource_ = dataSource;
    if (dataSource)
        initializeViews(*dataSource);
    if (autoPlay_)
        start();
    // The new pages have no frames from here yet, and the width of the dots depends on the page
    // count; the layout pass settles both.
    setNeedsLayout();
}

void SlideShow::reloadData() {
    setDataSource(dataSource_.lock());
}

// Rebuilds the whole row and drops the old views. The source gets no view to reuse, because a page
// and its copy are on screen as separate views.
void SlideShow::initializeViews(SlideShowDataSource& dataSource) {
    for (auto& page : pages_)
        page->removeFromSuperview();
    pages_.clear();

    long n = std::max(0L, dataSource.numberOfPagesInSlideShow(*this));
    auto pageControl = pageControl_.lock();
    if (pageControl)
        pageControl->setNumberOfPages(n);
    double width = bounds().width() - pageMargin_;
    double height = bounds().height();
    // One page or none: nothing to loop through or play.
    if (n <= 1)
        stop();

    auto pageFor = [&](long dataIndex, long viewIndex) {
        auto page = dataSource.slideShowPageAtConvertView(*this, dataIndex, nullptr);
        // An empty view stands in for a missing page, so that positions in pages_ keep matching
        // view indices.
        if (!page)
            page = ui::View::create();
        setUpTapGestureFroView(page, viewIndex);
        pages_.push_back(page);
        scrollView_->addSubview(page);
    };

    if (n == 0) {
        scrollView_->setContentSize({0, 0});
        currentScrollPage_ = 0;
        updatePageControlHidden();
        return;
    }
    if (n == 1) {
        pageFor(0, 0);
        scrollView_->setContentSize({width, height});
        currentScrollPage_ = 0;
        updatePageControlHidden();
        return;
    }
    scrollView_->setContentSize({static_cast<double>(n + 2) * width, height});
    // View 0 is the last page's copy, views 1 to n the pages, view n + 1 the first page's copy.
    for (long v = 0; v <= n + 1; ++v)
        pageFor((v - 1 + n) % n, v);
    // Has to follow the filling of pages_, from which numberOfPages() is derived.
    updatePageControlHidden();
    // View 1 is the first real page; layoutSubviews later restores the offset from this index.
    currentScrollPage_ = 1;
    scrollView_->setContentOffset({width, 0}, false);
}

// Refreshes a page wherever it appears in the row. With three pages there are five views: page 0
// is in views 1 and 4, page 2 in views 3 and 0, page 1 in view 2 alone. Indices out of range are
// ignored.
void SlideShow::reloadPageAt(long dataIndex) {
    long views = static_cast<long>(pages_.size());
    if (views == 0 || dataIndex < 0 || dataIndex >= numberOfPages())
        return;
    if (views == 1) {
        reloadPageAtDataIndexViewIndex(0, 0);
    } else if (dataIndex == 0) {
        reloadPageAtDataIndexViewIndex(0, 1);
        reloadPageAtDataIndexViewIndex(0, views - 1);
    } else if (dataIndex == views - 3) {
        reloadPageAtDataIndexViewIndex(dataIndex, views - 2);
        reloadPageAtDataIndexViewIndex(dataIndex, 0);
    } else {
        reloadPageAtDataIndexViewIndex(dataIndex, dataIndex + 1);
    }
}

void SlideShow::reloadPageAtDataIndexViewIndex(long dataIndex, long viewIndex) {
    auto source = dataSource_.lock();
    if (!source || viewIndex < 0 || viewIndex >= static_cast<long>(pages_.size()))
        return;
    auto& slot = pages_[static_cast<size_t>(viewIndex)];
    // The source may fill the present view and return it, or return another. A null answer keeps
    // the present view.
    auto page = source->slideShowPageAtConvertView(*this, dataIndex, slot);
    if (page && page != slot) {
        slot->removeFromSuperview();
        scrollView_->addSubview(page);
        // A new page answers taps as the pages built at first do.
        setUpTapGestureFroView(page, viewIndex);
        slot = page;
    }
    double width = scrollView_->bounds().width();
    // Matches the frame layoutSubviews gives, since the scroll view is already narrower than the
    // slide show by one margin.
    slot->setFrame(
        {width * static_cast<double>(viewIndex) + pageMargin_ / 2, 0, width - pageMargin_, bounds().height()});
}

void SlideShow::setUpTapGestureFroView(const std::shared_ptr<ui::View>& view, long index) {
    // The tag carries the view index to pageTapped, which turns it into a data index.
    view->setTag(index);
    view->setUserInteractionEnabled(true);
    // The slide show owns the pages and they own their recognizers, so a strong pointer in the
    // block would close a cycle.
    std::weak_ptr<ui::View> weak = weak_from_this();
    view->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
        if (auto self = std::static_pointer_cast<SlideShow>(weak.lock()))
            self->pageTapped(recognizer);
    }));
}

void SlideShow::pageTapped(ui::GestureRecognizer& recognizer) {
    auto* view = recognizer.view();
    if (!view || !pageTappedBlock_)
        return;
    // A tap on a copy reports the page it copies: with three pages, view 4 gives page 0.
    pageTappedBlock_(scrollPageToContentPage(view->tag()));
}

// --- own data source ---

long SlideShow::numberOfPagesInSlideShow(SlideShow&) {
    return static_cast<long>(images_.size());
}

std::shared_ptr<ui::View> SlideShow::slideShowPageAtConvertView(SlideShow&, long index,
                                                                const std::shared_ptr<ui::View>& convertView) {
    // An image view handed in is reused with its settings as they are; only a new one is set up
    // here.
    auto imageView = std::dynamic_pointer_cast<ui::ImageView>(convertView);
    if (!imageView) {
        imageView = imageViewMaker_ ? imageViewMaker_() : ui::View::create<MVImageView>();
        imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
        imageView->setClipsToBounds(true);
        imageView->setBackgroundColor(ui::Color::whiteColor());
    }
    if (index < 0 || index >= static_cast<long>(images_.size()))
        return imageView;
    const auto& entry = images_[static_cast<size_t>(index)];
    // A web image view's own setter also cancels the load a reused page may still have in flight.
    auto webView = std::dynamic_pointer_cast<MVImageView>(imageView);
    // For web entries the owner's setter comes first, then the web image view's own loading; a
    // plain image view without a setter shows just the default image. Other entries are names
    // looked up in the shared skin.
    if (isWebImage_ && imageSetter_)
        imageSetter_(*imageView, entry, defaultImage_);
    else if (isWebImage_ && webView)
        webView->setImageWithURL(entry, defaultImage_);
    else if (webView)
        webView->setImage(isWebImage_ ? defaultImage_ : QBSkin::sharedManager()->imageForKey(entry));
    else
        imageView->setImage(isWebImage_ ? defaultImage_ : QBSkin::sharedManager()->imageForKey(entry));
    return imageView;
}

// --- queries ---

long SlideShow::numberOfPages() const {
    long views = static_cast<long>(pages_.size());
    // Takes off the two copies: five views mean three pages. A single page has no copies, so one
    // view means one page.
    return views >= 2 ? views - 2 : views;
}

long SlideShow::currentScrollViewPage() const {
    double width = scrollView_->bounds().width();
    // Before layout the width can be zero; the last known page avoids dividing by it.
    if (width <= 0)
        return currentScrollPage_;
    // Rounds to the nearest view, with the halfway point counting as the next. At width 320,
    // offset 479 gives view 1 and offset 480 gives view 2.
    return static_cast<long>(std::floor((scrollView_->contentOffset().x - width / 2) / width)) + 1;
}

long SlideShow::scrollPageToContentPage(long viewIndex) const {
    long n = numberOfPages();
    if (n <= 0)
        return 0;
    // With three pages, view 0 gives (0 + 3 - 1) % 3 = 2 and view 4 gives 0. The next line
    // corrects the negative remainder of a view index far below zero.
    long page = (viewIndex + n - 1) % n;
    return page < 0 ? page + n : page;
}

ui::Rect SlideShow::rectForPage(long viewIndex) const {
    double width = bounds().width();
    return {static_cast<double>(viewIndex) * width, 0, width, bounds().height()};
}

// --- layout ---

void SlideShow::layoutSubviews() {
    ui::View::layoutSubviews();
    double width = bounds().width();
    double height = bounds().height();
    // Half a margin stays free on each side. At width 320 and margin 10 the scroll view is 310
    // wide, and view 2 starts at 625 with width 300, centred when the offset is 620.
    scrollView_->setFrame({pageMargin_ / 2, 0, width - pageMargin_, height});
    for (size_t v = 0; v < pages_.size(); ++v)
        pages_[v]->setFrame(
            {(width - pageMargin_) * static_cast<double>(v) + pageMargin_ / 2, 0, width - 2 * pageMargin_, height});
    // A new width moves every page, so the offset is computed again to keep the same view showing.
    scrollView_->setContentOffset({(width - pageMargin_) * static_cast<double>(currentScrollPage_), 0}, false);
    layoutPageControl();
}

void SlideShow::setPageMargin(double margin) {
    pageMargin_ = margin;
    setNeedsLayout();
}

void SlideShow::setPageIndicatorPosition(long position) {
    pageIndicatorPosition_ = position;
    setNeedsLayout();
}

void SlideShow::layoutPageControl() {
    auto pageControl = pageControl_.lock();
    if (!pageControl)
        return;
    double width = bounds().width();
    double height = bounds().height();
    switch (pageIndicatorPosition_) {
    case PageIndicatorPositionTop:
        pageControl->setFrame({0, 0, width, kPageControlHeight});
        pageControl->setContentMode(ui::ContentMode::Center);
        break;
    case PageIndicatorPositionBottom:
        pageControl->setFrame({0, height - kPageControlHeight, width, kPageControlHeight});
        pageControl->setContentMode(ui::ContentMode::Center);
        break;
    case PageIndicatorPositionBottomRight: {
        // The control is only as wide as its dots, which puts the last one at a fixed distance
        // from the right edge.
        double dots = pageControl->sizeForNumberOfPages(pageControl->numberOfPages()).width;
        pageControl->setFrame(
            {width - dots - kPageControlRightMargin, height - kPageControlHeight, dots, kPageControlHeight});
        pageControl->setContentMode(ui::ContentMode::Right);
        break;
    }
    default:
        break;
    }
}

void SlideShow::setShowPageIndicator(bool show) {
    showPageIndicator_ = show;
    updatePageControlHidden();
}

void SlideShow::updatePageControlHidden() {
    if (auto pageControl = pageControl_.lock())
        pageControl->setHidden(!showPageIndicator_ || numberOfPages() <= 1);
}

// --- auto play ---

void SlideShow::setAutoPlay(bool autoPlay) {
    autoPlay_ = autoPlay;
    if (!autoPlay)
        stop();
    else if (stoped_)
        start();
}

// Also serves as a restart: a running timer is replaced and the interval counts from now. With one
// page or none, or once the source is gone, nothing changes.
void SlideShow::start() {
    auto source = dataSource_.lock();
    if (!source || source->numberOfPagesInSlideShow(*this) <= 1)
        return;
    stoped_ = false;
    if (autoPlayTimer_)
        autoPlayTimer_->invalidate();
    std::weak_ptr<ui::View> weak = weak_from_this();
    autoPlayTimer_ = platform::RunLoop::main().scheduleTimer(autoPlayInterval_, true, [weak](platform::Timer&) {
        if (auto self = std::static_pointer_cast<SlideShow>(weak.lock()))
            self->next();
    });
}

void SlideShow::stop() {
    if (stoped_)
        return;
    if (autoPlayTimer_)
        autoPlayTimer_->invalidate();
    autoPlayTimer_.reset();
    stoped_ = true;
}

void SlideShow::next() {
    // From the last page this scrolls onto the first page's copy, so the movement keeps its
    // direction; adjustContentOffset swaps the copy for the original afterwards.
    scrollView_->scrollRectToVisible(rectForPage(currentScrollViewPage() + 1), true);
}

// Takes a view index: in a looping slide show the first page is 1, not 0.
void SlideShow::scrollToIndex(long viewIndex) {
    scrollView_->setContentOffset({static_cast<double>(viewIndex) * bounds().width(), 0}, false);
}

// Jumps from a copy to its original without animation; both show the same page. With five views of
// width 320, view 4 goes to offset 320 and view 0 to offset 960, which is view 3.
void SlideShow::adjustContentOffset() {
    long views = static_cast<long>(pages_.size());
    // Only a looping slide show has copies to leave.
    if (views < 3)
        return;
    long v = currentScrollViewPage();
    double width = scrollView_->bounds().width();
    if (v == views - 1)
        scrollView_->setContentOffset({width, 0}, false);
    else if (v == 0)
        scrollView_->setContentOffset({width * static_cast<double>(views - 2), 0}, false);
}

// --- the paging scroll view ---

void SlideShow::scrollViewDidEndScrollingAnimation() {
    adjustContentOffset();
    // Restarting here counts the interval from the page's arrival, not from the start of its
    // movement. A slide show stopped meanwhile stays stopped.
    if (!stoped_)
        start();
}

void SlideShow::scrollViewWillBeginDragging() {
    if (!stoped_) {
        // Remembers that the drag ended the playing, so that settling resumes it. A second drag
        // during the glide finds the timer stopped and leaves the mark set.
        paused_ = true;
        stop();
    }
}

void SlideShow::scrollViewDidEndDragging(bool willDecelerate) {
    // Let go exactly on a page: no glide follows, so this is where the drag settles.
    if (!willDecelerate)
        scrollViewDidEndDecelerating();
}

void SlideShow::scrollViewDidEndDecelerating() {
    // The jump off a copy comes before playing resumes, so the next tick has a view to the right
    // to go to.
    adjustContentOffset();
    if (paused_)
        start();
    // Cleared so that a later drag of a stopped slide show does not start it.
    paused_ = false;
}

void SlideShow::scrollViewDidScroll() {
    long v = currentScrollViewPage();
    long page = scrollPageToContentPage(v);
    if (auto pageControl = pageControl_.lock()) {
        long old = pageControl->currentPage();
        pageControl->setCurrentPage(page);
        // Compares the control's value before and after, so the delegate hears once per page
        // change, not on every scroll step. Moving from a copy to its original keeps the same page
        // and reports nothing.
        if (pageControl->currentPage() != old)
            if (auto d = delegate())
                d->slideshowPageDidChangedTo(*this, page);
    }
    // Keeps the view index, copies included, for the next layout pass.
    currentScrollPage_ = v;
}
