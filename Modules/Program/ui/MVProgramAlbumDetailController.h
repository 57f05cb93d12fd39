/*
 * Declares a table page that supplies its own rows and also receives the result of its loader. The
 * factory stores only the album id; the header, description cell, model and load helper are made
 * in viewDidLoad, and the album arrives when the first load finishes. Until those moments the
 * matching accessors return null pointers.
 */
#pragma once

#include "ProgramUI/MVProgramAlbumDetailView.h"

#include "Program/MVProgramListModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "Interface/Rows/MVBriefTableViewCell.h"

#include <cstdint>
#include <memory>

// The album page ("专辑详情"): a stretchable header with the album's picture, name and plays, its description, and
// its programs page by page. The album itself comes with the first page of its programs. Main run loop only.
class MVProgramAlbumDetailController : public MVCustomTableViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVProgramAlbumDetailController";
    // These are the table's section positions from top to bottom. They must run from 0 without
    // gaps and agree with the 4 that numberOfSectionsInTableView returns.
    static constexpr long kSectionSpacer = 0;
    static constexpr long kSectionBrief = 1;
    static constexpr long kSectionProgramsTitle = 2;
    static constexpr long kSectionPrograms = 3;

    static std::shared_ptr<MVProgramAlbumDetailController> initWithProgramAlbumId(int64_t programAlbumId);

    void viewDidLoad() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void onShare();

    int64_t programAlbumId() const { return programAlbumId_; }
    const std::shared_ptr<MVProgramAlbumModel>& programAlbum() const { return programAlbum_; }
    const std::shared_ptr<MVProgramAlbumDetailView>& headerView() const { return headerView_; }
    const std::shared_ptr<MVBriefTableViewCell>& briefCell() const { return briefCell_; }
    const std::shared_ptr<MVProgramInAlbumListModel>& programInAlbumListModel() const {
        return programInAlbumListModel_;
    }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }

private:
    std::shared_ptr<MVProgramModel> programAt(long index) const;

    int64_t programAlbumId_ = 0;
    // The same object the list model holds, not a copy, so a change made through either is seen by
    // both.
    std::shared_ptr<MVProgramAlbumModel> programAlbum_;
    std::shared_ptr<MVProgramAlbumDetailView> headerView_;
    std::shared_ptr<MVBriefTableViewCell> briefCell_;
    // Shared with loadHelper_, which is created with it; the row methods read its list directly.
    std::shared_ptr<MVProgramInAlbumListModel> programInAlbumListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
};
