#pragma once

#include "Note/MVNoteModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "MediaUI/MVPohtoPickerView.h"

#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include <memory>
#include <optional>
#include <string>

class MVCreateOrEditNoteController;

class MVCreateOrEditNoteControllerDelegate {
public:
    virtual ~MVCreateOrEditNoteControllerDelegate() = default;
    // The published note as the service returned it after a change.
    virtual void createOrEditNoteController(MVCreateOrEditNoteController& controller,
                                            const std::shared_ptr<MVNoteModel>& updatedNote) = 0;
    // A change was refused because the note no longer exists; the editor has said so and closes.
    virtual void createOrEditNoteControllerNoteDeleted(MVCreateOrEditNoteController& /*controller*/,
                                                       const std::string& /*message*/) {}
};

// The text area: a grey placeholder while it is empty.
class MVNoteTextView : public ui::TextView, public ui::TextViewDelegate {
public:
    MVNoteTextView();
    void setPlaceholder(const std::string& placeholder);
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }
    void updatePlaceholder();
    void layoutSubviews() override;
    void textViewDidChange(ui::TextView& textView) override;

private:
    std::shared_ptr<ui::Label> placeholderLabel_;
};

// One screen for writing a new note, editing a draft and changing a published note: a title, a text and up to nine
// photos. A new note or a draft is published ("发布") or kept as a draft when the user leaves; a published note is
// saved back ("保存"). The note handed in is never changed here: the manager and the delegate get the results.
class MVCreateOrEditNoteController : public MVStaticTableViewController, public MVPohtoPickerViewDelegate {
public:
    static constexpr const char* kClassName = "MVCreateOrEditNoteController";
    static constexpr const char* kEditEvent = "s_edit_note_page";
    static constexpr const char* kShareEvent = "s_share_note_page";

    // None writes a new note.
    static std::shared_ptr<MVCreateOrEditNoteController> initWithNote(std::shared_ptr<MVNoteModel> note);
    ~MVCreateOrEditNoteController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void popSelf() override;

    void onCreate();
    void onUpdate();
    void onSaveDraft();
    void onCreateOrUpdate();

    void pohtoPickerViewHeightDidChanged(MVPohtoPickerView& view, double height) override;
    void photoChangedWithPohtoPickerView(MVPohtoPickerView& view) override;

    void setDelegate(const std::shared_ptr<MVCreateOrEditNoteControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<MVNoteModel>& note() const { return note_; }
    bool isImageDirty() const { return isImageDirty_; }
    bool isPublished() const { return note_ && note_->noteId > 0; }
    // Whether leaving now would ask first.
    bool hasChanges() const;

    const std::shared_ptr<QBTableViewCell>& titleCell() const { return titleCell_; }
    const std::shared_ptr<QBTableViewCell>& contentCell() const { return contentCell_; }
    const std::shared_ptr<QBTableViewCell>& photosCell() const { return photosCell_; }
    std::shared_ptr<ui::TextField> titleTextField() const { return titleTextField_.lock(); }
    std::shared_ptr<MVNoteTextView> contentTextView() const { return contentTextView_.lock(); }
    std::shared_ptr<MVPohtoPickerView> photoPickerView() const { return photoPickerView_.lock(); }

private:
    void buildRows();
    // The trimmed title when both fields pass, after a toast and nothing else when one does not.
    std::optional<std::string> checkedTitle();
    std::string enteredText() const;
    MVImageModel::Models enteredImages() const;
    bool isDraftWithId() const;
    void popNow();
    // A refused change: the note's page tells whether the note is gone, in which case the editor closes.
    void changeFailed(const std::string& message);

    std::shared_ptr<MVNoteModel> note_;
    bool isImageDirty_ = false;
    std::weak_ptr<MVCreateOrEditNoteControllerDelegate> delegate_;
    std::shared_ptr<QBTableViewCell> titleCell_, contentCell_, photosCell_;
    std::weak_ptr<ui::TextField> titleTextField_;
    std::weak_ptr<MVNoteTextView> contentTextView_;
    std::weak_ptr<MVPohtoPickerView> photoPickerView_;
};
