// The student's target form against the loopback fake: the pickers' preconditions, the submit checks in order,
// making a target (the new target's screen replaces the form), changing one (an unchanged edit sends nothing),
// the back question, and a target whose type the template does not offer.

#include "Modules/CourseUITest.h"
#include "support/NotificationRecorder.h"

#include "TargetUI/MVCreateOrEditTargetController.h"
#include "TargetUI/MVTargetDetailController.h"
#include "TargetUI/MVTargetScreens.h"

#include "Target/MVTargetRequest.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/ItemPicker/MVSelectItemViewController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Two types with their goals and each goal's recommended seconds. The choices of 7200, 36000 and
// 72000 are 2, 10 and 20 hours; the 5400 of 商务英语 is deliberately none of them. The second type has
// id 3 but index 1, so mixing up id and index would show.
json templateReply() {
    return {{"ent",
             {{"items",
               {{{"ccid", 1},
                 {"title", "日常口语"},
                 {"subCategorys",
                  {{{"csid", 11}, {"title", "生活会话"}, {"duration", 36000}},
                   {{"csid", 12}, {"title", "商务英语"}, {"duration", 5400}}}}},
                {{"ccid", 3},
                 {"title", "自然拼读"},
                 {"subCategorys", {{{"csid", 31}, {"title", "字母"}, {"duration", 7200}}}}}}}}},
            {"ext", {{"durations", {7200, 36000, 72000}}}}};
}

// A target that fits the template: its type and goal are the first ones and its 36000 seconds the
// second choice of hours. Another title makes the type unknown to the form even though its id
// stays 1, because the form finds the type by title.
std::shared_ptr<MVTargetModel> storedTarget(const std::string& subjectTitle = "日常口语") {
    auto target = MVTargetModel::create();
    target->targetId = 900;
    target->subjectId = 1;
    target->subsubjectId = 11;
    target->duration = 36000;
    target->brief = "speak every day";
    target->targetStatus = MVTargetStatusVisible;
    target->subject =
        std::dynamic_pointer_cast<MVCourseSubjectModel>(MVCourseSubjectModel::modelFromResponseJSONDictionary(
            {{"ccid", 1}, {"title", subjectTitle}, {"subCategorys", {{{"csid", 11}, {"title", "生活会话"}}}}}));
    return target;
}

class TargetEditorTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        account->switchTo(1001);
        registerTargetScreens();
        service->on(apiPath("ugc/target/template"), FakeReply::envelope(templateReply()));
    }

    // Without a target this opens a new form through the registry, otherwise an edit of the given
    // target. It returns after the template has loaded, since the rows take their choices from it.
    std::shared_ptr<MVCreateOrEditTargetController> open(std::shared_ptr<MVTargetModel> target) {
        auto form = target ? MVCreateOrEditTargetController::initWithTarget(std::move(target))
                           : std::dynamic_pointer_cast<MVCreateOrEditTargetController>(
                                 MVScreenRegistry::makeScreen(MVCreateOrEditTargetController::kClassName));
        EXPECT_TRUE(form);
        push(form);
        EXPECT_TRUE(loop().runUntil([&] { return form->templateLoaded(); }));
        driver->settle();
        return form;
    }

    // Picks the row of the text on the picker the form pushed; the form is back on top.
    void choose(const std::shared_ptr<MVCreateOrEditTargetController>& form,
                void (MVCreateOrEditTargetController::*row)(), const std::string& text) {
        ((*form).*row)();
        driver->settle();
        auto picker = std::dynamic_pointer_cast<MVSelectItemViewController>(navigation->topViewController());
        ASSERT_TRUE(picker);
        // Looks in the picker alone, because the form underneath can carry the same words from an
        // earlier choice.
        auto cell = driver->findViewWithText(text, picker->view());
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->tap(cell));
        driver->settle();
        ASSERT_EQ(navigation->topViewController(), form);
    }

    // Takes down toasts still showing, so that one from an earlier step cannot pass for the answer
    // to this one. The last toast is read as soon as the action returns, so an action that depends
    // on a reply has to do its own waiting.
    std::string toastAfter(const std::function<void()>& action) {
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        action();
        return lastToast();
    }

    // Walks the whole view tree below the window. Alerts on their way out are skipped, so one just
    // answered is not counted together with the next. The walker is a std::function because it
    // calls itself.
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }
};

} // namespace

TEST_F(TargetEditorTest, PickersNeedTheirEarlierChoices) {
    auto form = open(nullptr);
    EXPECT_EQ(title(*form), "制定学习目标");
    // An index of -1 means that nothing is chosen.
    EXPECT_EQ(form->subjectIndex(), -1);
    // The template's seconds divided by 3600.
    EXPECT_EQ(form->durationItems(), (std::vector<std::string>{"2小时", "10小时", "20小时"}));
    EXPECT_EQ(toastAfter([&] { form->onGoalRow(); }), "请先选择学习类型");
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(toastAfter([&] { form->onHoursRow(); }), "请先选择学习类型和学习目标");
    EXPECT_EQ(navigation->topViewController(), form);

    choose(form, &MVCreateOrEditTargetController::onTypeRow, "日常口语");
    EXPECT_EQ(form->subjectId(), 1);
    // A type alone is not enough: the hours row asks for both until a goal is chosen too.
    EXPECT_EQ(toastAfter([&] { form->onHoursRow(); }), "请先选择学习类型和学习目标");
    // A goal brings its recommended hours.
    choose(form, &MVCreateOrEditTargetController::onGoalRow, "生活会话");
    EXPECT_EQ(form->hoursField()->text(), "10小时");
    EXPECT_EQ(form->duration(), 36000);
    form->onHoursRow();
    driver->settle();
    auto picker = std::dynamic_pointer_cast<MVSelectItemViewController>(navigation->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->message(), "请选择达到目标所需的上课时长，默认选择的为推荐时长。");
    // The recommended 36000 is the second of the three choices, so the picker opens with it
    // marked.
    EXPECT_EQ(form->durationIndex(), 1);
    navigation->popViewControllerAnimated(false);
    driver->settle();
    // 1.5 hours is no choice: nothing marked.
    choose(form, &MVCreateOrEditTargetController::onGoalRow, "商务英语");
    // The field shows whole hours, so 5400 seconds reads as 1 hour. The marking compares seconds
    // and finds no match.
    EXPECT_EQ(form->hoursField()->text(), "1小时");
    form->onHoursRow();
    driver->settle();
    EXPECT_EQ(form->durationIndex(), -1);
    navigation->popViewControllerAnimated(false);
    driver->settle();
    // Picking hours by hand replaces the goal's recommendation.
    choose(form, &MVCreateOrEditTargetController::onHoursRow, "20小时");
    EXPECT_EQ(form->duration(), 72000);
    // Another type clears the goal and the hours.
    choose(form, &MVCreateOrEditTargetController::onTypeRow, "自然拼读");
    EXPECT_EQ(form->goalField()->text(), "");
    EXPECT_EQ(form->hoursField()->text(), "");
    EXPECT_EQ(form->subSubjectIndex(), -1);
}

TEST_F(TargetEditorTest, SubmitChecksRunInOrder) {
    auto form = open(nullptr);
    // The steps build on one another: all cases run on the same form, and each starts from what
    // the one before left. They cannot be reordered on their own.
    struct Case {
        const char* name;
        std::function<void()> step;
        const char* toast;
    };
    const Case cases[] = {
        {"nothing chosen", [] {}, "请选择学习类型"},
        {"a type", [&] { choose(form, &MVCreateOrEditTargetController::onTypeRow, "日常口语"); }, "请选择学习目标"},
        {"hours cleared",
         [&] {
             // The goal fills in its recommended hours, so the field has to be emptied by hand to
             // reach this check. It is the field's text that counts, as the duration behind it was
             // not touched.
             choose(form, &MVCreateOrEditTargetController::onGoalRow, "生活会话");
             form->hoursField()->setText("");
         },
         "请选择学习时长"},
        {"a type after the goal", [&] { choose(form, &MVCreateOrEditTargetController::onTypeRow, "自然拼读"); },
         "请选择学习目标"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.step();
        EXPECT_EQ(toastAfter([&] { form->onOk(); }), c.toast);
        EXPECT_EQ(navigation->topViewController(), form);
    }
    // None of the four attempts got as far as the service.
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/target/add")).empty());
}

TEST_F(TargetEditorTest, MakingATargetShowsItInPlaceOfTheForm) {
    auto form = open(nullptr);
    EXPECT_EQ(form->targetStatus(), MVTargetStatusVisible);
    choose(form, &MVCreateOrEditTargetController::onTypeRow, "日常口语");
    choose(form, &MVCreateOrEditTargetController::onGoalRow, "商务英语");
    form->briefTextView()->setText("meetings");
    form->briefTextView()->updatePlaceholder();
    // A new form starts out visible, and one press hides it. The hidden state is the 2 found in
    // the request below.
    form->onChangeAccess();
    EXPECT_EQ(form->targetStatus(), MVTargetStatusHidden);
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("target-editor-phone.png")));

    // Refused first: everything stays for another try.
    service->on(apiPath("ugc/target/add"), FakeReply::envelope(json::object(), 5, "目标太多了"));
    // The waits sit inside the action because toastAfter reads the toast right after it: first for
    // the request to arrive, then for the refusal to be shown.
    EXPECT_EQ(toastAfter([&] {
                  form->onOk();
                  loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/target/add")).empty(); });
                  loop().runUntil([&] { return !QBToast::visibleToasts().empty(); });
              }),
              "目标太多了");
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->goalField()->text(), "商务英语");

    // Takes over from the refusal. The id 4321 exists only in this reply, so finding it on the
    // detail screen shows that the screen was opened from the answer.
    service->on(apiPath("ugc/target/add"),
                FakeReply::envelope({{"ent", {{"info", {{"tid", 4321}, {"category", 1}, {"subCategory", 12}}}}}}));
    testing_support::NotificationRecorder updates({MVTargetRequest::kTargetUpdateNotification});
    // Submits again without filling in anything, which works only if the refusal left the choices
    // alone.
    form->onOk();
    ASSERT_TRUE(loop().runUntil([&] { return updates.count(MVTargetRequest::kTargetUpdateNotification) == 1; }));
    driver->settle();
    const auto sent = service->requestsTo(apiPath("ugc/target/add")).back().json.value_or(json());
    EXPECT_EQ(sent.value("category", 0), 1);
    EXPECT_EQ(sent.value("subcategory", 0), 12);
    // The exact 5400 seconds are sent, although the field reads 1 hour.
    EXPECT_EQ(sent.value("duration", 0), 5400);
    EXPECT_EQ(sent.value("text", ""), "meetings");
    EXPECT_EQ(sent.value("state", 0), 2);
    const auto& stack = navigation->viewControllers();
    // Home and the new target's screen. The form is gone from between them, so going back leads
    // home and not to a form already sent.
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], home);
    auto detail = std::dynamic_pointer_cast<MVTargetDetailController>(stack[1]);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->targetId(), 4321);
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);
}

TEST_F(TargetEditorTest, AnUnchangedEditClosesWithoutARequest) {
    auto form = open(storedTarget());
    EXPECT_EQ(title(*form), "编辑学习目标");
    EXPECT_EQ(form->hoursField()->text(), "10小时");
    // All three choices are found again from the stored target before any row is touched: first
    // type, first goal, second choice of hours.
    EXPECT_EQ(form->subjectIndex(), 0);
    EXPECT_EQ(form->subSubjectIndex(), 0);
    EXPECT_EQ(form->durationIndex(), 1);
    EXPECT_TRUE(form->accessButton()->isSelected());
    // Twice round is no change.
    form->onChangeAccess();
    form->onChangeAccess();
    // The access is back at its first value, so the form compares equal to its target and closes
    // at once.
    form->onOk();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/target/change")).empty());
}

TEST_F(TargetEditorTest, AnEditSendsTheTargetsOwnChoicesWhenNoneWasPicked) {
    auto form = open(storedTarget());
    // The explanation is the one thing changed. The other fields in the request must come from the
    // target, as no picker was opened.
    form->briefTextView()->setText("speak every day, twice");
    service->on(apiPath("ugc/target/change"), FakeReply::envelope({{"ent", {{"info", {{"tid", 900}}}}}}));
    testing_support::NotificationRecorder updates({MVTargetRequest::kTargetUpdateNotification});
    form->onOk();
    ASSERT_TRUE(loop().runUntil([&] { return updates.count(MVTargetRequest::kTargetUpdateNotification) == 1; }));
    driver->settle();
    const auto sent = service->requestsTo(apiPath("ugc/target/change")).front().json.value_or(json());
    EXPECT_EQ(sent.value("tid", 0), 900);
    EXPECT_EQ(sent.value("category", 0), 1);
    EXPECT_EQ(sent.value("subcategory", 0), 11);
    EXPECT_EQ(sent.value("duration", 0), 36000);
    EXPECT_EQ(sent.value("text", ""), "speak every day, twice");
    EXPECT_EQ(sent.value("state", 0), 1);
    // An edit goes back to where it was opened from, unlike a new target, which puts its own
    // screen in place of the form.
    EXPECT_EQ(navigation->topViewController(), home);
}

TEST_F(TargetEditorTest, LeavingAsksOnlyAfterAChange) {
    // Each case gets a form of its own, and the change is applied to it before leaving. One toggle
    // of the access or any difference in the explanation is enough to be asked.
    struct Case {
        const char* name;
        bool edit;
        std::function<void(MVCreateOrEditTargetController&)> change;
        bool asks;
    };
    const Case cases[] = {
        {"untouched new form", false, [](MVCreateOrEditTargetController&) {}, false},
        {"new form, access off", false, [](MVCreateOrEditTargetController& f) { f.onChangeAccess(); }, true},
        {"new form, a word typed", false, [](MVCreateOrEditTargetController& f) { f.briefTextView()->setText("a"); },
         true},
        {"untouched edit", true, [](MVCreateOrEditTargetController&) {}, false},
        {"edit, access off", true, [](MVCreateOrEditTargetController& f) { f.onChangeAccess(); }, true},
        {"edit, explanation changed", true, [](MVCreateOrEditTargetController& f) { f.briefTextView()->setText(""); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = open(c.edit ? storedTarget() : nullptr);
        // The back swipe would leave without passing through popSelf and its question, so it is
        // off while the form shows. The end of the loop checks that leaving turns it on again.
        EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
        c.change(*form);
        form->popSelf();
        driver->settle();
        auto asked = alerts();
        if (!c.asks) {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(navigation->topViewController(), home);
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0]->titleLabel()->text(), "确定放弃编辑？");
        // The left button stays on the form and the right one gives up the changes. Staying must
        // not use up the question, so leaving is tried a second time and has to ask again.
        asked[0]->onLeftButton(*asked[0]->leftButton());
        driver->settle();
        EXPECT_EQ(navigation->topViewController(), form);
        form->popSelf();
        driver->settle();
        asked = alerts();
        // Exactly one, so the alert answered before has gone and has not piled up under the new
        // one.
        ASSERT_EQ(asked.size(), 1u);
        asked[0]->onRightButton(*asked[0]->rightButton());
        driver->settle();
        EXPECT_EQ(navigation->topViewController(), home);
        EXPECT_TRUE(navigation->interactivePopGestureRecognizer()->isEnabled());
    }
}

TEST_F(TargetEditorTest, ATypeTheTemplateLacksAsksForATypeFirst) {
    for (const std::string subject : {"口语旧类", ""}) {
        SCOPED_TRACE(subject);
        auto target = storedTarget(subject);
        auto form = open(target);
        // The title is not in the template, so no type is marked and there are no goals to offer,
        // although the target still carries the ids of both.
        EXPECT_EQ(form->subjectIndex(), -1);
        EXPECT_TRUE(form->subSubjectItems().empty());
        // Both rows must refuse with a toast and open no picker. For the old type they give the
        // same message, since choosing a type is what has to come first.
        for (auto row : {&MVCreateOrEditTargetController::onGoalRow, &MVCreateOrEditTargetController::onHoursRow}) {
            EXPECT_EQ(toastAfter([&] { ((*form).*row)(); }),
                      subject.empty()
                          ? (row == &MVCreateOrEditTargetController::onGoalRow ? "请先选择学习类型"
                                                                               : "请先选择学习类型和学习目标")
                          : "请先选择学习类型");
            EXPECT_EQ(navigation->topViewController(), form);
        }
        // Picking a type mends it.
        choose(form, &MVCreateOrEditTargetController::onTypeRow, "自然拼读");
        choose(form, &MVCreateOrEditTargetController::onGoalRow, "字母");
        // The id of the goal just picked, no longer the 11 stored in the target.
        EXPECT_EQ(form->subSubjectId(), 31);
        // Goes home past popSelf, so the question about unsaved changes does not come up between
        // the rounds.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(TargetEditorTest, AFailedTemplateLeavesOnlyTheWayBack) {
    service->on(apiPath("ugc/target/template"), FakeReply::envelope(json::object(), 3, "模板不可用"));
    // Built directly and not with open(), which would wait for a template that never loads here.
    auto form = MVCreateOrEditTargetController::init();
    push(form);
    ASSERT_TRUE(loop().runUntil([&] { return driver->findViewWithText("模板不可用") != nullptr; }));
    EXPECT_EQ(UIViewControllerLoad::hintType(*form), QBHintTypeShowMessage);
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*form)->rightBarButtonItem(), nullptr);
    // With no types to offer, the row must do nothing: no picker opens over the message.
    form->onTypeRow();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), form);
}

TEST_F(TargetEditorTest, OnAPad) {
    // Set before the form is built, so that its rows are laid out for the wide screen from the
    // start.
    useScreen(768, true);
    auto form = open(storedTarget());
    EXPECT_EQ(form->tableView()->rectForRowAtIndexPath({0, 0}).height(), 60);
    // The row at index 3 is twice as high as the first one.
    EXPECT_EQ(form->tableView()->rectForRowAtIndexPath({0, 3}).height(), 120);
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("target-editor-pad.png")));
}
