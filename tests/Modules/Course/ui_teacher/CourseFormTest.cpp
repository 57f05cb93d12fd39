// The teacher's course form: typed into through its checks in order, its input rules, saving through the store
// with upload progress, the unchanged edit and the back questions.

#include "Modules/CourseUITest.h"

#include "CourseUI/MVCourseEditBriefCell.h"
#include "CourseUI/MVCourseEditDurationCell.h"
#include "CourseUI/MVCourseEditPriceCell.h"
#include "CourseUI/MVCourseEditTitleCell.h"
#include "CourseUI/MVCreateOrEditCourseController.h"

#include "Catalogue/MVTeacherCourseManager.h"

#include "Funtion/Photos/QBLAsset.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Hub/QBProgressHUD.h"
#include "Interface/ItemPicker/MVSelectItemViewController.h"
#include "platform/Localized.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Both the signed-in account and the owner of each course built by course(), so the forms edit the
// teacher's own courses.
constexpr int64_t kTeacher = 3100;

// The count is in characters, not bytes: in UTF-8 each of these takes three, so
// chineseText(20).size() is 60.
std::string chineseText(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "字";
    return text;
}

// Two subjects whose ids differ from their positions, so a mix-up of the two shows: ccid 3 sits at
// index 1, and csid 12 is at index 1 under ccid 1. With more set to false, this one reply is the
// whole list.
json subjects() {
    return {{"ent",
             {{"offset", 2},
              {"more", false},
              {"items",
               {{{"ccid", 1},
                 {"title", "日常口语"},
                 {"subCategorys", {{{"csid", 11}, {"title", "生活会话"}}, {{"csid", 12}, {"title", "系统课程"}}}}},
                {{"ccid", 3}, {"title", "自然拼读"}, {"subCategorys", {{{"csid", 31}, {"title", "字母"}}}}}}}}}};
}

// Fixture for the form on a scripted service and a photo library in the sandbox. SetUp provides
// the subject list, open() shows a form ready for input, and choose(), setPhotos() and
// toastAfterSave() then act on it as the teacher would. listedCourse() supplies a course that is
// already in the store for the tests that edit one.
class CourseFormTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        account->midValue = kTeacher;
        account->userSignIn = true;
        // Has to be in place before a form is opened, because open() waits until the subjects are
        // loaded.
        service->on(apiPath("ugc/curriculum/catelist"), FakeReply::envelope(subjects()));
        const auto folder = sandboxRoot() / "PhotoLibrary";
        library = testing_support::installPhotoLibrary(folder);
        // Eight pictures, 10 to 80 wide, no two alike and more than the six photos a course needs.
        for (int width = 10; width <= 80; width += 10)
            testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                       testing_support::jpegWithExif(testing_support::quarteredImage(width, 10), {}));
    }

    // A null course opens a new form, any other one an edit. The wait for the subjects matters:
    // the choosers are filled from them, and so are the subject texts of a course that has only
    // ids. A test where the list fails to load can't use this helper.
    std::shared_ptr<MVCreateOrEditCourseController> open(std::shared_ptr<MVCourseInfoModel> course) {
        auto form = MVCreateOrEditCourseController::initWithCourse(std::move(course));
        push(form);
        EXPECT_TRUE(loop().runUntil([&] { return !form->subjectItems().empty(); }));
        driver->settle();
        return form;
    }

    // Photos from the library, which have to be uploaded when the form is saved. At most count are
    // returned, fewer if the library holds fewer.
    MVImageModel::Models localImages(size_t count) const {
        MVImageModel::Models models;
        for (const auto& asset : library->fetchAssets({}))
            if (models.size() < count)
                models.push_back(MVImageModel::imageModelsWithLocalAssets(
                                     std::vector<std::shared_ptr<QBLAsset>>{QBLAsset::initWithAsset(asset)})
                                     ->front());
        return models;
    }

    // Photos that already have an address, so saving sends them without any upload. That keeps the
    // tests that are not about uploading short.
    MVImageModel::Models remoteImages(size_t count) const {
        MVImageModel::Models models;
        for (size_t i = 0; i < count; ++i) {
            auto image = picture();
            // Distinct addresses: one address goes up once.
            image->oriUrl = *image->oriUrl + std::to_string(i);
            models.push_back(image);
        }
        return models;
    }

    // Puts the images straight into the picker, past the photo chooser. This replaces what it
    // held, so a second call with six after one with five leaves six.
    static void setPhotos(const std::shared_ptr<MVCreateOrEditCourseController>& form,
                          const MVImageModel::Models& images) {
        form->photoPickerView()->setPickerViewWithMaxPhotoCount(MVCreateOrEditCourseController::kMaxPhotoCount, images,
                                                                form);
    }

    // Picks the row of the text on the chooser the form pushed, and waits for the form to be back on top.
    void choose(const std::shared_ptr<MVCreateOrEditCourseController>& form, const std::function<void()>& openRow,
                const std::string& text) {
        openRow();
        driver->settle();
        auto chooser = std::dynamic_pointer_cast<MVSelectItemViewController>(navigation->topViewController());
        // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
        // function returning void; that is why open(), which returns the form, uses EXPECT.
        ASSERT_TRUE(chooser);
        auto row = driver->findViewWithText(text, chooser->view());
        ASSERT_TRUE(row);
        ASSERT_TRUE(driver->tap(row));
        driver->settle();
        // Tapping a row must also close the chooser. Otherwise the next step would act on a form
        // that is still covered.
        ASSERT_EQ(navigation->topViewController(), form);
    }

    // Old toasts are removed first, so a message left from an earlier check can't pass for the new
    // one. The toast is read right after onOk(), without running the loop, so this suits checks
    // that fail before any request is sent.
    std::string toastAfterSave(MVCreateOrEditCourseController& form) {
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        form.onOk();
        return lastToast();
    }

    // Searches the whole window from the top down. An alert on its way out can still be in the
    // view tree, so those that are hiding are skipped and a count of one means one open question.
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

    // A course as the service sends it: seconds and cents, so 3600 shows as 60 minutes and 2000 as
    // 20 yuan. The ids 1 and 12 are both found in subjects(). Note the spelling: replies carry
    // subCategory2, while the form's requests carry subcategory2.
    static json course(int64_t kid, const std::string& title) {
        return {{"kid", kid},    {"uid", kTeacher}, {"title", title},     {"text", "brief"}, {"duration", 3600},
                {"price", 2000}, {"category2", 1},  {"subCategory2", 12}, {"ctype", 0}};
    }

    // Loads course 70 through the manager, so that the tests hold the very object the store keeps
    // and can see a save change it. The subject objects and pictures are attached by hand, as
    // course() does not carry them.
    std::shared_ptr<MVCourseInfoModel> listedCourse() {
        service->on(apiPath("ugc/curriculum/get"),
                    FakeReply::envelope(
                        {{"ent", {{"offset", 1}, {"more", false}, {"items", json::array({course(70, "Stories")})}}},
                         {"ext", {{"users", {{{"id", kTeacher}, {"name", "Lily"}}}}}}}));
        bool done = false;
        MVTeacherCourseManager::sharedManager()->getListAtFirst(
            true, [&] { done = true; }, nullptr);
        // courseWithId() finds the course only after the list has arrived.
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        auto listed = MVTeacherCourseManager::sharedManager()->courseWithId(70);
        listed->subject = MVCourseSubjectModel::create();
        listed->subject->subjectId = 1;
        listed->subject->title = "日常口语";
        listed->subSubject = MVCourseSubSubjectModel::create();
        listed->subSubject->subsubjectId = 12;
        listed->subSubject->title = "系统课程";
        // Six is the least the form accepts, and none of these needs an upload, so an edit can be
        // saved as it stands.
        listed->mvImages = remoteImages(6);
        return listed;
    }

    std::shared_ptr<platform::PhotoLibrary> library;
};

// Keeps the course pointers it is handed, so a test can check both that the delegate was called
// and that it got the same object as the store's.
struct DelegateSpy : MVCreateOrEditCourseControllerDelegate {
    std::vector<std::shared_ptr<MVCourseInfoModel>> saved;
    void editCourseController(MVCreateOrEditCourseController&, const std::shared_ptr<MVCourseInfoModel>& c) override {
        saved.push_back(c);
    }
};

// Both rules are static functions of the text and the edit, so the limits are checked without
// opening a form.
TEST_F(CourseFormTest, InputRules) {
    const std::string twenty = chineseText(20);
    struct Case {
        const char* name;
        std::string before;
        std::string replacement;
        bool accepted;
    };
    // The cases fit a count in which a Chinese character is 1 and a letter or blank is a half,
    // rounded up: 39 letters make 20 and are full, 38 make 19 and are not. Only the text before
    // the edit is measured, which is why 19 characters still accept a paste of 20, and deleting is
    // accepted even at the limit.
    for (const Case& c : {Case{"20 Chinese characters refuse one more", twenty, "字", false},
                          Case{"deleting from them is fine", twenty, "", true},
                          Case{"19 take a paste of any length", chineseText(19), twenty, true},
                          Case{"40 letters refuse one more", std::string(40, 'a'), "b", false},
                          Case{"39 letters count 20 too", std::string(39, 'a'), "b", false},
                          Case{"38 letters take one", std::string(38, 'a'), "b", true},
                          Case{"letter, blank, letter count 2", "a b", "c", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MVCreateOrEditCourseController::titleAcceptsEdit(c.before, c.replacement), c.accepted);
    }
    struct PriceCase {
        const char* name;
        std::string before;
        ui::TextRange range;
        std::string replacement;
        bool accepted;
    };
    // A range is a start and a length. {9, 0} inserts after nine digits and would make ten, so it
    // is refused; {8, 1} replaces the ninth and leaves nine, so it passes. An insertion may be one
    // ASCII digit, hence the refusal of both the paste of two and the full-width digit.
    for (const PriceCase& c :
         {PriceCase{"a digit", "1", {1, 0}, "2", true}, PriceCase{"two digits pasted", "1", {1, 0}, "23", false},
          PriceCase{"a decimal point", "1", {1, 0}, ".", false},
          PriceCase{"a full-width digit", "1", {1, 0}, "２", false}, PriceCase{"a deletion", "12", {1, 1}, "", true},
          PriceCase{"a tenth digit", "123456789", {9, 0}, "1", false},
          PriceCase{"a ninth digit", "12345678", {8, 0}, "1", true},
          PriceCase{"a digit replacing one of nine", "123456789", {8, 1}, "1", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MVCreateOrEditCourseController::priceAcceptsEdit(c.before, c.range, c.replacement), c.accepted);
    }
}

// Each save is tried with one more field filled in, so the toast always names the first thing
// still missing: title, subject, sub-subject, brief, price, then photos. Changing the order of the
// checks in the form breaks this walk.
TEST_F(CourseFormTest, ANewCourseGoesThroughTheChecksInOrderAndSavesWithUploadProgress) {
    auto form = open(nullptr);
    EXPECT_EQ(title(*form), "新建课程");
    EXPECT_TRUE(form->isCreate());
    // A new form starts with a duration already chosen, so no check asks for one. These 180
    // minutes are sent as 180 * 60 = 10800 seconds below.
    EXPECT_EQ(form->durationCellTextField()->text(), "180分钟");
    auto right = UIViewControllerCustomNavigationBar::qb_navigationItem(*form)->rightBarButtonItem();
    ASSERT_TRUE(right);

    EXPECT_EQ(toastAfterSave(*form), "请输入课程标题");
    // The outer blanks are typed on purpose: the request further down must carry the bare title.
    ASSERT_TRUE(driver->type(form->titleCellTextField(), "  Storytime  "));
    EXPECT_EQ(toastAfterSave(*form), "请选择课程大类");
    // Without a subject there is nothing to list, so the row answers with a message instead of
    // opening a chooser.
    form->onSubSubjectRow();
    EXPECT_EQ(lastToast(), "请先选择课程大类");
    choose(
        form, [&] { form->onSubjectRow(); }, "自然拼读");
    choose(
        form, [&] { form->onSubSubjectRow(); }, "字母");
    // Another subject empties the sub-subject.
    choose(
        form, [&] { form->onSubjectRow(); }, "日常口语");
    EXPECT_EQ(form->subSubjectCellTextField()->text(), "");
    EXPECT_EQ(toastAfterSave(*form), "请选择课程小类");
    choose(
        form, [&] { form->onSubSubjectRow(); }, "系统课程");
    EXPECT_EQ(toastAfterSave(*form), "请输入课程简介");
    ASSERT_TRUE(driver->type(form->briefCellTextView(), "B"));
    EXPECT_EQ(toastAfterSave(*form), "请输入课程总价");
    // Typing goes through the input rule one character at a time. The point is refused and the
    // digits stay, which makes 12 yuan and later 1200 cents.
    ASSERT_TRUE(driver->type(form->priceCellTextField(), "1.2"));
    EXPECT_EQ(form->priceCellTextField()->text(), "12");
    // One photo short of the minimum, with all other fields filled in.
    setPhotos(form, localImages(5));
    EXPECT_EQ(toastAfterSave(*form), "请至少添加6张图片");

    // Six photos pass; each upload shows its place in the caption before it goes.
    setPhotos(form, localImages(6));
    driver->hideKeyboard();
    screenshot("course_form_new_phone");
    auto upload = FakeReply::envelope({{"tiny", {{"url", "http://t/p"}}}, {"origin", {{"url", "http://o/p"}}}});
    // A held reply leaves its upload pending, which gives the test time to read the caption before
    // letting it go.
    upload.held = true;
    service->on(apiPath("upload/photo"), upload);
    service->on(apiPath("ugc/curriculum/add"), FakeReply::envelope({{"ent", {{"info", course(80, "Storytime")}}}}));
    form->onOk();
    // Uploads run one after another: request i appears only when the reply to the one before has
    // been released. The count must equal i exactly, so sending several at once would not pass.
    for (size_t i = 1; i <= 6; ++i) {
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("upload/photo")).size() == i; }));
        EXPECT_EQ(QBHub::sharedManager()->hud()->caption().value_or(""), "上传图片(" + std::to_string(i) + "/6)");
        service->releaseHeld();
    }
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "创建成功"; }));
    driver->settle();
    EXPECT_NE(navigation->topViewController(), form);
    EXPECT_FALSE(QBHub::sharedManager()->hud()->isShown());
    // The request is built from converted values: 12 yuan as 1200 cents, and the ids 1 and 12 of
    // the chosen rows, not their positions 0 and 1.
    auto sent = service->requestsTo(apiPath("ugc/curriculum/add"));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].json);
    EXPECT_EQ(sent[0].json->value("title", ""), "Storytime");
    EXPECT_EQ(sent[0].json->value("price", 0), 1200);
    EXPECT_EQ(sent[0].json->value("duration", 0), 10800);
    EXPECT_EQ(sent[0].json->value("category2", 0), 1);
    EXPECT_EQ(sent[0].json->value("subcategory2", 0), 12);
    EXPECT_EQ(sent[0].json->value("pictures", json::array()).size(), 6u);
    // The saved course, with the id 80 given by the service, is put at the head of the store's
    // list.
    EXPECT_EQ(MVTeacherCourseManager::sharedManager()->courses().front()->courseId, 80);
}

// A refusal by the service must cost the teacher nothing: its message is shown, the form stays on
// top with its text, and the progress overlay is gone, so that saving can be tried again.
TEST_F(CourseFormTest, AFailedSaveKeepsTheInputAndTheOverlayGoes) {
    auto form = open(nullptr);
    ASSERT_TRUE(driver->type(form->titleCellTextField(), "T"));
    choose(
        form, [&] { form->onSubjectRow(); }, "日常口语");
    choose(
        form, [&] { form->onSubSubjectRow(); }, "生活会话");
    choose(
        form, [&] { form->onDurationRow(); }, "30分钟");
    ASSERT_TRUE(driver->type(form->briefCellTextView(), "B"));
    ASSERT_TRUE(driver->type(form->priceCellTextField(), "5"));
    setPhotos(form, remoteImages(6));
    // Code 3 makes the reply a failure, and its message is the text expected in the toast.
    service->on(apiPath("ugc/curriculum/add"), FakeReply::envelope({}, 3, "标题含有敏感词"));
    form->onOk();
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "标题含有敏感词"; }));
    driver->settle();
    EXPECT_FALSE(QBHub::sharedManager()->hud()->isShown());
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->titleCellTextField()->text(), "T");
    auto sent = service->requestsTo(apiPath("ugc/curriculum/add"));
    ASSERT_EQ(sent.size(), 1u);
    // The chosen 30 minutes replace the default of 180 and go out as 1800 seconds.
    EXPECT_EQ(sent[0].json->value("duration", 0), 1800);
    // These pictures had addresses already, so the save went straight to the add request.
    EXPECT_TRUE(service->requestsTo(apiPath("upload/photo")).empty());
}

// Covers both ways out of an edit. Leaving by back compares the text as typed, while saving
// compares it after trimming, so one added blank is enough for a question but not for a request.
TEST_F(CourseFormTest, AnEditIsPrefilledAndAnUnchangedOneClosesWithoutARequest) {
    auto listed = listedCourse();
    auto form = open(listed);
    EXPECT_EQ(title(*form), "编辑课程");
    EXPECT_EQ(form->titleCellTextField()->text(), "Stories");
    EXPECT_EQ(form->subjectCellTextField()->text(), "日常口语");
    EXPECT_EQ(form->subSubjectCellTextField()->text(), "系统课程");
    EXPECT_EQ(form->durationCellTextField()->text(), "60分钟");
    EXPECT_EQ(form->priceCellTextField()->text(), "20");
    // Positions in the loaded list, not ids: subject 1 comes first, and sub-subject 12 is second
    // within it.
    EXPECT_EQ(form->subjectIndex(), 0);
    EXPECT_EQ(form->subSubjectIndex(), 1);
    screenshot("course_form_edit_phone");

    // Outer blanks: saving sees no change, back does.
    ASSERT_TRUE(driver->type(form->titleCellTextField(), " "));
    form->popSelf();
    driver->settle();
    auto asked = alerts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->titleLabel()->text(), "确定放弃编辑？");
    // The left button stays on the form and the right one leaves it.
    asked[0]->onLeftButton(*asked[0]->leftButton());
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), form);
    // The title is still "Stories" plus a blank here. Saving closes the form as if it had
    // succeeded, and the change endpoint is never called.
    form->onOk();
    driver->settle();
    EXPECT_NE(navigation->topViewController(), form);
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/change")).empty());
}

// A saved edit is written into the existing course object instead of replacing it, so whoever
// holds the pointer sees the new title and the delegate receives that same pointer.
TEST_F(CourseFormTest, AnEditSavesThroughTheStoreAndTellsTheDelegate) {
    auto listed = listedCourse();
    auto form = open(listed);
    auto spy = std::make_shared<DelegateSpy>();
    form->setDelegate(spy);
    // Typing adds to the end of the prefilled text, which gives "Stories II".
    ASSERT_TRUE(driver->type(form->titleCellTextField(), " II"));
    json changed = course(70, "Stories II");
    service->on(apiPath("ugc/curriculum/change"), FakeReply::envelope({{"ent", {{"info", changed}}}}));
    form->onOk();
    // The delegate is told only after the reply, so its call marks the point from which the course
    // can be checked.
    ASSERT_TRUE(loop().runUntil([&] { return !spy->saved.empty(); }));
    EXPECT_EQ(spy->saved[0], listed);
    EXPECT_EQ(listed->title.value_or(""), "Stories II");
    // The reply carried no subject objects: the course keeps its own, so a second edit is prefilled.
    ASSERT_TRUE(listed->subject);
    EXPECT_EQ(listed->subject->title.value_or(""), "日常口语");
    EXPECT_EQ(lastToast(), "修改成功");
    driver->settle();
    EXPECT_NE(navigation->topViewController(), form);
    auto sent = service->requestsTo(apiPath("ugc/curriculum/change"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->value("kid", 0), 70);
    EXPECT_EQ(sent[0].json->value("category2", 0), 1);
    EXPECT_EQ(sent[0].json->value("subcategory2", 0), 12);

    // Opens the saved course once more, to see that its subject is still there to fill the row.
    auto again = open(listed);
    EXPECT_EQ(again->subjectCellTextField()->text(), "日常口语");
}

// The field shows whole yuan, so 1999 cents read as 19, and 19 * 100 = 1900 no longer equals the
// stored price. The form therefore counts as edited before anything is typed: back asks, and
// saving sends 1900.
TEST_F(CourseFormTest, APriceNotInWholeYuanCountsAsChangedAndSavesTruncated) {
    auto listed = listedCourse();
    listed->price = 1999;
    auto form = open(listed);
    EXPECT_EQ(form->priceCellTextField()->text(), "19");
    form->popSelf();
    driver->settle();
    ASSERT_EQ(alerts().size(), 1u);
    alerts()[0]->onLeftButton(*alerts()[0]->leftButton());
    driver->settle();
    service->on(apiPath("ugc/curriculum/change"), FakeReply::envelope({{"ent", {{"info", course(70, "Stories")}}}}));
    form->onOk();
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/curriculum/change")).empty(); }));
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/change"))[0].json->value("price", 0), 1900);
}

// With the subject objects gone, the form has only the ids 1 and 12 to go by and finds their
// titles in the loaded list.
TEST_F(CourseFormTest, ACourseWithoutItsSubjectObjectsStillFillsAndSavesItsIds) {
    auto listed = listedCourse();
    listed->subject.reset();
    listed->subSubject.reset();
    auto form = open(listed);
    EXPECT_EQ(form->subjectCellTextField()->text(), "日常口语");
    EXPECT_EQ(form->subSubjectCellTextField()->text(), "系统课程");

    // A subject the loaded list does not hold: nothing to choose sub-subjects from, and no crash.
    auto stray = listedCourse();
    stray->subject.reset();
    stray->subSubject.reset();
    // No subject in subjects() has this id, so the index becomes -1, and the sub-subject row must
    // treat that as no subject chosen.
    stray->subjectId = 99;
    auto other = open(stray);
    EXPECT_EQ(other->subjectIndex(), -1);
    other->onSubSubjectRow();
    EXPECT_EQ(lastToast(), "请先选择课程大类");
    EXPECT_EQ(navigation->topViewController(), other);
}

// The nine-digit limit is kept twice, once while typing and once when saving.
TEST_F(CourseFormTest, APriceTooLongForItsCentsCountsAsNone) {
    auto form = open(nullptr);
    ASSERT_TRUE(driver->type(form->titleCellTextField(), "T"));
    choose(
        form, [&] { form->onSubjectRow(); }, "日常口语");
    choose(
        form, [&] { form->onSubSubjectRow(); }, "生活会话");
    ASSERT_TRUE(driver->type(form->briefCellTextView(), "B"));
    // Typed, the field stops at nine digits; a text set around the filter is not taken past them either.
    ASSERT_TRUE(driver->type(form->priceCellTextField(), "12345678901"));
    EXPECT_EQ(form->priceCellTextField()->text(), "123456789");
    // setText() does not pass through the typing rule, so these 17 digits do reach the field and
    // the check on saving has to catch them.
    form->priceCellTextField()->setText("92233720368547758");
    // With the photos in place too, price is the only check left that can fail.
    setPhotos(form, remoteImages(6));
    EXPECT_EQ(toastAfterSave(*form), "请输入课程总价");
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/add")).empty());
}

// A new form asks before it closes even if nothing was typed. The swipe gesture would leave
// without that question, so it is switched off while the form is shown and has to be on again once
// the form is gone.
TEST_F(CourseFormTest, BackOnANewFormAlwaysAsksAndSwipeBackIsOffWhileShown) {
    auto form = open(nullptr);
    ASSERT_TRUE(navigation->interactivePopGestureRecognizer());
    EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
    EXPECT_FALSE(driver->swipeBack());
    form->popSelf();
    driver->settle();
    auto asked = alerts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->titleLabel()->text(), "确定放弃发布？");
    asked[0]->onRightButton(*asked[0]->rightButton());
    driver->settle();
    EXPECT_NE(navigation->topViewController(), form);
    EXPECT_TRUE(navigation->interactivePopGestureRecognizer()->isEnabled());
}

TEST_F(CourseFormTest, WithoutSubjectsTheFormShowsTheMessageAndCannotSave) {
    // Replaces the subject reply from SetUp with a failure. The form is pushed by hand here, since
    // open() would wait for subjects that never come.
    service->on(apiPath("ugc/curriculum/catelist"), FakeReply::envelope({}, 5, "服务繁忙"));
    auto form = MVCreateOrEditCourseController::init();
    push(form);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*form) == QBHintTypeShowMessage; }));
    EXPECT_EQ(UIViewControllerLoad::hintMessage(*form).value_or(""), "服务繁忙");
    // A loaded form has its save button in this place; without subjects it is left out, so an
    // incomplete form can't be sent.
    EXPECT_FALSE(UIViewControllerCustomNavigationBar::qb_navigationItem(*form)->rightBarButtonItem());
}

// The bottom inset is the keyboard's height plus 15, so 260 gives 275. When the keyboard goes it
// returns to 0, not to 15, and the top inset of 64 is not touched.
TEST_F(CourseFormTest, TheKeyboardMovesTheBottomInset) {
    auto form = open(nullptr);
    driver->showKeyboard(260);
    EXPECT_EQ(form->tableView()->contentInset().bottom, 275);
    EXPECT_EQ(form->tableView()->contentInset().top, 64);
    EXPECT_EQ(form->tableView()->scrollIndicatorInsets().bottom, 275);
    driver->hideKeyboard();
    EXPECT_EQ(form->tableView()->contentInset().bottom, 0);
}

// Builds each input row outside the form, in both languages, to check the captions, sizes and
// placeholders the rows have of their own before a form puts its texts over them.
TEST_F(CourseFormTest, TheCourseInputRowsOnTheirOwn) {
    struct Case {
        std::string name;
        // A function rather than a finished cell, so that each pass builds its row after the
        // language has been set.
        std::function<std::shared_ptr<MVCourseEditCell>()> make;
        double height;
        std::string caption;
        // The rows keep their inputs in different types, so each case knows how to reach its own.
        // A missing input gives "(none)", which fails the comparison instead of crashing.
        std::function<std::string(const MVCourseEditCell&)> placeholder;
    };
    auto fieldPlaceholder = [](const std::shared_ptr<ui::TextField>& field) {
        return field ? field->placeholder() : std::string("(none)");
    };
    const std::vector<Case> cases = {
        {"title", [] { return MVCourseEditTitleCell::cell(); }, 44, "标题",
         [&](const MVCourseEditCell& c) {
             return fieldPlaceholder(dynamic_cast<const MVCourseEditTitleCell&>(c).titleTextField());
         }},
        {"duration", [] { return MVCourseEditDurationCell::cell(); }, 44, "时长",
         [&](const MVCourseEditCell& c) {
             return fieldPlaceholder(dynamic_cast<const MVCourseEditDurationCell&>(c).titleTextField());
         }},
        {"price", [] { return MVCourseEditPriceCell::cell(); }, 44, "总价",
         [&](const MVCourseEditCell& c) {
             return fieldPlaceholder(dynamic_cast<const MVCourseEditPriceCell&>(c).titleTextField());
         }},
        {"brief", [] { return MVCourseEditBriefCell::cell(); }, 100, "简介",
         [](const MVCourseEditCell& c) {
             auto brief = dynamic_cast<const MVCourseEditBriefCell&>(c).briefTextView();
             return brief ? brief->placeholderLabel()->text() : std::string("(none)");
         }},
    };
    const std::map<std::string, std::string> placeholders = {
        {"title", "请输入课程标题"}, {"duration", "分钟"}, {"price", "元"}, {"brief", "请输入课程简介"}};
    EXPECT_EQ(MVCourseEditTitleCell::cellHeight(), 44);
    EXPECT_EQ(MVCourseEditDurationCell::cellHeight(), 44);
    EXPECT_EQ(MVCourseEditPriceCell::cellHeight(), 44);
    EXPECT_EQ(MVCourseEditBriefCell::cellHeight(), 100);
    for (bool chinese : {true, false}) {
        // Has to come before the rows are made, as the caption's text and width both depend on the
        // language.
        setChinese(chinese);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (chinese ? " zh" : " en"));
            auto cell = c.make();
            // The lines below use all three without a further check, so a missing one has to end
            // the test here.
            ASSERT_TRUE(cell && cell->sTitleLabel() && cell->sTitleLabelWidthCt());
            EXPECT_EQ(cell->frame().height(), c.height);
            EXPECT_EQ(cell->sTitleLabelWidthCt()->constant(), chinese ? 33 : 89);
            EXPECT_EQ(cell->contentViewNormalColor(), ui::Color::whiteColor());
            EXPECT_EQ(cell->contentViewHighlightedColor(), ui::Color::whiteColor());
            EXPECT_EQ(cell->sTitleLabel()->text(), platform::localized(c.caption));
            EXPECT_EQ(c.placeholder(*cell), platform::localized(placeholders.at(c.name)));
            // The input starts after the caption's column.
            cell->layoutIfNeeded();
            // The brief is typed into a text view; each of the other rows has a text field, and
            // the first one found is taken.
            auto input = c.name == "brief"
                             ? std::static_pointer_cast<ui::View>(
                                   std::dynamic_pointer_cast<MVCourseEditBriefCell>(cell)->briefTextView())
                             : std::static_pointer_cast<ui::View>(driver->findViews<ui::TextField>(cell).front());
            // A margin of 15, the caption's width and a gap of 10: the input starts at 58 in
            // Chinese and at 114 in English.
            EXPECT_EQ(input->frame().origin.x, 15 + (chinese ? 33 : 89) + 10);
            // One picture per row is enough, and since its name doesn't contain the language, a
            // second one would share it.
            if (chinese)
                EXPECT_FALSE(shoot(cell, "course_input_row_" + c.name).empty());
        }
    }
    // The brief's text view has no insets of its own; its rows hold their parts weakly.
    setChinese(true);
    auto brief = MVCourseEditBriefCell::cell();
    EXPECT_EQ(brief->briefTextView()->textContainerInset(), (ui::EdgeInsets{0, 0, 0, 0}));
    EXPECT_EQ(brief->briefTextView()->contentInset(), (ui::EdgeInsets{0, 0, 0, 0}));
    // Watches the label without keeping it alive. If the row held it strongly, it would survive
    // its removal from the view, and the last check would still find it.
    std::weak_ptr<ui::Label> caption = brief->sTitleLabel();
    brief->sTitleLabel()->removeFromSuperview();
    EXPECT_TRUE(caption.expired());
    EXPECT_FALSE(brief->sTitleLabel());
}

// Compares pointers, not texts: the form's accessors must return the very inputs inside its rows,
// or typing and saving would work on different fields.
TEST_F(CourseFormTest, TheFormsInputRowsAreTheCourseInputCellsWithTheFormsTexts) {
    auto form = open(nullptr);
    ASSERT_TRUE(form->courseEditTitleCell() && form->courseEditDurationCell() && form->courseEditPriceCell() &&
                form->courseEditBriefCell());
    EXPECT_EQ(form->sections()[0][0], form->courseEditTitleCell());
    EXPECT_EQ(form->sections()[0][3], form->courseEditDurationCell());
    EXPECT_EQ(form->sections()[0][4], form->courseEditPriceCell());
    EXPECT_EQ(form->sections()[2][0], form->courseEditBriefCell());
    EXPECT_EQ(form->titleCellTextField(), form->courseEditTitleCell()->titleTextField());
    EXPECT_EQ(form->durationCellTextField(), form->courseEditDurationCell()->titleTextField());
    EXPECT_EQ(form->priceCellTextField(), form->courseEditPriceCell()->titleTextField());
    EXPECT_EQ(form->briefCellTextView(), form->courseEditBriefCell()->briefTextView());
    // The form's captions and placeholders over the rows' own, one caption width for all.
    EXPECT_EQ(form->courseEditBriefCell()->sTitleLabel()->text(), "简介");
    EXPECT_EQ(form->titleCellTextField()->placeholder(), "中文最多20字(英文40个字母)");
    EXPECT_EQ(form->priceCellTextField()->placeholder(), "元");
    EXPECT_EQ(form->briefCellTextView()->placeholderLabel()->text(), "课程介绍、大纲、课程安排（150字以上）");
    // On its own each row sets its caption's width by language; in the form the four input rows
    // all take the form's one width.
    ASSERT_EQ(form->titleWidthCts().size(), 4u);
    for (const auto& width : form->titleWidthCts())
        EXPECT_EQ(width->constant(), form->titleWidth());
    EXPECT_GT(form->titleWidth(), 0);
    // The rows keep the form's heights, and the inputs line up.
    EXPECT_EQ(form->courseEditTitleCell()->cellHeight(), 44);
    EXPECT_EQ(form->courseEditBriefCell()->cellHeight(), 100);
    // Frames exist only after layout. Each input lies in a different row, so their left edges can
    // be compared only once converted to window coordinates, which is what the null target asks
    // for.
    window->layoutIfNeeded();
    const double left =
        form->titleCellTextField()->convertRectTo(form->titleCellTextField()->bounds(), nullptr).origin.x;
    for (const auto& input :
         std::vector<std::shared_ptr<ui::View>>{form->subjectCellTextField(), form->durationCellTextField(),
                                                form->priceCellTextField(), form->briefCellTextView()})
        EXPECT_EQ(input->convertRectTo(input->bounds(), nullptr).origin.x, left);
    // Typing reaches the form through the rows' inputs.
    ASSERT_TRUE(driver->type(form->priceCellTextField(), "3x5"));
    EXPECT_EQ(form->priceCellTextField()->text(), "35");
}

TEST_F(CourseFormTest, OnAPad) {
    // Set before the form is opened, so that its rows are built for the pad: the title row is 60
    // high instead of 44, and the brief 140 instead of 100.
    useScreen(768, true);
    auto form = open(nullptr);
    EXPECT_EQ(form->sections()[0][0]->cellHeight(), 60);
    EXPECT_EQ(form->sections()[1][0]->cellHeight(), 25);
    EXPECT_EQ(form->sections()[2][0]->cellHeight(), 140);
    ASSERT_TRUE(driver->type(form->titleCellTextField(), "Storytime"));
    setPhotos(form, localImages(6));
    // Typing the title brought the keyboard up, and the picture should show the form without it.
    driver->hideKeyboard();
    screenshot("course_form_new_pad");
}

} // namespace
