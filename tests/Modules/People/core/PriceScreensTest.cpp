// The price editor, the teacher's student list and the price choice screen, driven on a phone window.

#include "Modules/People/PeopleScreenTest.h"

#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVChangePriceSelectedViewController.h"
#include "PeopleUI/MVChangePriceViewController.h"
#include "PeopleUI/MVMyStuednetController.h"
#include "PeopleUI/MVStudentPriceCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Opens the price screens on the shared teacher profile, with the three price requests answered by
// a plain envelope unless a test registers another reply.
class PriceScreensTest : public PeopleScreenTest {
protected:
    void SetUp() override {
        PeopleScreenTest::SetUp();
        // The base is set up before the skip, so TearDown, which runs for skipped tests too, finds
        // what it releases.
        if (kTestEdition != TestEdition::Teacher)
            GTEST_SKIP() << "prices are the teacher's";
        profile = MVTeacherProfileManager::sharedManager();
        ASSERT_TRUE(profile);
        for (const char* path : {"price/updateuserprice", "price/update/trail/price", "price/updateuserspecprice"})
            service->on(apiPath(path), FakeReply::envelope());
    }

    // Hands the editor back, so a test can create and open it in one expression.
    std::shared_ptr<MVChangePriceViewController> openEditor(std::shared_ptr<MVChangePriceViewController> editor) {
        push(editor);
        return editor;
    }
    // Confirms with the text in the field; answers the body sent, if a request went out and was answered.
    std::optional<json> confirm(const std::shared_ptr<MVChangePriceViewController>& editor, const std::string& text,
                                const std::string& path) {
        editor->priceTextField()->setText(text);
        // Earlier requests to the same path stay recorded, so a new one is recognised by the count
        // growing.
        const size_t before = bodiesTo(path).size();
        editor->onOk();
        // Read before the clock moves: toasts go after two seconds.
        toastAfterOk = lastToast();
        // A request sent at once is answered before the clock moves, or its toast could come and go unseen.
        if (!hubShown()) {
            driver->settle();
            // Only the standard price asks for confirmation, and the right button agrees. With no
            // alert up, the text was refused and there is nothing to tap.
            if (editor->type() == MVChangePriceViewController::Standard && !alerts().empty()) {
                EXPECT_TRUE(driver->tap(alerts().back()->rightButton())) << driver->lastError();
                driver->runUntilIdle();
                toastAfterOk = lastToast();
            }
        }
        // Checked again, because agreeing to the alert may have started a request that was not
        // running before. The toast is read once more after the reply, replacing the earlier one.
        if (hubShown()) {
            waitForHub();
            toastAfterOk = lastToast();
        }
        driver->settle();
        auto bodies = bodiesTo(path);
        // No additional body means nothing was sent, which is how callers see a refusal by the
        // editor itself. A request the service turned down still returns its body.
        if (bodies.size() == before)
            return std::nullopt;
        return bodies.back();
    }

    static std::shared_ptr<MVStudentPriceModel> student(int64_t id, const std::string& name, double price) {
        auto s = MVStudentPriceModel::create();
        s->mid = id;
        s->name = name;
        s->price = price;
        return s;
    }
    // Builds one page as the list request answers it: the price stands beside user_info, not
    // inside it, and offset is the number of items on the page.
    static json studentPage(const std::vector<std::shared_ptr<MVStudentPriceModel>>& students, bool more) {
        json items = json::array();
        for (const auto& s : students)
            items.push_back(json{{"user_info", {{"id", s->mid}, {"name", s->name.value_or("")}}}, {"price", s->price}});
        return {{"ent", {{"offset", items.size()}, {"more", more}, {"items", items}}}};
    }

    static std::vector<std::shared_ptr<MVStudentPriceCell>> rows(MVMyStuednetController& list) {
        std::vector<std::shared_ptr<MVStudentPriceCell>> cells;
        // Rows that yield no cell of this class are left out, so an index in the result equals the
        // row number only when all rows yielded one.
        for (long row = 0; row < list.tableView()->numberOfRowsInSection(0); ++row)
            if (auto cell =
                    std::dynamic_pointer_cast<MVStudentPriceCell>(list.tableView()->cellForRowAtIndexPath({0, row})))
                cells.push_back(cell);
        return cells;
    }

    // A shared manager rather than an object of the test, so tests set the prices they depend on
    // before opening a screen.
    std::shared_ptr<MVTeacherProfileManager> profile;
    // The newest toast at the last point confirm() looked; empty if there was none.
    std::string toastAfterOk;
};

} // namespace

TEST(PriceTextTest, TypedTextIsReadAsCentsWithoutFloatingPoint) {
    struct Case {
        const char* text;
        int64_t cents;
    };
    // Digits past the second decimal are cut, not rounded: "1.559" gives 155. A single decimal
    // counts as tens of cents, so "1.5" is 150. Reading stops at the first character that doesn't
    // fit, so "12abc" is 12 yuan, or 1200.
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 0},
        {"1.5", 150},
        {"1,5", 150},
        {"0.1", 10},
        {"5", 500},
        {"4.9", 490},
        {"1.55", 155},
        {"1.559", 155},
        {".5", 50},
        {"12abc", 1200},
        // Far beyond any bound, without overflowing.
        {"99999999999999999999999999", int64_t{1} << 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVChangePriceViewController::centsWithText(c.text), c.cents) << c.text;
    // Bounds from the profile's yuan: halves away from zero, and 0.1 + 0.2 is 30 cents however it is stored.
    EXPECT_EQ(MVChangePriceViewController::centsWithYuan(0.1 + 0.2), 30);
    // The nearest double to 1.005 lies slightly below it, so this is just under 100.5 cents and
    // rounds to 100. The next value, 0.125, is stored exactly, so its 12.5 cents is a true half
    // and becomes 13.
    EXPECT_EQ(MVChangePriceViewController::centsWithYuan(1.005 * 1000 / 1000), 100);
    EXPECT_EQ(MVChangePriceViewController::centsWithYuan(0.125), 13);
}

TEST_F(PriceScreensTest, BoundsRefuseWithTheirMessageAndSendNothing) {
    struct Case {
        int type;
        double price;
        double firstPrice;
        const char* text;
        const char* message; // empty: accepted
    };
    // Bounds are inclusive. With a trial price of 1.5, a standard price of 1.5 passes and 1.4
    // doesn't; with no trial price, 0 and empty text are refused but 0.1 passes. The upper end is
    // 5 for the standard price, and the smaller of 5 and the standard price for the trial.
    const std::vector<Case> cases = {
        {1, 3, 0, "0", "标准价不能低于试听价格哦"},
        {1, 3, 0, "", "标准价不能低于试听价格哦"},
        {1, 3, 0, "0.1", ""},
        {1, 3, 1.5, "1.4", "标准价不能低于试听价格哦"},
        {1, 3, 1.5, "1.5", ""},
        {1, 3, 0, "5", ""},
        {1, 3, 0, "5.1", "标准价不能高于5元哦"},
        {2, 3, 0, "3", ""},
        {2, 3, 0, "3.1", "试听价不能高于标准价哦"},
        {2, 3, 0, "0", "试听价不能低于0.1元哦"},
        // A standard price above 5 set elsewhere still caps the trial price at 5.
        {2, 8, 0, "5.1", "试听价不能高于标准价哦"},
        {2, 8, 0, "5", ""},
    };
    // Indexed by the editor type, which starts at 1 here, so the first slot is only a filler.
    const char* paths[] = {"", "price/updateuserprice", "price/update/trail/price"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.text);
        // Both prices are set before the editor opens, so it sees this case's bounds whenever it
        // reads them.
        profile->price = c.price;
        profile->firstPrice = c.firstPrice;
        auto editor = openEditor(MVChangePriceViewController::initWithType(c.type));
        auto body = confirm(editor, c.text, paths[c.type]);
        if (std::string(c.message).empty()) {
            ASSERT_TRUE(body);
            const char* key = c.type == 1 ? "price" : "fprice";
            // Compared in cents, because the body carries yuan as a floating-point number. The
            // fallback of -1 stands for a missing key and can't match, as no accepted price is
            // negative.
            EXPECT_EQ(MVChangePriceViewController::centsWithYuan(body->value(key, -1.0)),
                      MVChangePriceViewController::centsWithText(c.text));
            EXPECT_EQ(toastAfterOk, "修改成功");
            EXPECT_EQ(navigation->topViewController(), home);
        } else {
            EXPECT_FALSE(body);
            EXPECT_EQ(toastAfterOk, c.message);
            EXPECT_EQ(navigation->topViewController(), editor);
            // A refused editor stays on the stack. It is popped here, or the next accepted case
            // would return to it instead of to the home screen.
            navigation->popToRootViewControllerAnimated(false);
        }
        driver->runUntilIdle();
    }
}

TEST_F(PriceScreensTest, AChangeRefusedWithoutAMessageStillTellsTheUserAndKeepsTheScreen) {
    profile->price = 3;
    // Replaces the plain reply from SetUp with one that has neither data nor a message, so the
    // editor has to supply its own text.
    service->on(apiPath("price/update/trail/price"), FakeReply::envelope(nullptr, 0));
    auto editor = openEditor(MVChangePriceViewController::initWithType(2));
    // A body is expected although the change fails: the request did go out, and the refusal came
    // with the answer.
    ASSERT_TRUE(confirm(editor, "1", "price/update/trail/price"));
    EXPECT_EQ(toastAfterOk, "操作失败，请稍后再试");
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(editor->priceTextField()->text(), "1");
}

TEST_F(PriceScreensTest, StandardPriceAsksFirstAndCancelSendsNothing) {
    profile->price = 3;
    auto editor = openEditor(MVChangePriceViewController::initWithType(1));
    editor->priceTextField()->setText("4");
    editor->onOk();
    driver->settle();
    auto shown = alerts();
    // Exactly one alert, so the tap below can't land on a different one.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "确认修改？");
    ASSERT_TRUE(driver->tap(shown[0]->leftButton())) << driver->lastError();
    driver->settle();
    // A marker request is sent and answered first, so a price request started by mistake would
    // already be recorded when the bodies are checked.
    settleRequests();
    EXPECT_TRUE(bodiesTo("price/updateuserprice").empty());
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_DOUBLE_EQ(profile->price, 3);

    // The trial price goes without a question.
    auto trial = openEditor(MVChangePriceViewController::initWithType(2));
    trial->priceTextField()->setText("2");
    trial->onOk();
    // Checked directly after onOk(), before the loop runs; the request is then already under way
    // and waitForHub() sees it through.
    EXPECT_TRUE(alerts().empty());
    waitForHub();
    // The profile takes the new price once the reply is handled, without being fetched again.
    EXPECT_DOUBLE_EQ(profile->firstPrice, 2);
}

TEST_F(PriceScreensTest, TypingTakesOneDecimalAndACommaAndRefusesPastes) {
    auto editor = openEditor(MVChangePriceViewController::initWithType(2));
    auto field = editor->priceTextField();
    // After a leading zero only a point can follow, so the 1 is refused and "0" stays.
    driver->type(field, "01");
    EXPECT_EQ(field->text(), "0");
    field->setText("");
    // The keys are judged one by one: the first comma is refused, then "1", "1," and "1,5" are
    // taken, and the last 5 is refused as a second decimal.
    driver->type(field, ",1,55");
    EXPECT_EQ(field->text(), "1,5");
    // More than one character at a time (a paste) is refused.
    EXPECT_FALSE(editor->textFieldShouldChangeCharactersInRange(*field, {field->text().size(), 0}, "23"));
    EXPECT_EQ(MVChangePriceViewController::centsWithText(field->text()), 150);
}

TEST_F(PriceScreensTest, AnEditAnywhereInTheTextIsJudgedByTheTextItWouldMake) {
    auto editor = openEditor(MVChangePriceViewController::initWithType(1));
    auto field = editor->priceTextField();
    // The editor has to focus its field by itself; the typing and backspaces below work at that
    // field's caret.
    ASSERT_TRUE(field->isFirstResponder());
    struct Case {
        const char* text;
        size_t caret;
        const char* typed; // nullptr: one backspace
        const char* after;
    };
    // What counts is the text that would result, not the key. A 5 at caret 2 of "1.5" would make
    // "1.55", so it is refused, while a 2 at caret 0 makes "21.5" and is taken. Deletions follow
    // the same rule: removing the 1 of "10.5" leaves a valid "0.5".
    const std::vector<Case> cases = {
        {"1.5", 2, "5", "1.5"},      // a second decimal before the first
        {"5", 0, "0", "5"},          // a leading zero
        {"5", 0, ".", "5"},          // a point first
        {"5", 0, ",", "5"},          // a comma is a point
        {"1.5", 0, "0", "1.5"},      // a zero before a number
        {"0.5", 2, nullptr, "0.5"},  // deleting the point would leave "05"
        {"2.5", 1, nullptr, "2.5"},  // deleting the 2 would leave a point first
        {"15", 1, ".", "1.5"},       // a point inside
        {"15", 1, ",", "1,5"},       // a comma inside
        {"1.5", 0, "2", "21.5"},     // a digit before the rest
        {"10.5", 1, nullptr, "0.5"}, // a zero left before the point
        {"1.5", 3, nullptr, "1."},   // the decimal deleted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.caret) + " " + (c.typed ? c.typed : "⌫"));
        field->setText(c.text);
        // The caret is placed after the text is set, since its position refers to the new text.
        field->setSelectedRange({c.caret, 0});
        if (c.typed)
            driver->type(field, c.typed);
        else
            driver->deleteBackward(field);
        EXPECT_EQ(field->text(), c.after);
        // Whether the edit was taken or refused, what remains must pass as price text, including
        // an unfinished "1.".
        EXPECT_TRUE(MVChangePriceViewController::isPriceText(field->text(), 1));
    }
}

TEST_F(PriceScreensTest, TitlesHintsAndTheTrialPlaceholderFollowTheProfile) {
    profile->price = 3;
    auto trial = openEditor(MVChangePriceViewController::initWithType(2));
    EXPECT_EQ(title(*trial), "设置试听价格");
    // The range runs from the lowest trial price to the profile's standard price, so 3 shows as
    // "3.0".
    EXPECT_EQ(trial->priceTextField()->placeholder(), "0.1~3.0");
    EXPECT_EQ(trial->bnOk()->titleForState(ui::ControlStateNormal).value_or(""), "完成");
    EXPECT_FALSE(screenshot("price_editor_trial").empty());

    auto exclusive = openEditor(MVChangePriceViewController::initWithStudent(student(9, "Mia", 1.2)));
    EXPECT_EQ(title(*exclusive), "设置专属价格(Mia)");
    EXPECT_EQ(exclusive->hintLabel()->text(), "设定价格后，该学生和你的通话将按新价格计费。");
    // An exclusive price gets no range hint, though the same profile price is set.
    EXPECT_EQ(exclusive->priceTextField()->placeholder(), "");
}

TEST_F(PriceScreensTest, StudentListShowsPricesAndTakesTheNewExclusivePriceOnReturn) {
    profile->price = 3;
    // The title takes its number from the profile, not from the rows: it says 12 while the page
    // below brings two students.
    profile->stuedntNum = 12;
    service->on(apiPath("order/gettslasttalk"),
                FakeReply::envelope(studentPage({student(7, "Tom", 1.5), student(8, "Ann", 2)}, false)));
    auto list = std::make_shared<MVMyStuednetController>();
    push(list);
    waitForHint(*list);
    EXPECT_EQ(title(*list), "我的学生(12)");
    // The page said there is no more to load, so the loading footer must be hidden.
    EXPECT_FALSE(footerShown(list->tableView()));
    auto cells = rows(*list);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->priceLabel()->text(), "￥1.5/分钟");
    EXPECT_EQ(cells[1]->priceLabel()->text(), "￥2.0/分钟");
    EXPECT_FALSE(screenshot("my_students").empty());

    // The button inside the row opens the editor, whereas a tap on the row itself, further down,
    // opens the student's page.
    ASSERT_TRUE(driver->tap(cells[0]->modifyButton())) << driver->lastError();
    driver->settle();
    auto editor = std::dynamic_pointer_cast<MVChangePriceViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->type(), MVChangePriceViewController::Exclusive);
    const auto body = confirm(editor, "2.5", "price/updateuserspecprice");
    ASSERT_TRUE(body);
    // The id ties the price to the tapped row: the first row is student 7.
    EXPECT_EQ(body->value("student_id", 0), 7);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), list);
    // Counted after the return to the list, so the comparison below shows that laying out the rows
    // asks for no further page.
    const size_t pages = service->requestsTo(apiPath("order/gettslasttalk")).size();
    window->layoutIfNeeded();
    // Fetched again, because the table may show the row with another cell than before.
    cells = rows(*list);
    ASSERT_FALSE(cells.empty());
    // The service would still answer 1.5 for this student, so 2.5 can only come from the editor's
    // result.
    EXPECT_EQ(cells[0]->priceLabel()->text(), "￥2.5/分钟");
    EXPECT_EQ(service->requestsTo(apiPath("order/gettslasttalk")).size(), pages);

    // A row opens the student's page.
    ASSERT_TRUE(driver->tap(cells[1])) << driver->lastError();
    ASSERT_EQ(opened.size(), 1u);
    // The second row's student, read from the record the page maker keeps.
    EXPECT_EQ(opened[0]->mid, 8);
}

TEST_F(PriceScreensTest, StudentListWithoutStudentsOrWithAFailedPage) {
    service->on(apiPath("order/gettslasttalk"), FakeReply::envelope(studentPage({}, false)));
    auto empty = std::make_shared<MVMyStuednetController>();
    push(empty);
    waitForHint(*empty);
    EXPECT_EQ(hintText(*empty), "无学生");
    EXPECT_FALSE(footerShown(empty->tableView()));
    EXPECT_FALSE(screenshot("my_students_empty").empty());

    // Registered on the same path for a second, new list, so nothing of the empty one carries
    // over.
    service->on(apiPath("order/gettslasttalk"), FakeReply::envelope({}, -3, "服务器忙"));
    auto failed = std::make_shared<MVMyStuednetController>();
    push(failed);
    waitForHint(*failed);
    // A failed first page takes the loading hint away without showing the "no students" one, and
    // the service's message appears as a toast.
    EXPECT_EQ(UIViewControllerLoad::hintType(*failed), QBHintTypeNone);
    EXPECT_EQ(lastToast(), "服务器忙");
    EXPECT_EQ(failed->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(PriceScreensTest, ChoiceScreenShowsTheProfilesPricesEachTimeItShows) {
    profile->price = 3;
    profile->firstPrice = 0.5;
    auto choice = std::make_shared<MVChangePriceSelectedViewController>();
    push(choice);
    EXPECT_EQ(title(*choice), "设置价格");
    // Prices show one decimal even when whole, so 3 reads "3.0".
    EXPECT_EQ(choice->standardCell()->detailLabel()->text(), "￥3.0/分钟");
    EXPECT_EQ(choice->firstCell()->detailLabel()->text(), "￥0.5/分钟");
    EXPECT_FALSE(screenshot("price_choice").empty());

    ASSERT_TRUE(driver->tap(choice->firstCell())) << driver->lastError();
    driver->settle();
    auto editor = std::dynamic_pointer_cast<MVChangePriceViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // Tapping the trial row must open the trial editor; the choice decides which request is sent
    // later.
    EXPECT_EQ(editor->type(), MVChangePriceViewController::Trial);
    ASSERT_TRUE(confirm(editor, "1", "price/update/trail/price"));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), choice);
    // Nothing reloads the screen explicitly. It has to read the profile again when it reappears,
    // or it would still show 0.5.
    EXPECT_EQ(choice->firstCell()->detailLabel()->text(), "￥1.0/分钟");
}
