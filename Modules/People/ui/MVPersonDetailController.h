#pragma once

#include "People/MVUserModel.h"
#include "PeopleUI/MVUserBriefCell.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Segment/MVSegmentView.h"
#include "ui/Color.h"
#include "ui/NavigationBar.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a person's page (a teacher's or a student's) has in common: a stretchable header above a row of tabs, a
// bar that turns white once the header has scrolled away and then pins the tabs under it, the way back out, and
// the play count of the voice introduction. Each page keeps its own header, rows and actions.
class MVPersonDetailController : public MVCustomTableViewController, public MVSegmentViewDelegate {
public:
    static constexpr double kSegmentHeight = 44;
    static constexpr double kBarHeight = 64;

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // The bar's right button.
    virtual void onMore() = 0;
    // The bar's left button: closes a presented stack this page began, else goes back.
    void onDismiss();
    // White bar with pinned tabs once the header is out of sight; clear bar with the tabs in their row before.
    void changeNavigationBar();

    const std::shared_ptr<MVSegmentView>& segmentView() const { return segmentView_; }
    const std::shared_ptr<MVTableViewCell>& segmentCell() const { return segmentCell_; }
    // Whether the bar is the white one (the header has scrolled away).
    bool isBarOpaque() const { return barOpaque_; }

protected:
    // The header's height: past it less the bar, the bar turns white.
    virtual double headerHeight() const = 0;
    // Whether the screen is a page of this kind (the first of a stack it was presented in).
    virtual bool isPageOfThisKind(const std::shared_ptr<ui::ViewController>& screen) const = 0;
    // The title's colour as the bar switches; the plain title of the bar unless the page has a title view.
    virtual void setBarTitleColor(ui::NavigationBar& bar, const ui::Color& color);
    // Views of the page's own that sit in front of the table, below the pinned tabs.
    virtual void layoutFloatingViews() {}

    // The tab row: the tabs with this page as their delegate, in a row without separators or highlight.
    void makeSegments(const std::vector<std::string>& titles);
    bool isRootOfPresentedStack() const;

    // Starts, resumes or pauses the person's voice introduction. Starting or resuming counts a play (counted
    // runs first, then the play is reported and counted on the row); pausing does not.
    static void playOrPauseBrief(MVUserBriefCell& cell, const MVUserModel& user, const std::function<void()>& counted);

    void push(const std::shared_ptr<ui::ViewController>& screen);
    // A screen of the registry by class name (a placeholder while its feature is missing).
    void pushPlaceholder(const std::string& className, const nlohmann::json& arguments, const std::string& title = {});

    std::shared_ptr<MVSegmentView> segmentView_;
    std::shared_ptr<MVTableViewCell> segmentCell_;
    bool barOpaque_ = false;
};
