#pragma once

#include "Discovery/MVDiscoveryStyle.h"
#include "Discovery/MVHomeFilterTeacherController.h"
#include "Discovery/MVRecommendUserListModel.h"
#include "Discovery/MVTeacherHeaderCollectionViewCell.h"
#include "Discovery/MVTeacherLabelListModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"
#include "Interface/Menu/MVDropdownView.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MVHomeTabSource;

// What the student and the kids home teacher tabs share: the recommended-teacher grid with pull-to-refresh
// and further pages, the bar's sort menu, the call-state button, the evaluation offer and the restart after a
// long absence. A tab gives its own sections, the sort ranks it sends and the extra loads of its first page.
class MVHomeTeacherTabController : public MVCustomCollectionViewController, public MVDropdownViewDelegate {
public:
    static constexpr ui::Color kSelectedColor = MVDiscoveryStyle::kSelectedSort;
    static constexpr ui::Color kNormalColor = MVDiscoveryStyle::kSort;
    static constexpr ui::Color kHintColor = MVDiscoveryStyle::kHint;
    static constexpr double kHintAlpha = 0.9;
    static constexpr double kHintHeight = 35;
    // An absence longer than this starts again from the default order.
    static constexpr double kResetAfterSeconds = 300;
    static constexpr double kLoadMoreDelay = 0.1;
    static constexpr double kTipHeight = 35;
    static constexpr double kTipHideSeconds = 30;
    static constexpr double kMenuWidth = 140;
    static constexpr double kMenuHeight = 176;
    static constexpr double kMenuRightGap = 6;
    static constexpr double kMenuBelowButton = 44;
    static constexpr double kGridSpacing = 2.5;

    ~MVHomeTeacherTabController() override;

    // The teacher tile's size for a screen: three a row on a phone, four on a pad.
    static ui::Size teacherItemSize(double screenWidth, bool pad);

    void viewDidLoad() override;

    // ---- loads
    virtual void reloadDataAtFirst();
    void loadNextPage();
    void fetchUserWithFilterLabels(const std::vector<std::string>& labels);
    void reloadRecommendTeachersList();
    void resetTeacherFilterAndFetchUser();

    // ---- application life
    virtual void didBecomeActive();
    void willResignActive();

    // ---- call-state button and evaluation offer
    void setHint();
    void onHint();
    void checkEvaluationChance();
    void showEvaluationChanceTipView();
    void showEvaluationChanceView();
    void okClickedWithEvaluationChanceView();
    void cancelClickedWithEvaluationChanceView();
    void clickedWithEvaluationChanceTipView();

    // ---- sort menu
    void onSort();
    void dropdownViewDidSelectRowAtIndex(MVDropdownView& dropdownView, unsigned long index) override;
    void backdropDidClicked(QBPopView& popView) override;

    const std::shared_ptr<MVRecommendUserListModel>& userListModel() const { return userListModel_; }
    const std::shared_ptr<MVTeacherLabelListModel>& teacherLabelListModel() const { return teacherLabelListModel_; }
    const std::shared_ptr<MVTeacherHeaderCollectionViewCell>& teacherHeaderCell() const { return teacherHeaderCell_; }
    const MVSelectedLabels& selectedLabels() const { return selectedLabels_; }
    // The chosen entry of the sort menu.
    int64_t sortIndex() const { return sortIndex_; }
    const std::vector<std::string>& sortArray() const { return sortArray_; }
    double lastResignActiveTime() const { return lastResignActiveTime_; }
    const std::shared_ptr<ui::Button>& hintButton() const { return hintButton_; }
    const std::shared_ptr<MVDropdownView>& dropdownView() const { return dropdownView_; }

protected:
    // The grid's sections.
    virtual long teacherSection() const = 0;
    virtual long barSection() const = 0;
    // The rank sent for the chosen entry, and the one the tiles show.
    virtual int64_t listRankForIndex(int64_t index) const = 0;
    virtual int64_t cellRankForIndex(int64_t index) const = 0;
    // The analytics tag of a chosen entry, none for the entry that sends none.
    virtual std::optional<std::string> sortTagForIndex(int64_t index) const = 0;
    virtual void buildModel() = 0;
    virtual void buildCollectionView();
    virtual void observeNotifications();
    // After the reset's label refresh; the kids tab also asks for the customer-service account.
    virtual void afterActivation() {}
    // Wires the tab's own buttons of the bar, once.
    virtual void configureBar(MVTeacherHeaderCollectionViewCell& /*bar*/) {}

    // The common part of the build: labels, sort entries, the list's pull-to-refresh and further pages.
    void buildGridLoads();
    void setListLoadMoreShown(bool shown);
    // The bar's filter, sort and arrows as the state has them.
    void fillBar(MVTeacherHeaderCollectionViewCell& bar);
    void reloadBar();
    void updateSortArrow(bool up);
    void updateFilterArrow(bool up);
    std::shared_ptr<ui::CollectionViewCell> barCell(ui::CollectionView& collectionView, ui::IndexPath indexPath);
    std::shared_ptr<ui::CollectionViewCell> teacherCell(ui::CollectionView& collectionView, ui::IndexPath indexPath);
    void openTeacherAt(long item);
    void push(const std::shared_ptr<ui::ViewController>& screen);
    void teacherStatusChanged(const platform::Notification& notification);
    // The shown cells drawn again where the items are the same, else the whole grid reloaded.
    void refreshShownCells();
    void observe(const std::string& name, std::function<void(MVHomeTeacherTabController&)> handler);
    void observe(const std::string& name,
                 std::function<void(MVHomeTeacherTabController&, const platform::Notification&)> handler);
    std::shared_ptr<MVHomeTabSource> source() const;
    long teacherCount() const;

    std::shared_ptr<MVRecommendUserListModel> userListModel_;
    std::shared_ptr<MVTeacherLabelListModel> teacherLabelListModel_;
    std::shared_ptr<MVTeacherHeaderCollectionViewCell> teacherHeaderCell_;
    MVSelectedLabels selectedLabels_;
    int64_t sortIndex_ = 0;
    std::vector<std::string> sortArray_;
    double lastResignActiveTime_ = 0;
    std::shared_ptr<ui::Button> hintButton_;
    std::shared_ptr<MVDropdownView> dropdownView_;
    std::vector<platform::NotificationToken> tokens_;
};
