#pragma once

#include "Interface/ImageView/MVImageView.h"
#include "Interface/PopView/QBPopView.h"
#include "ui/Button.h"
#include "ui/LayoutConstraint.h"

#include <memory>

class MVAddSalaryAlipayTipView;

class MVAddSalaryAlipayTipViewDelegate {
public:
    virtual ~MVAddSalaryAlipayTipViewDelegate() = default;
    virtual void okClickedWithAddSalaryAlipayTipView(MVAddSalaryAlipayTipView& view) = 0;
    virtual void cancelClickedAddSalaryAlipayTipView(MVAddSalaryAlipayTipView& view) = 0;
};

// Before an Alipay account is saved: the configuration's salary-notice picture, which asks the teacher to check
// the payee's real name, with "确认提交" and "返回重填". Only the buttons close it. Make it with
// QBPopView::create<MVAddSalaryAlipayTipView>(delegate), then show().
class MVAddSalaryAlipayTipView : public QBPopView {
public:
    static constexpr const char* kNibName = "MVAddSalaryAlipayTipView";
    static constexpr double kWidth = 270;
    static constexpr double kImageWidth = 240;
    static constexpr double kButtonHeight = 44;

    explicit MVAddSalaryAlipayTipView(const std::shared_ptr<MVAddSalaryAlipayTipViewDelegate>& delegate);

    void onOk(ui::Control& sender);
    void onCancel(ui::Control& sender);
    // Puts the picture into the image cache, so that the pop-up shows it at once.
    static void loadTipImageViewIfNeeded();
    // The picture's height in the pop-up for its size: as wide as the pop-up's picture, rounded up.
    static double imageHeightForSize(const ui::Size& size);
    // At most what leaves the buttons on a screen of that height: a picture from the configuration must not
    // push them out of reach, as nothing else closes the pop-up.
    static double shownImageHeight(const ui::Size& size, double screenHeight);

    std::shared_ptr<MVAddSalaryAlipayTipViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Button>& bnOk() const { return bnOk_; }
    const std::shared_ptr<ui::Button>& bnCancel() const { return bnCancel_; }
    const std::shared_ptr<ui::LayoutConstraint>& imageViewHeightCt() const { return imageViewHeightCt_; }

protected:
    void didAttach() override;

private:
    static void registerNib();
    void imageLoaded(const ui::ImageRef& image);

    std::weak_ptr<MVAddSalaryAlipayTipViewDelegate> delegate_;
    std::shared_ptr<MVImageView> imageView_;
    std::shared_ptr<ui::Button> bnOk_;
    std::shared_ptr<ui::Button> bnCancel_;
    std::shared_ptr<ui::LayoutConstraint> imageViewHeightCt_;
};
