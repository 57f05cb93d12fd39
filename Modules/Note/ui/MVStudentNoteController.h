#pragma once

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include "Note/MVNoteModel.h"

#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>

// The student's own notes: the drafts on this phone first, then the published notes, a button to write a new one
// and swipe-to-delete on every row. It keeps no list of its own: every row reads the note manager when drawn, and
// every change reaches it through the manager's notification.
class MVStudentNoteController : public MVCustomTableViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVStudentNoteController";
    static constexpr const char* kEvent = "s_my_note_page";
    static constexpr long kDraftSection = 0;
    static constexpr long kNoteSection = 1;

    ~MVStudentNoteController() override;

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;

    void onCreate();
    void myNoteManagerUpdated();
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            ui::IndexPath indexPath) override;

    // "我的笔记(%@)" with the drafts plus the profile's published count.
    static std::string titleText();
    // No hint with a draft or a published count above 0, else the no-data hint.
    void applyHintRule();
    std::shared_ptr<MVNoteModel> noteAt(ui::IndexPath indexPath) const;
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }

private:
    void push(const std::shared_ptr<ui::ViewController>& screen);

    std::shared_ptr<MVLoadHelper> loadHelper_;
    platform::NotificationToken updatedToken_;
};
