/*
 * Declares a form controller whose input rows are cells in a static table, together with the
 * interface through which it hands back a course. Text edits and photo changes reach the
 * controller through the text field and photo picker delegate interfaces it implements, while the
 * rows that offer choices have handlers of their own. Each choice is kept as a position in a list
 * of display strings, with separate members for the ids and the duration in seconds. The controls
 * are shared pointers that start empty, so the form has to be built before anything is read from
 * or written to them.
 */
#pragma once

#include "CourseUI/MVCourseBriefTextView.h"
#include "CourseUI/MVCourseEditBriefCell.h"
#include "CourseUI/MVCourseEditDurationCell.h"
#include "CourseUI/MVCourseEditPriceCell.h"
#include "CourseUI/MVCourseEditTitleCell.h"

#include "Catalogue/MVCourseSubjectListModel.h"
#include "Course/MVCourseInfoModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "MediaUI/MVPohtoPickerView.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Needed ahead of the full class because the delegate interface below names the controller in its
// callback.
class MVCreateOrEditCourseController;

class MVCreateOrEditCourseControllerDelegate {
public:
    virtual ~MVCreateOrEditCourseControllerDelegate() = default;
    // The controller comes as a plain reference and conveys no ownership, whereas the course is a
    // shared pointer that the receiver may copy and keep.
    virtual void editCourseController(MVCreateOrEditCourseController& controller,
                                      const std::shared_ptr<MVCourseInfoModel>& updatedCourse) = 0;
};

// The teacher's form for a course of their own: opened without a course it creates one, with one it edits it.
// It saves through the teacher's course store, which uploads the photos first; nothing reaches the store before
// a save.
class MVCreateOrEditCourseController : public MVStaticTableViewController,
                                       public ui::TextFieldDelegate,
                                       public MVPohtoPickerViewDelegate {
public:
    static constexpr const char* kClassName = "MVCreateOrEditCourseController";
    static constexpr size_t kMaxPhotoCount = 500;
    static constexpr size_t kMinPhotoCount = 6;
    // In seconds: 3 * 3600 = 10800, so a form starts at three hours.
    static constexpr int64_t kDefaultDuration = 10800;
    // Nine digits of yuan: the price in cents stays far inside 64 bits.
    static constexpr size_t kMaxPriceDigits = 9;
    static constexpr int64_t kMaxTitleWords = 20;

    // Class-time choices in seconds.
    static const std::vector<int64_t>& durationChoices();

    static std::shared_ptr<MVCreateOrEditCourseController> initWithCourse(std::shared_ptr<MVCourseInfoModel> course);
    static std::shared_ptr<MVCreateOrEditCourseController> init() { return initWithCourse(nullptr); }
    // The screen registry's maker ("course": a stored course form; none creates) and the photo grid's test.
    static void registerScreen();

    // The input rules of the three text fields (true lets the edit through).
    static bool titleAcceptsEdit(const std::string& textBefore, const std::string& replacement);
    // The range tells a replacement from an insertion. With nine digits already entered, swapping
    // one digit for another leaves nine, while inserting one would make ten and exceed
    // kMaxPriceDigits.
    static bool priceAcceptsEdit(const std::string& textBefore, ui::TextRange range, const std::string& replacement);

    ~MVCreateOrEditCourseController() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void popSelf() override;
    std::shared_ptr<ui::View> createShowMessageViewWithHintMessage(const std::optional<std::string>& message) override;

    bool textFieldShouldChangeCharactersInRange(ui::TextField& textField, ui::TextRange range,
                                                const std::string& replacementString) override;
    void pohtoPickerViewHeightDidChanged(MVPohtoPickerView& view, double height) override;
    void photoChangedWithPohtoPickerView(MVPohtoPickerView& view) override;

    void onOk();
    void onBriefFoot();
    void dismiss();
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide();
    void onSubjectRow();
    void onSubSubjectRow();
    void onDurationRow();

    // Only a weak reference is stored, so the caller must keep the delegate alive; one passed as a
    // temporary is gone as soon as the call ends.
    void setDelegate(const std::shared_ptr<MVCreateOrEditCourseControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<MVCourseInfoModel>& course() const { return course_; }
    bool isCreate() const { return isCreate_; }
    bool isImageDirty() const { return isImageDirty_; }
    int64_t duration() const { return duration_; }
    int64_t subjectIndex() const { return subjectIndex_; }
    int64_t subSubjectIndex() const { return subSubjectIndex_; }
    int64_t subjectId() const { return subjectId_; }
    int64_t subSubjectId() const { return subSubjectId_; }
    const std::vector<std::string>& subjectItems() const { return subjectItems_; }
    const std::vector<std::string>& subSubjectItems() const { return subSubjectItems_; }
    // This and the control getters below return a reference to the member pointer, which is null
    // until the form is built. Copy the pointer to hold a control beyond the controller's life.
    const std::shared_ptr<ui::TextField>& titleCellTextField() const { return titleCellTextField_; }
    const std::shared_ptr<ui::TextField>& subjectCellTextField() const { return subjectCellTextField_; }
    const std::shared_ptr<ui::TextField>& subSubjectCellTextField() const { return subSubjectCellTextField_; }
    const std::shared_ptr<ui::TextField>& durationCellTextField() const { return durationCellTextField_; }
    const std::shared_ptr<ui::TextField>& priceCellTextField() const { return priceCellTextField_; }
    const std::shared_ptr<MVCourseBriefTextView>& briefCellTextView() const { return briefCellTextView_; }
    const std::shared_ptr<MVPohtoPickerView>& photoPickerView() const { return photoPickerView_; }
    const std::shared_ptr<ui::Button>& bnBriefFoot() const { return bnBriefFoot_; }
    const std::shared_ptr<MVCourseEditTitleCell>& courseEditTitleCell() const { return courseEditTitleCell_; }
    const std::shared_ptr<MVCourseEditDurationCell>& courseEditDurationCell() const { return courseEditDurationCell_; }
    const std::shared_ptr<MVCourseEditPriceCell>& courseEditPriceCell() const { return courseEditPriceCell_; }
    const std::shared_ptr<MVCourseEditBriefCell>& courseEditBriefCell() const { return courseEditBriefCell_; }
    const std::shared_ptr<QBTableViewCell>& courseEditPhotoCell() const { return courseEditPhotoCell_; }
    // The caption width of the input rows, the widest caption's.
    double titleWidth() const { return titleWidth_; }
    const std::vector<ui::LayoutConstraintRef>& titleWidthCts() const { return titleWidthCts_; }

private:
    void buildUI();
    void buildBriefFootRow(double line);
    void buildPhotoRow();
    // The controls must exist first, since their pointers are empty until built.
    void fillFromCourse();
    void buildModel();
    void subjectsLoaded();
    // The items are taken by value, so the list handed over does not follow later changes to the
    // member it came from. The callback receives a position, not an id, and the caller has to map
    // it back.
    void pushChoice(long index, std::vector<std::string> items, const std::string& title,
                    std::function<void(long)> picked);
    void popNow();
    // The price text in cents; 0 when empty.
    int64_t enteredPrice() const;
    // Whether the input equals the course (the title trimmed or as typed).
    bool isUnchanged(bool trimTitle) const;

    // The default matches a form opened without a course; opening one with a course has to clear
    // it.
    bool isCreate_ = true;
    bool isImageDirty_ = false;
    std::weak_ptr<MVCreateOrEditCourseControllerDelegate> delegate_;
    std::shared_ptr<MVCourseInfoModel> course_;
    std::shared_ptr<MVCourseEditTitleCell> courseEditTitleCell_;
    std::shared_ptr<QBTableViewCell> courseEditSubjectCell_, courseEditSubSubjectCell_;
    std::shared_ptr<MVCourseEditDurationCell> courseEditDurationCell_;
    std::shared_ptr<MVCourseEditPriceCell> courseEditPriceCell_;
    std::shared_ptr<MVCourseEditBriefCell> courseEditBriefCell_;
    std::shared_ptr<QBTableViewCell> courseBriefFootCell_, courseEditPhotoCell_;
    std::vector<std::shared_ptr<ui::Label>> captions_;
    std::shared_ptr<ui::TextField> titleCellTextField_, subjectCellTextField_, subSubjectCellTextField_,
        durationCellTextField_, priceCellTextField_;
    std::shared_ptr<MVCourseBriefTextView> briefCellTextView_;
    std::shared_ptr<MVPohtoPickerView> photoPickerView_;
    std::shared_ptr<ui::Button> bnBriefFoot_;
    // Zero until the captions are measured. Captions 40, 64 and 52 wide would give 64, so every
    // caption must be known before the width is final.
    double titleWidth_ = 0;
    std::vector<ui::LayoutConstraintRef> titleWidthCts_;
    std::shared_ptr<MVCourseSubjectListModel> courseSubjectsListModel_;
    std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects_;
    std::vector<std::string> subjectItems_;
    // Starts at -1, which is no valid position, so test it before indexing: converted to an
    // unsigned index it becomes a huge number. The same holds for the other two indexes.
    int64_t subjectIndex_ = -1;
    // Must stay in the same order as subSubjectItems_, because a position picked from the strings
    // is what leads back to the model.
    std::vector<std::shared_ptr<MVCourseSubSubjectModel>> subSubjects_;
    std::vector<std::string> subSubjectItems_;
    int64_t subSubjectIndex_ = -1;
    std::vector<std::string> durationItems_;
    // Can be -1 while duration_ already holds the default, so a missing index does not mean a
    // missing duration.
    int64_t durationIndex_ = -1;
    // Kept apart from the index, which only has meaning within the loaded list; an id can be held
    // before that list arrives.
    int64_t subjectId_ = 0;
    int64_t subSubjectId_ = 0;
    int64_t duration_ = kDefaultDuration;
    // One token for each keyboard handler, held as members so that they last no longer than the
    // controller.
    platform::NotificationToken keyboardShowToken_, keyboardHideToken_;
};
