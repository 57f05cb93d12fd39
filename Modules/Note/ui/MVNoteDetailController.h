#pragma once

#include "NoteUI/MVCreateOrEditNoteController.h"
#include "NoteUI/MVNoteDetailCell.h"

#include "Note/MVNoteModel.h"
#include "ReviewUI/MVReviewController.h"

#include "Interface/Base/MVCustomTableViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The page of one published note, followed by its comment thread. Each successful load reports one view. The
// signed-in author gets a menu (share, edit, delete); everyone else a share button; neither before the note has
// loaded, and a note whose reply lacks its author counts as someone else's.
class MVNoteDetailController : public MVCustomTableViewController, public MVCreateOrEditNoteControllerDelegate {
public:
    static constexpr const char* kClassName = "MVNoteDetailController";
    enum class RightButton { None, More, Share };

    static std::shared_ptr<MVNoteDetailController> initWithNoteId(int64_t noteId);
    // Draws the note at once and refreshes that same object from the service.
    static std::shared_ptr<MVNoteDetailController> initWithNote(std::shared_ptr<MVNoteModel> note);
    ~MVNoteDetailController() override;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    std::shared_ptr<ui::View> createNoDataView() override;
    std::shared_ptr<ui::View> createShowMessageViewWithHintMessage(const std::optional<std::string>& message) override;

    void onMore();
    void onShare();
    void createOrEditNoteController(MVCreateOrEditNoteController& controller,
                                    const std::shared_ptr<MVNoteModel>& updatedNote) override;
    // The note went away while it was edited: the page shows the service's message as a failed load does.
    void createOrEditNoteControllerNoteDeleted(MVCreateOrEditNoteController& controller,
                                               const std::string& message) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    int64_t noteId() const { return noteId_; }
    const std::shared_ptr<MVNoteModel>& note() const { return note_; }
    const std::shared_ptr<MVNoteDetailCell>& noteDetailCell() const { return noteDetailCell_; }
    const std::shared_ptr<MVReviewController>& reviewController() const { return reviewController_; }
    RightButton rightButton() const { return rightButton_; }
    bool isLoaded() const { return loaded_; }

private:
    void setUpReviewThread();
    void loadNote();
    // The notes list keeps a copy of its own of the note: it takes the counts this page has.
    void updateListedNote();
    void putRightButton();
    bool isAuthor() const;
    void confirmDelete();
    void showDeleted(const std::string& message);

    int64_t noteId_ = 0;
    std::shared_ptr<MVNoteModel> note_;
    std::shared_ptr<MVNoteDetailCell> noteDetailCell_;
    std::shared_ptr<MVReviewController> reviewController_;
    RightButton rightButton_ = RightButton::None;
    bool loaded_ = false;
};
