// The teacher's create flow through the form and its pickers, and the edit form, against the loopback fake.

#include "Modules/LiveCatalogue/LiveCatalogueTest.h"

#include "LiveUI/MVDatePickerView.h"
#include "LiveUI/MVSelecteDurationViewController.h"
#include "LiveUI/MVTeacherCreateLiveSetPriceViewController.h"
#include "LiveUI/MVTeacherCreateLiveViewController.h"
#include "LiveUI/MVTeacherEditLiveViewController.h"
#include "LiveUI/MVTeacherMyLiveListViewController.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVRightDetailTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "platform/Calendar.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr char kOwnLives[] = "ugc/livecast/get/list";
// The create test uses this path and the upload path twice, to register the reply and to look up
// the requests that arrived.
constexpr char kCreate[] = "ugc/livecast/create";
constexpr char kUpload[] = "upload/photo";

// Builds briefs by character count, since the checks under test turn on 79 against 80 characters.
std::string repeatText(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Drives the real screens on the fixture's navigation stack, partly by the driver's taps and
// typing and partly by calling a screen's handlers directly. Pushes, pops and alerts need a settle
// before the next step looks at the top screen.
class LiveFormsTest : public LiveCatalogueTest {
protected:
    // The button with the title (the alert's title may say the same), then the screen settles, or only until
    // `seen` holds: a toast the tap brings would be gone by the end of settling.
    bool tapText(const std::string& text, const std::function<bool()>& seen = {}) {
        std::shared_ptr<ui::View> button;
        // Labels with the same text are passed over, and the first button found is the one tapped.
        for (const auto& view : driver->findViewsWithText(text))
            if (std::dynamic_pointer_cast<ui::Button>(view) && !button)
                button = view;
        // Without a matching button nothing is tapped and the result is false, which the callers
        // assert on.
        const bool tapped = button && driver->tap(button);
        driver->settleUntil(seen);
        window->layoutIfNeeded();
        return tapped;
    }
    void replyUpload() {
        // The two sizes carry different uris so that the create request can show which one it
        // used: it must send the origin's "cover/o1", not "t1".
        service->on(apiPath(kUpload), FakeReply::envelope({{"tiny", {{"url", coverUrl()}, {"uri", "t1"}}},
                                                           {"origin", {{"url", coverUrl()}, {"uri", "cover/o1"}}}}));
    }
    // Types the amount on a new price screen pushed from the form and taps its done button.
    void choosePrice(const std::shared_ptr<MVTeacherCreateLiveViewController>& form, const std::string& typed) {
        form->onPrice();
        settle();
        auto price =
            std::dynamic_pointer_cast<MVTeacherCreateLiveSetPriceViewController>(navigation->topViewController());
        // A fatal assertion leaves only this helper, not the test that called it, which goes on to
        // its own checks of the price.
        ASSERT_TRUE(price);
        EXPECT_EQ(price->priceTextField()->text(), "");
        // Typing goes through the field's character rule, unlike setText, and the done button
        // hands the amount to the form.
        driver->type(price->priceTextField(), typed);
        driver->tap(price->bnOk());
        settle();
    }
};

} // namespace

TEST_F(LiveFormsTest, PriceFieldTakesOneCharacterAtATimeAndHandsOverCents) {
    auto price = std::make_shared<MVTeacherCreateLiveSetPriceViewController>();
    push(price);
    EXPECT_EQ(title(*price), "收费金额");
    EXPECT_TRUE(price->priceTextField()->isFirstResponder());
    struct Case {
        std::string typed;
        std::string shown;
    };
    // A refused character is dropped and typing goes on. In "2.345" the 5 is a third decimal, so
    // 2.34 stays; in "07" the 7 can't follow a leading zero; in ".5" the point can't come first,
    // which leaves "5".
    const std::vector<Case> cases = {
        {"1,5", "1,5"}, {"2.345", "2.34"}, {"07", "0"}, {"0.29", "0.29"}, {".5", "5"}, {"12a", "12"},
    };
    for (const auto& c : cases) {
        // Empties the field first, because typing adds to what is already there.
        price->priceTextField()->setText("");
        driver->type(price->priceTextField(), c.typed);
        EXPECT_EQ(price->priceTextField()->text(), c.shown) << c.typed;
    }
    // Pasting more than one character at once is refused.
    price->priceTextField()->setText("");
    // The range is empty and at the start, so this is a plain insertion; two digits that would
    // each be accepted alone are refused together.
    EXPECT_FALSE(price->textFieldShouldChangeCharactersInRange(*price->priceTextField(), {0, 0}, "12"));

    // Empty, or more cents than 64 bits hold: refused with the same message.
    price->priceTextField()->setText("");
    price->onOk();
    EXPECT_EQ(lastToast(), "请输入金额");
    // Set directly, so the text reaches the done step without passing the rule for typed
    // characters.
    price->priceTextField()->setText("99999999999999999999");
    price->onOk();
    EXPECT_EQ(lastToast(), "请输入金额");
    EXPECT_FALSE(screenshot("live_form_price").empty());
}

TEST_F(LiveFormsTest, TeacherCreatesALiveThroughTheFormAndItHeadsTheOwnList) {
    // User 3100 is also the owner named in the create reply further down.
    account->switchTo(3100);
    // The own list stays empty on the service for the whole test, so the live that shows up at the
    // end can't come from a reload.
    service->on(apiPath(kOwnLives), FakeReply::envelope(page({})));
    auto mine = std::make_shared<MVTeacherMyLiveListViewController>();
    push(mine);
    // The no-data hint marks the point where the empty first page has been read.
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*mine) == QBHintTypeNoData; }));
    settle();
    EXPECT_EQ(title(*mine), "我的直播");
    EXPECT_FALSE(screenshot("live_list_mine_empty").empty());

    // The form is opened from the list rather than pushed alone, because the test ends by checking
    // that the new live reaches this list.
    mine->onAdd();
    settle();
    auto form = std::dynamic_pointer_cast<MVTeacherCreateLiveViewController>(navigation->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(title(*form), "新建直播");
    // The duration is preset to 60, so its check has nothing to complain about in this flow.
    EXPECT_EQ(form->durationCellTextField()->text(), "60分钟");
    EXPECT_EQ(form->sections().size(), 5u);
    EXPECT_EQ(form->editTitleCell()->cellHeight(), 44);
    EXPECT_EQ(form->editBriefCell()->cellHeight(), 100);
    EXPECT_EQ(form->editCoverCell()->cellHeight(), 108);
    // The title is typed in its row, which doesn't light up; the price row opens a screen of its
    // own and does.
    EXPECT_FALSE(form->editTitleCell()->enableHighlighted());
    EXPECT_TRUE(form->editPriceCell()->enableHighlighted());
    EXPECT_FALSE(screenshot("live_form_create_empty").empty());

    // With nothing filled in, the first check speaks.
    form->onOk();
    // The start, price, brief and cover are missing too, but a single message shows.
    EXPECT_EQ(lastToast(), "请添加标题");

    // The start: the pop-up in date-and-time mode titled with the zone, twice opening on the last pick.
    form->onStartTime();
    settle();
    auto picker = driver->findView<MVDatePickerView>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), "选择时间(" + MVUtils::localTimeZoneName() + "时区)");
    EXPECT_EQ(picker->datePicker()->datePickerMode(), ui::DatePickerMode::DateAndTime);
    EXPECT_FALSE(screenshot("live_form_date_picker").empty());
    // The 30 seconds don't appear in the row's text, but they must survive into the stored date
    // and the request.
    const double start = platform::Calendar::dateFromComponents(2031, 3, 4, 9, 5, 30);
    picker->datePicker()->setDate(start, false);
    picker->onOk();
    settle();
    // Month and day are shown without a leading zero, the hour and minute with one.
    EXPECT_EQ(form->startTimeCellTextField()->text(), "2031-3-4 09:05");
    form->onStartTime();
    settle();
    picker = driver->findView<MVDatePickerView>();
    ASSERT_TRUE(picker);
    // The reopened picker holds the exact date, seconds included, not one read back from the row's
    // text.
    EXPECT_EQ(picker->datePicker()->date(), start);
    picker->onCancel();
    settle();
    // Cancelling leaves the earlier pick in place.
    EXPECT_EQ(form->startTimeDate(), start);

    // The duration: the mark on 60 first, then on what was chosen.
    form->onDuration();
    settle();
    auto durations = std::dynamic_pointer_cast<MVSelecteDurationViewController>(navigation->topViewController());
    ASSERT_TRUE(durations);
    EXPECT_EQ(durations->array(), (std::vector<int64_t>{30, 60, 90, 120, 150, 180}));
    // A row with no cell on screen counts as unmarked.
    auto marked = [&](long row) {
        auto cell = std::dynamic_pointer_cast<MVRightDetailTableViewCell>(
            durations->tableView()->cellForRowAtIndexPath({0, row}));
        return cell && !cell->selectImageView()->isHidden();
    };
    // Row 1 is 60 minutes and row 3 is 120, by the array checked above.
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(3));
    EXPECT_FALSE(screenshot("live_form_duration").empty());
    // Choosing a row is enough: it hands over the minutes and goes back to the form, with no done
    // button.
    durations->didSelectRowAtIndexPath(*durations->tableView(), {0, 3});
    settle();
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->durationMin(), 120);
    EXPECT_EQ(form->durationCellTextField()->text(), "120分钟");

    // The price row must be visited even for a free live; 19.99 is 1999 cents.
    driver->type(form->titleCellTextField(), "  Phonics  ");
    // The title passes despite the blanks around it, and the price is reported before the brief
    // and cover that are still missing.
    form->onOk();
    EXPECT_EQ(lastToast(), "请填写直播金额");
    choosePrice(form, "19.99");
    EXPECT_EQ(navigation->topViewController(), form);
    // The form keeps the price as whole cents and formats it only for the row.
    EXPECT_EQ(form->price(), 1999);
    EXPECT_EQ(form->priceCellTextField()->text(), "￥19.99");

    driver->type(form->briefCellTextView(), repeatText("学", 79));
    form->onOk();
    EXPECT_EQ(lastToast(), "简介不能少于80字或160字母");
    // Typing appends, so this one character brings the brief from 79 to 80 and the next check in
    // line speaks.
    driver->type(form->briefCellTextView(), "习");
    form->onOk();
    EXPECT_EQ(lastToast(), "请添加封面");
    form->setCoverImage(ui::Image::withColor(ui::Color{0.2, 0.5, 0.9, 1}, {75, 32}));
    settle();
    EXPECT_FALSE(screenshot("live_form_create_filled").empty());

    // Confirmed, the live is created with seconds, minutes × 60 and cents; a failure keeps everything.
    replyUpload();
    // The upload succeeds and only the creation is refused, with the service's own message
    // expected in the toast.
    service->on(apiPath(kCreate), FakeReply::envelope({}, 7, "开播时间不能早于现在"));
    form->onOk();
    settle();
    EXPECT_FALSE(screenshot("live_form_create_confirm").empty());
    // Also passed to the tap below, so settling stops while the toast is still up.
    auto refused = [] { return lastToast() == "开播时间不能早于现在"; };
    ASSERT_TRUE(tapText("确认创建", refused));
    // The create request carries the uri from the upload's reply, so it can't go out before that
    // reply is in. The message on failure tells which of the two steps got stuck.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath(kCreate)).empty(); }))
        << lastToast() << " uploads " << service->requestsTo(apiPath(kUpload)).size();
    ASSERT_TRUE(loop().runUntil(refused)) << lastToast();
    EXPECT_EQ(navigation->topViewController(), form);
    // This reply takes the place of the refusal for the second try.
    service->on(
        apiPath(kCreate),
        FakeReply::envelope(
            {{"ent",
              {{"info",
                liveJson(8100, 3100, 2,
                         {{"title", "Phonics"}, {"avatar", coverUrl()}, {"duration", 7200}, {"price", 1999}})}}},
             {"ext", {{"users", {{{"id", 3100}, {"name", "Lily"}}}}}}}));
    // Nothing is filled in again: the second try relies on what the form kept, and it asks for
    // confirmation once more.
    form->onOk();
    settle();
    ASSERT_TRUE(tapText("确认创建"));
    // The list grows from the create reply alone, as the own-lives path still answers with an
    // empty page.
    ASSERT_TRUE(loop().runUntil([&] { return mine->liveListModel()->list().size() == 1; }));
    settle();
    const auto sent = service->requestsTo(apiPath(kCreate));
    ASSERT_EQ(sent.size(), 2u);
    // The refused and the accepted request must be the same in each field, which proves that the
    // failure changed nothing in the form.
    for (const auto& request : sent) {
        // The blanks typed around the title are gone from what is sent.
        EXPECT_EQ(request.json->value("title", ""), "Phonics");
        EXPECT_EQ(request.json->value("beginst", 0), static_cast<int64_t>(start));
        // 120 minutes × 60.
        EXPECT_EQ(request.json->value("duration", 0), 7200);
        EXPECT_EQ(request.json->value("price", 0), 1999);
        EXPECT_EQ(request.json->value("desc", ""), repeatText("学", 79) + "习");
        EXPECT_EQ(request.json->value("avatar", ""), "cover/o1");
    }
    // The list shows the new live at the top at once, and the form is gone.
    EXPECT_EQ(navigation->topViewController(), mine);
    // The no-data hint from the start has to go once the list has a row.
    EXPECT_EQ(UIViewControllerLoad::hintType(*mine), QBHintTypeNone);
    EXPECT_EQ(mine->tableView()->numberOfRowsInSection(0), 1);
    waitForPictures(window);
    EXPECT_FALSE(screenshot("live_list_mine_created").empty());
}

TEST_F(LiveFormsTest, LeavingTheCreateFormAlwaysAsksAndCancelKeepsTheValues) {
    auto form = std::make_shared<MVTeacherCreateLiveViewController>();
    push(form);
    driver->type(form->titleCellTextField(), "Keep me");
    // Going back doesn't leave at once; the form stays until the question is answered.
    form->popSelf();
    settle();
    ASSERT_TRUE(driver->findViewWithText("确定放弃创建？"));
    ASSERT_TRUE(tapText("取消"));
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->titleCellTextField()->text(), "Keep me");
    // Cancelling must not use up the question: leaving again asks again.
    form->popSelf();
    settle();
    ASSERT_TRUE(tapText("确定"));
    EXPECT_NE(navigation->topViewController(), form);
}

TEST_F(LiveFormsTest, EditFormSendsOnlyChangesAndAsksBeforeDiscardingThem) {
    auto shown = live(8200, 3100, 2);
    shown->title = "Phonics";
    shown->brief = repeatText("学", 80);
    shown->coverURLString = coverUrl();
    std::vector<std::shared_ptr<MVLiveModel>> saved;
    // Each part needs a form of its own, since the one before was closed. All of them edit the
    // same live and report into the same list.
    auto makeForm = [&] {
        auto form = MVTeacherEditLiveViewController::initWithLive(shown);
        form->setEditLiveSuccessBlock([&](const std::shared_ptr<MVLiveModel>& live) { saved.push_back(live); });
        push(form);
        return form;
    };

    // Nothing changed (a trailing blank in the title counts as none): no question, no request.
    auto form = makeForm();
    EXPECT_EQ(title(*form), "编辑直播信息");
    EXPECT_EQ(form->titleCellTextField()->text(), "Phonics");
    waitForPictures(window);
    EXPECT_FALSE(screenshot("live_form_edit").empty());
    // Adds a blank after the title already there, giving "Phonics ".
    driver->type(form->titleCellTextField(), " ");
    form->onOk();
    settle();
    // The form closed without a save. That no request went out is covered by the count of one near
    // the end of the test.
    EXPECT_NE(navigation->topViewController(), form);
    form = makeForm();
    form->popSelf();
    settle();
    EXPECT_NE(navigation->topViewController(), form);

    // A trailing blank in the brief is a change: leaving asks.
    form = makeForm();
    driver->type(form->briefCellTextView(), " ");
    form->popSelf();
    settle();
    ASSERT_TRUE(driver->findViewWithText("确定放弃编辑？"));
    ASSERT_TRUE(tapText("取消"));
    EXPECT_EQ(navigation->topViewController(), form);

    // A shortened brief is refused; a valid change is saved, handed to the block and the form closes.
    form->briefCellTextView()->setText(repeatText("学", 79));
    form->onOk();
    EXPECT_EQ(lastToast(), "简介不能少于80字或160字母");
    form->briefCellTextView()->setText(repeatText("学", 81));
    // 40 letters are over the create form's limit of 30, and the edit form accepts them.
    form->titleCellTextField()->setText(repeatText("a", 40));
    service->on(apiPath("ugc/livecast/updatedetails"),
                FakeReply::envelope({{"ent", {{"info", liveJson(8200, 3100, 2, {{"title", repeatText("a", 40)}})}}}}));
    form->onOk();
    // The block runs once the service's reply is in, not when the button is tapped.
    ASSERT_TRUE(loop().runUntil([&] { return saved.size() == 1; }));
    settle();
    EXPECT_NE(navigation->topViewController(), form);
    const auto sent = service->requestsTo(apiPath("ugc/livecast/updatedetails"));
    // One request for the whole test, so the unchanged and the refused attempts sent none.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->value("title", ""), repeatText("a", 40));
    // The cover wasn't touched, and its existing URL goes along as it was.
    EXPECT_EQ(sent[0].json->value("avatar", ""), coverUrl());
    // The model passed in keeps its old title: the form hands the saved live to the block and
    // doesn't write into this one.
    EXPECT_EQ(shown->title, "Phonics");
}

TEST_F(LiveFormsTest, TheFormMovesUpSoTheFocusedInputStaysAboveTheKeyboard) {
    auto form = std::make_shared<MVTeacherCreateLiveViewController>();
    push(form);
    const auto table = form->tableView();
    // Taken before any keyboard shows, as the base for the scroll distance checked below.
    const double restingY = table->contentOffset().y;
    // The title row sits high enough: nothing moves.
    driver->type(form->titleCellTextField(), "T");
    driver->showKeyboard(260);
    EXPECT_EQ(table->contentInset().bottom, 0);
    // Back to rest, so the second keyboard is measured from the same starting position.
    driver->hideKeyboard();
    // The brief sits lower than the keyboard's top less 15 points: the table makes room and scrolls by the gap.
    driver->type(form->briefCellTextView(), "B");
    // The brief's place is taken in the coordinates of the form's whole view, as the table's own
    // would shift with scrolling.
    const auto frame =
        form->briefCellTextView()->convertRectTo(form->briefCellTextView()->bounds(), form->view().get());
    // The distance from the brief's lower edge to the bottom of the view, measured before the
    // keyboard comes up.
    const double room = form->view()->bounds().height() - (frame.origin.y + frame.size.height);
    driver->showKeyboard(400);
    settle();
    // The keyboard's 400 points plus the 15 of clearance.
    EXPECT_EQ(table->contentInset().bottom, 415);
    // The scroll covers just what is lacking: with a room of 300, say, it would be 415 − 300 = 115
    // points.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, restingY + 415 - room);
    driver->hideKeyboard();
    settle();
    // The extra room goes away with the keyboard.
    EXPECT_EQ(table->contentInset().bottom, 0);
}
