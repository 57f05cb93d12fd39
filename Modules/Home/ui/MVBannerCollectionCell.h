#pragma once

#include "Interface/SlideShow/SlideShow.h"
#include "ui/CollectionViewCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a banner page shows until its picture has come: the skin's placeholder colour, on which the page
// indicator's white dot still shows.
class MVBannerPlaceholderView : public ui::View {
public:
    MVBannerPlaceholderView();
};

// A grid cell holding a slide show of pictures; page i belongs to data[i], and a tapped page hands its object
// and index to the tap block. The same pictures again (every reload of the grid hands them over) leave the
// slide show where it is, so the later banners get their turn too.
class MVBannerCollectionCell : public ui::CollectionViewCell {
public:
    using Object = std::shared_ptr<void>;
    using PageTappedBlock = std::function<void(const Object& object, long index)>;

    // Screen width × 154 ÷ 375.
    static double cellHeight();

    // As many objects as addresses, in the same order. The slide show starts again at its first page only when
    // the addresses changed.
    void setData(std::vector<Object> data, std::vector<std::string> imageUrls);
    void setPageTappedBlock(PageTappedBlock block) { pageTappedBlock_ = std::move(block); }

    const std::vector<Object>& data() const { return data_; }
    // Made on first use.
    const std::shared_ptr<SlideShow>& slideShow();

private:
    void pageTapped(long index);

    std::vector<Object> data_;
    std::shared_ptr<SlideShow> slideShow_;
    PageTappedBlock pageTappedBlock_;
};
