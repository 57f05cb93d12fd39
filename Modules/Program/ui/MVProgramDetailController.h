#pragma once

#include "ProgramUI/MVProgramAlbumStripCell.h"
#include "ProgramUI/MVProgramDetailCell.h"

#include "Program/MVProgramModel.h"
#include "ReviewUI/MVReviewController.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Rows/MVBriefTableViewCell.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The page of one program ("节目详情"): its player row, the collapsible description, the album it belongs to, and
// its comment thread. Given a program, it refreshes that very object from the service, so the list that holds it
// shows the new values. A program without an album (none, or one without an id) shows no album rows. Main run loop
// only.
class MVProgramDetailController : public MVCustomTableViewController {
public:
    static constexpr const char* kClassName = "MVProgramDetailController";
    static constexpr long kSectionProgram = 0;
    static constexpr long kSectionBrief = 1;
    static constexpr long kSectionAlbumTitle = 2;
    static constexpr long kSectionAlbum = 3;
    static constexpr long kSectionReview = 4;

    static std::shared_ptr<MVProgramDetailController> initWithProgram(std::shared_ptr<MVProgramModel> program);
    static std::shared_ptr<MVProgramDetailController> initWithProgramId(int64_t programId);
    ~MVProgramDetailController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::shared_ptr<ui::View> createNoDataView() override;
    std::shared_ptr<ui::View> createShowMessageViewWithHintMessage(const std::optional<std::string>& message) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void onShare();

    int64_t programId() const { return programId_; }
    const std::shared_ptr<MVProgramModel>& program() const { return program_; }
    const std::shared_ptr<MVProgramDetailCell>& programDetailCell() const { return programDetailCell_; }
    const std::shared_ptr<MVBriefTableViewCell>& briefCell() const { return briefCell_; }
    const std::shared_ptr<MVReviewController>& reviewController() const { return reviewController_; }
    // Whether the share button is in the bar (only once the program has loaded).
    bool hasShareButton() const { return hasShareButton_; }
    bool isLoaded() const { return loaded_; }
    bool showsAlbum() const;

private:
    void setUpReviewThread();
    void loadProgram();

    int64_t programId_ = 0;
    std::shared_ptr<MVProgramModel> program_;
    std::shared_ptr<MVProgramDetailCell> programDetailCell_;
    std::shared_ptr<MVBriefTableViewCell> briefCell_;
    std::shared_ptr<MVReviewController> reviewController_;
    bool hasShareButton_ = false;
    bool loaded_ = false;
};
