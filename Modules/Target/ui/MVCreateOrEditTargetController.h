/*
 * Declares a form controller whose state falls into three groups: the lists of choices, the index
 * picked in each list, and the values behind the picks. The lists start empty, the indices at -1
 * and the ids and duration at 0, so a fresh controller holds no choice. Construction goes through
 * the static factories, which hand back a shared pointer. The accessors expose this state
 * read-only, next to the fields and labels that show it.
 */
#pragma once

#include "Target/MVTargetModel.h"

#include "Course/MVCourseSubSubjectModel.h"
#include "Course/MVCourseSubjectModel.h"
#include "CourseUI/MVCreateOrEditCourseController.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The student's form for a learning target: opened without a target it makes one, with one it changes it. The
// choices come from the service's template (types, each type's goals with their recommended hours, and the
// hours choices). An unchanged edit closes without a request; leaving with changes asks first. Main run loop
// only.
class MVCreateOrEditTargetController : public MVStaticTableViewController {
public:
    static constexpr const char* kClassName = "MVCreateOrEditTargetController";
    static constexpr const char* kCreateEvent = "s_create_target_page";

    // Shorthand for a form without a target: it passes null on to initWithTarget(), so both ways
    // of opening the form share one construction path.
    static std::shared_ptr<MVCreateOrEditTargetController> init() { return initWithTarget(nullptr); }
    static std::shared_ptr<MVCreateOrEditTargetController> initWithTarget(std::shared_ptr<MVTargetModel> target);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void popSelf() override;
    std::shared_ptr<ui::View> createShowMessageViewWithHintMessage(const std::optional<std::string>& message) override;

    void onOk();
    void onChangeAccess();
    void onTypeRow();
    void onGoalRow();
    void onHoursRow();

    // The const applies to the pointer, not to the model: a caller can't swap the target but can
    // change its fields, and the form sees such a change because both hold the same object.
    const std::shared_ptr<MVTargetModel>& target() const { return target_; }
    bool isCreate() const { return isCreate_; }
    int64_t subjectIndex() const { return subjectIndex_; }
    int64_t subSubjectIndex() const { return subSubjectIndex_; }
    int64_t durationIndex() const { return durationIndex_; }
    int64_t subjectId() const { return subjectId_; }
    int64_t subSubjectId() const { return subSubjectId_; }
    int64_t duration() const { return duration_; }
    int64_t targetStatus() const { return targetStatus_; }
    // The list accessors return references to the members. They last as long as the controller and
    // follow later changes to the lists, so copy a list that has to stay fixed.
    const std::vector<std::string>& subjectItems() const { return subjectItems_; }
    const std::vector<std::string>& subSubjectItems() const { return subSubjectItems_; }
    const std::vector<std::string>& durationItems() const { return durationItems_; }
    const std::vector<int64_t>& durations() const { return durations_; }
    bool templateLoaded() const { return templateLoaded_; }
    const std::shared_ptr<ui::TextField>& typeField() const { return typeField_; }
    const std::shared_ptr<ui::TextField>& goalField() const { return goalField_; }
    const std::shared_ptr<ui::TextField>& hoursField() const { return hoursField_; }
    const std::shared_ptr<MVCourseBriefTextView>& briefTextView() const { return briefTextView_; }
    const std::shared_ptr<ui::Button>& accessButton() const { return accessButton_; }
    const std::vector<std::shared_ptr<ui::Label>>& captions() const { return captions_; }
    double titleWidth() const { return titleWidth_; }

private:
    void buildUI();
    void fillFromTarget();
    void loadTemplate();
    // Subjects come in as decoded models, while the hours choices are still raw JSON and have yet
    // to be turned into durations_ and durationItems_.
    void templateArrived(const std::vector<std::shared_ptr<MVCourseSubjectModel>>& subjects,
                         const nlohmann::json& durations);
    void fillSubSubjects();
    bool subjectIndexValid() const;
    // Takes the items by value, so the caller's list can change or go away without affecting this
    // call's copy. The pick comes back through the callback as a long, whereas the index passed in
    // is an int64_t.
    void pushChoice(int64_t index, std::vector<std::string> items, const std::string& title, const std::string& message,
                    std::function<void(long)> picked);
    int64_t accessStatus() const;
    // The texts and choices equal the target's; false in create mode.
    bool matchesTarget(int64_t classTime) const;
    void popNow();
    void created(const std::shared_ptr<MVTargetModel>& created, const std::string& brief, int64_t status);

    std::shared_ptr<MVTargetModel> target_;
    // Starts true to agree with target_, which starts null.
    bool isCreate_ = true;
    bool templateLoaded_ = false;
    std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects_;
    std::vector<std::string> subjectItems_;
    // -1 means nothing is picked. Converted to an unsigned vector index it would become a huge
    // number, so test the index against the list before using it.
    int64_t subjectIndex_ = -1;
    std::vector<std::shared_ptr<MVCourseSubSubjectModel>> subSubjects_;
    std::vector<std::string> subSubjectItems_;
    int64_t subSubjectIndex_ = -1;
    // The numbers behind the choices are kept apart from their texts in durationItems_, so a value
    // need not be parsed back from a localized string.
    std::vector<int64_t> durations_;
    std::vector<std::string> durationItems_;
    int64_t durationIndex_ = -1;
    // The ids and the duration are stored beside the indices because an index has meaning only
    // within the currently loaded list, while an id identifies its entry without that list.
    int64_t subjectId_ = 0;
    int64_t subSubjectId_ = 0;
    int64_t duration_ = 0;
    // Visible is the starting value, so a form whose access setting is left alone has a defined
    // status.
    int64_t targetStatus_ = MVTargetStatusVisible;
    std::shared_ptr<QBTableViewCell> typeCell_, goalCell_, hoursCell_, briefCell_, accessCell_;
    std::vector<std::shared_ptr<ui::Label>> captions_;
    std::shared_ptr<ui::TextField> typeField_, goalField_, hoursField_;
    std::shared_ptr<MVCourseBriefTextView> briefTextView_;
    std::shared_ptr<ui::Button> accessButton_;
    double titleWidth_ = 0;
};
