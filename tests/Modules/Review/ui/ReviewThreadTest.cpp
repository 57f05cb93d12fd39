// The comment thread in a small host screen against the loopback fake: the sections it adds by header, write
// button and comments; the first post and the last delete as batch updates; the steps after a post; whom a comment
// answers and when that is forgotten; the insets with and without a placeholder bar; lists that changed behind the
// table; pictures of a thread.

#include "Modules/ShellTest.h"
#include "support/Screenshots.h"

#include "ReviewUI/MVReviewController.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Files.h"
#include "ui/InfiniteScrolling.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// kTarget is the note under which all the comments here are written. kMe is the signed-in user, so
// comments by kMe count as one's own.
constexpr int64_t kTarget = 70;
constexpr int64_t kMe = 3100;
constexpr int64_t kEmma = 3001;
constexpr int64_t kTom = 3200;
constexpr char kListPath[] = "/mrapi/ugc/note/reply/get";
constexpr char kCreatePath[] = "/mrapi/ugc/note/reply";
constexpr char kDeletePath[] = "/mrapi/ugc/note/reply/del";

// One comment as the service writes it. "replied" is the user it answers, with 0 for nobody. All
// of them carry the same time, so the order of the rows comes from the list and not from the
// dates.
json comment(int64_t id, int64_t userId, const std::string& text, int64_t replied = 0) {
    return {{"cid", id}, {"lid", kTarget}, {"uid", userId}, {"replied", replied}, {"text", text}, {"ct", 1700000000}};
}

// The names the service sends along with comments. A commenter who is not among these three, such
// as 9999, has no name and cannot be answered.
json people() {
    return json::array(
        {{{"id", kMe}, {"name", "Mia"}}, {{"id", kEmma}, {"name", "Emma"}}, {{"id", kTom}, {"name", "Tom"}}});
}

// A first page that is also the last one: the offset equals the number of items and there is no
// more to load. The next-page test needs a longer list and answers requests itself.
json page(std::vector<json> items) {
    return {{"ent", {{"offset", items.size()}, {"more", false}, {"items", items}}}, {"ext", {{"users", people()}}}};
}

// The answer to a new comment: the comment as stored, with the people needed to name its author
// and whom it answers.
json created(const json& item) {
    return {{"ent", {{"info", item}}}, {"ext", {{"users", people()}}}};
}

// A detail screen as the later hosts are: its own sections, each one row, then the thread.
class ThreadHost : public MVCustomTableViewController {
public:
    long ownSections = 1;
    // Empty until open() installs it. The table may ask its questions before that, so every method
    // here checks the pointer and answers for the host's own sections alone.
    std::shared_ptr<MVReviewController> thread;
    int64_t objectCount = 0;
    std::vector<std::string> steps;

    // The host's sections come first and the thread adds as many as it has rows for at the moment,
    // which can be none. An insert or delete in the table has to agree with this sum.
    long numberOfSectionsInTableView(ui::TableView& table) override {
        return ownSections + (thread ? thread->numberOfSectionsInTableView(table) : 0);
    }
    long numberOfRowsInSection(ui::TableView& table, long section) override {
        // The thread decides by section number whether a row is its own, so it is asked first;
        // whatever it does not claim is a plain one-row section of the host.
        if (thread && thread->isReviewSection(section))
            return thread->numberOfRowsInSection(table, section);
        return 1;
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override {
        if (thread && thread->isReviewSection(indexPath.section))
            return thread->cellForRowAtIndexPath(table, indexPath);
        auto cell = ui::View::create<ui::TableViewCell>();
        cell->textLabel()->setText("Object row " + std::to_string(indexPath.section));
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override {
        if (thread && thread->isReviewSection(indexPath.section)) {
            // Only rows of the thread are counted, header included, so the count shows how much of
            // the list a change made the table measure again.
            ++threadHeights;
            return thread->heightForRowAtIndexPath(table, indexPath);
        }
        return 60;
    }
    // How often the table asked a height of the thread's rows.
    long threadHeights = 0;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override {
        if (thread && thread->isReviewSection(indexPath.section))
            thread->didSelectRowAtIndexPath(table, indexPath);
        else
            view()->endEditing(true);
    }
};

// A screen without a table.
class BareHost : public MVViewController {};

} // namespace

// Runs a thread against the fake service. Two things have to be driven: loop() until a request has
// arrived or its answer was handled, and the driver until animations and layout have come to rest.
// The helpers do both in that order, since an answer handled late would otherwise change the table
// after it was checked.
class ReviewThreadTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Set before any thread is built, so the comments made with kMe belong to the signed-in
        // user.
        account->midValue = kMe;
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        window->setBackgroundColor(ui::Color::whiteColor());
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    void TearDown() override {
        // Visible toasts are looked up without naming a window, so one left over could be taken
        // for a toast of the next test.
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        host.reset();
        driver.reset();
        window.reset();
        navigation.reset();
        ShellTest::TearDown();
    }

    // The count is what the object itself claims. At -1 it is taken from the number of comments; a
    // test sets it to let the two differ, such as 5 claimed with no comment loaded.
    struct Options {
        bool header = true;
        bool writeButton = false;
        long ownSections = 1;
        bool placeHolderBar = false;
        std::vector<json> comments;
        int64_t count = -1;
    };

    // The host shown with its thread installed and the first page arrived.
    void open(const Options& o) {
        service->on(kListPath, FakeReply::envelope(page(o.comments)));
        host = std::make_shared<ThreadHost>();
        // The thread is installed right behind the host's own sections, so this number is also the
        // index of its first section.
        host->ownSections = o.ownSections;
        navigation->pushViewController(host, false);
        driver->settle();
        auto list = MVNoteReviewListModel::initWithNoteId(kTarget);
        host->thread = MVReviewController::initWithReviewListModel(list, host);
        auto& thread = *host->thread;
        // Both switches are set before installing, because the header decides where the comments
        // go: with it they are one section further down.
        thread.setEnableHeader(o.header);
        thread.setEnableHeaderPostReviewButton(o.writeButton);
        // The host owns the thread and the thread keeps these blocks. A strong pointer in them
        // would close a ring, and neither would ever be released.
        std::weak_ptr<ThreadHost> weak = host;
        thread.setReviewAddedBlock([weak](const auto&) {
            if (auto self = weak.lock())
                self->objectCount = MVReviewController::countMovedBy(self->objectCount, 1);
        });
        thread.setReviewDeletedBlock([weak](const auto&) {
            if (auto self = weak.lock())
                self->objectCount = MVReviewController::countMovedBy(self->objectCount, -1);
        });
        if (o.placeHolderBar) {
            // 617 + 50 = 667, so the bar sits at the foot of the screen, where the compose bar
            // goes as well.
            bar = ui::View::create<ui::View>(ui::Rect{0, 617, 375, 50});
            host->view()->addSubview(bar);
            thread.installReviewWithPlaceHolderBar(bar, o.ownSections);
        } else {
            thread.installReviewAtSection(o.ownSections);
        }
        host->objectCount = o.count >= 0 ? o.count : static_cast<int64_t>(o.comments.size());
        thread.setReviewCount(host->objectCount);
        // Gives the table its sections for the seeded count before any page arrives. Later batch
        // updates start from what the table learnt here.
        host->tableView()->reloadData();
        // A test may call open() several times and requests pile up in the service, so the wait is
        // for one more than there were.
        const size_t pages = service->requestsTo(kListPath).size();
        thread.loadReviewList();
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kListPath).size() > pages; }));
        // With no comments expected this is true at once; then only the wait for the request and
        // the settling after it cover the answer.
        ASSERT_TRUE(loop().runUntil([&] { return thread.reviews().size() == o.comments.size(); }));
        driver->settle();
        window->layoutIfNeeded();
    }

    // Usable only after the host has its thread; neither pointer is checked.
    MVReviewController& thread() { return *host->thread; }
    ui::TableView& table() { return *host->tableView(); }

    // What the table shows: the rows of every section from its last reload or update.
    std::vector<long> shown() {
        std::vector<long> rows;
        for (long s = 0; s < table().numberOfSections(); ++s)
            rows.push_back(table().numberOfRowsInSection(s));
        return rows;
    }

    // Keeps only the fields that describe a comment, so whatever else a request carries does not
    // disturb the comparison. A field that was not sent stays missing, which tells a text from a
    // voice comment. Without a request or a JSON body the result is null.
    json lastBody(const std::string& path) {
        auto requests = service->requestsTo(path);
        if (requests.empty() || !requests.back().json)
            return json();
        json own = json::object();
        for (const auto& key : {"lid", "replied", "text", "audio", "audiolen", "cid"})
            if (requests.back().json->contains(key))
                own[key] = (*requests.back().json)[key];
        return own;
    }

    // Types the text into the compose bar and sends it; waits for the overlay to go.
    void post(const std::string& text) {
        auto field = thread().composeReviewBar()->textView();
        const size_t sent = service->requestsTo(kCreatePath).size();
        ASSERT_TRUE(driver->type(field, text)) << driver->lastError();
        ASSERT_TRUE(driver->pressReturn(field)) << driver->lastError();
        // The request has to be seen first. Before it is under way the overlay is not up yet, and
        // the second wait would be satisfied too early.
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kCreatePath).size() > sent; }));
        ASSERT_TRUE(loop().runUntil([&] { return !QBHub::sharedManager()->hud()->isShown(); }));
        // Has to come before settling, which lets the toasts run out.
        keepToasts();
        driver->settle();
    }

    // The row counts within the comment section, wherever the header has moved it. Layout runs
    // first so that the cell belongs to the present rows; the result is null if there is none.
    std::shared_ptr<MVReviewCell> commentCell(long row) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVReviewCell>(table().cellForRowAtIndexPath({thread().section(), row}));
    }

    void deleteRow(long row) {
        auto cell = commentCell(row);
        ASSERT_TRUE(cell);
        const size_t sent = service->requestsTo(kDeletePath).size();
        // Deleting starts from the cell, as its button would, and the thread has to find the row
        // from it. The index given here only serves to fetch the cell.
        thread().deleteAtReviewCell(*cell);
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kDeletePath).size() > sent; }));
        ASSERT_TRUE(loop().runUntil([&] { return !QBHub::sharedManager()->hud()->isShown(); }));
        keepToasts();
        driver->settle();
    }

    // Settling lets a toast's two seconds run out: what showed is kept before that.
    void keepToasts() {
        // Called several times for the same toast it stores the text again, which does no harm:
        // toastShown() only asks whether a text has appeared at any time in this test.
        for (const auto& toast : QBToast::visibleToasts())
            toasts.push_back(toast->textLabel()->text());
    }
    bool toastShown(const std::string& text) {
        keepToasts();
        return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
    }

    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<ThreadHost> host;
    std::shared_ptr<ui::View> bar;
    std::vector<std::string> toasts;
};

// Goes through the combinations of header, write button and comments. A header without comments
// shows only if it has the write button. With s = 4, header and two comments, the header is
// section 4, the comments are section 5 and the table has 6 sections.
TEST_F(ReviewThreadTest, TheThreadAddsItsSectionsByHeaderWriteButtonAndComments) {
    const std::vector<json> two = {comment(2, kEmma, "Lovely"), comment(1, kTom, "Thanks")};
    // "added" is the number of sections beyond the host's own; "headerRow" says whether the header
    // is really shown, which is not the same as being enabled.
    struct Case {
        bool header, writeButton;
        std::vector<json> comments;
        long added;
        bool headerRow;
        long commentSection; // -1: none
    };
    // s = 4, as the program page installs it.
    const long s = 4;
    const Case cases[] = {
        {false, false, {}, 0, false, -1},   {false, false, two, 1, false, s}, {true, false, {}, 0, false, -1},
        {true, false, two, 2, true, s + 1}, {true, true, {}, 1, true, -1},    {true, true, two, 2, true, s + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "header " << c.header << " button " << c.writeButton << " comments "
                                        << c.comments.size());
        open({.header = c.header, .writeButton = c.writeButton, .ownSections = s, .comments = c.comments});
        EXPECT_EQ(thread().numberOfSectionsInTableView(table()), c.added);
        EXPECT_EQ(table().numberOfSections(), s + c.added);
        // Depends on the setting only. The header's place is reserved even in the case where it
        // adds no section, and the comments' section is counted from it all the same.
        EXPECT_EQ(thread().isReviewHeaderSection(s), c.header);
        EXPECT_EQ(thread().section(), c.header ? s + 1 : s);
        if (c.headerRow) {
            EXPECT_EQ(table().numberOfRowsInSection(s), 1);
            // The header is one view that the thread keeps and gives to the table itself, so the
            // cell in the table has to be that very object.
            EXPECT_EQ(table().cellForRowAtIndexPath({s, 0}), thread().reviewHeaderView());
            EXPECT_EQ(thread().heightForRowAtIndexPath(table(), {s, 0}), 48);
        }
        if (c.commentSection >= 0) {
            EXPECT_EQ(table().numberOfRowsInSection(c.commentSection), 2);
            EXPECT_EQ(thread().heightForRowAtIndexPath(table(), {c.commentSection, 0}),
                      MVReviewCell::cellHeightWithReview(*thread().reviews()[0]));
        }
        // The thread claims its sections whether comments exist or not; the host's own it leaves.
        EXPECT_TRUE(thread().isReviewSection(thread().section()));
        EXPECT_TRUE(thread().isReviewSection(s));
        EXPECT_FALSE(thread().isReviewSection(s - 1));
        EXPECT_EQ(thread().reviewHeaderView() != nullptr, c.header);
        if (c.header)
            EXPECT_EQ(thread().reviewHeaderView()->postReviewButton()->isHidden(), !c.writeButton);
        // open() pushes a new host each time, so the one of this case is taken away first.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(ReviewThreadTest, TheFirstPostInsertsHeaderAndCommentSectionsAndTheLastDeleteTakesBoth) {
    // The header is enabled but has neither button nor comments, so the thread adds nothing and
    // only the host's section stands.
    open({.header = true, .writeButton = false, .ownSections = 1});
    EXPECT_EQ(shown(), (std::vector<long>{1}));
    EXPECT_TRUE(thread().reviewHeaderView()->titleLabel()->isHidden());

    service->on(kCreatePath, FakeReply::envelope(created(comment(9, kMe, "First!"))));
    // What the host sees when it is told: everything before the table changes.
    thread().setReviewAddedBlock([this](const std::shared_ptr<MVReviewModel>& review) {
        host->objectCount += 1;
        host->steps.push_back("added " + std::to_string(review ? review->reviewId : -1));
        host->steps.push_back(QBHub::sharedManager()->hud()->isShown() ? "overlay up" : "overlay gone");
        host->steps.push_back(toastShown("评论成功") ? "toasted" : "no toast");
        host->steps.push_back("count " + std::to_string(thread().reviewCount()));
        host->steps.push_back("sections " + std::to_string(table().numberOfSections()));
    });
    post("First!");
    EXPECT_EQ(host->steps, (std::vector<std::string>{"added 9", "overlay gone", "toasted", "count 1", "sections 1"}));
    EXPECT_EQ(lastBody(kCreatePath), (json{{"lid", kTarget}, {"replied", 0}, {"text", "First!"}}));
    // Host, header, comments: the first post brings two sections at once. Deleting that comment
    // has to take both away again and give {1}.
    EXPECT_EQ(shown(), (std::vector<long>{1, 1, 1}));
    EXPECT_EQ(host->objectCount, 1);
    EXPECT_EQ(thread().reviewHeaderView()->titleLabel()->text(), "共1条评论");
    EXPECT_FALSE(thread().reviewHeaderView()->titleLabel()->isHidden());
    ASSERT_TRUE(commentCell(0));
    EXPECT_EQ(commentCell(0)->contentLabel()->text(), "First!");
    EXPECT_FALSE(thread().composeReviewBar()->isFirstResponder());
    EXPECT_FALSE(screenshot("review_thread_first_comment").empty());

    service->on(kDeletePath, FakeReply::envelope());
    deleteRow(0);
    EXPECT_EQ(lastBody(kDeletePath), (json{{"lid", kTarget}, {"cid", 9}}));
    EXPECT_TRUE(toastShown("删除成功"));
    EXPECT_EQ(shown(), (std::vector<long>{1}));
    EXPECT_EQ(host->objectCount, 0);
    EXPECT_EQ(thread().reviewCount(), 0);
}

TEST_F(ReviewThreadTest, WithTheWriteButtonTheHeaderStaysAndOnlyTheCommentSectionComesAndGoes) {
    // The object claims five comments while the page brings none. The button keeps the header
    // visible, so the table starts with two sections of the host and the header.
    open({.header = true, .writeButton = true, .ownSections = 2, .placeHolderBar = true, .count = 5});
    // Seeded by the host before any page: the header counts what the object says.
    EXPECT_EQ(thread().reviewHeaderView()->titleLabel()->text(), "共5条评论");
    EXPECT_EQ(shown(), (std::vector<long>{1, 1, 1}));
    // Opens the compose bar in place of the placeholder, which hides. This happens without a
    // target, as no comment was selected.
    ASSERT_TRUE(driver->tap(thread().reviewHeaderView()->postReviewButton())) << driver->lastError();
    driver->settle();
    EXPECT_FALSE(thread().composeReviewBar()->isHidden());
    EXPECT_TRUE(thread().composeReviewBar()->isFirstResponder());
    EXPECT_TRUE(bar->isHidden());

    service->on(kCreatePath, FakeReply::envelope(created(comment(9, kMe, "Hello"))));
    post("Hello");
    // Only the fourth section is new. The header was there before, so the batch must not insert it
    // again; its text moves from 5 to 6.
    EXPECT_EQ(shown(), (std::vector<long>{1, 1, 1, 1}));
    EXPECT_EQ(thread().reviewHeaderView()->titleLabel()->text(), "共6条评论");
    // Posting ends composing: the bar comes back.
    EXPECT_TRUE(thread().composeReviewBar()->isHidden());
    EXPECT_FALSE(bar->isHidden());

    service->on(kCreatePath, FakeReply::envelope(created(comment(10, kMe, "Again"))));
    // The first post ended composing and hid the compose bar, so it has to be started again before
    // typing.
    thread().startReview();
    post("Again");
    // The new comment goes in above the older one, into a section that already exists: one more
    // row and no more sections. Row 1 is therefore comment 9, which is deleted first below.
    EXPECT_EQ(shown(), (std::vector<long>{1, 1, 1, 2}));
    EXPECT_EQ(thread().reviews()[0]->reviewId, 10);

    service->on(kDeletePath, FakeReply::envelope());
    deleteRow(1);
    EXPECT_EQ(lastBody(kDeletePath), (json{{"lid", kTarget}, {"cid", 9}}));
    EXPECT_EQ(shown(), (std::vector<long>{1, 1, 1, 1}));
    deleteRow(0);
    // The last comment takes its section with it but leaves the header for the sake of the button.
    // 5 + 2 - 2 gives 5 again, in the header and in the host's count.
    EXPECT_EQ(shown(), (std::vector<long>{1, 1, 1}));
    EXPECT_TRUE(thread().reviewHeaderView()->titleLabel()->text() == "共5条评论");
    EXPECT_EQ(host->objectCount, 5);
}

// Without a header the comments take the installed section itself, 1 here, so the first post adds
// one section and not two.
TEST_F(ReviewThreadTest, WithoutHeaderTheCommentSectionIsTheInstalledOne) {
    open({.header = false, .ownSections = 1});
    EXPECT_EQ(shown(), (std::vector<long>{1}));
    service->on(kCreatePath, FakeReply::envelope(created(comment(9, kMe, "One"))));
    post("One");
    EXPECT_EQ(shown(), (std::vector<long>{1, 1}));
    service->on(kDeletePath, FakeReply::envelope());
    deleteRow(0);
    EXPECT_EQ(shown(), (std::vector<long>{1}));
}

TEST_F(ReviewThreadTest, ASelectedCommentIsAnsweredUntilPostedCancelledOrLeftEmpty) {
    // Rows by Emma, by the user and by 9999, who is not among the people the page brings. The
    // parts below build on each other: bar, target and rows carry over.
    open({.comments = {comment(2, kEmma, "Lovely"), comment(1, kMe, "Mine"), comment(3, 9999, "Stranger")}});
    const long section = thread().section();
    auto& bar = *thread().composeReviewBar();

    // Selecting answers the commenter, one's own comment included.
    ASSERT_TRUE(driver->tap(commentCell(0))) << driver->lastError();
    driver->settle();
    ASSERT_TRUE(thread().replyUser());
    EXPECT_EQ(thread().replyUser()->mid, kEmma);
    EXPECT_EQ(bar.placeholder(), "回复Emma");
    EXPECT_TRUE(bar.isFirstResponder());
    EXPECT_FALSE(screenshot("review_thread_reply").empty());

    // Failure: the toast, and the text and whom it answered come back to the empty bar.
    service->on(kCreatePath, FakeReply::envelope(json::object(), 2, "评论太频繁"));
    post("Thanks Emma");
    EXPECT_EQ(lastBody(kCreatePath), (json{{"lid", kTarget}, {"replied", kEmma}, {"text", "Thanks Emma"}}));
    EXPECT_TRUE(toastShown("评论太频繁"));
    EXPECT_EQ(bar.text(), "Thanks Emma");
    ASSERT_TRUE(thread().replyUser());
    EXPECT_EQ(thread().replyUser()->mid, kEmma);
    EXPECT_EQ(bar.placeholder(), "回复Emma");
    EXPECT_EQ(thread().reviews().size(), 3u);

    // Success clears the target: the next comment answers nobody.
    service->on(kCreatePath, FakeReply::envelope(created(comment(9, kMe, "Thanks Emma", kEmma))));
    // The failed text is back in the bar, so return is enough. Using post() here would type the
    // same words a second time behind it.
    ASSERT_TRUE(driver->pressReturn(bar.textView())) << driver->lastError();
    ASSERT_TRUE(loop().runUntil([&] { return thread().reviews().size() == 4; }));
    driver->settle();
    EXPECT_FALSE(thread().replyUser());
    EXPECT_EQ(bar.placeholder(), "");
    // The answered name is put before the text when the row is drawn; the comment itself holds
    // only "Thanks Emma".
    EXPECT_EQ(commentCell(0)->contentLabel()->text(), "回复Emma：Thanks Emma");

    // The banner's cancel tells the thread.
    bar.onSwitch();
    driver->settle();
    ASSERT_TRUE(bar.isVoice());
    // The new comment pushed the rows down, so they now are 9, 2, 1, 3: row 2 is the user's own
    // and row 3 the stranger's.
    thread().didSelectRowAtIndexPath(table(), {section, 2});
    driver->settle();
    ASSERT_TRUE(thread().replyUser());
    EXPECT_EQ(thread().replyUser()->mid, kMe);
    EXPECT_FALSE(bar.replayView()->isHidden());
    EXPECT_FALSE(screenshot("review_thread_voice_reply").empty());
    // In voice mode there is no text field to leave, so the banner's button is how a target is
    // dropped. No settling is needed; the target is gone at once.
    ASSERT_TRUE(driver->tap(bar.replayCancelButton())) << driver->lastError();
    EXPECT_FALSE(thread().replyUser());
    EXPECT_TRUE(bar.replayView()->isHidden());
    bar.onSwitch();
    driver->settle();

    // The keyboard going down with an empty bar forgets the target; with text typed it is kept.
    thread().didSelectRowAtIndexPath(table(), {section, 2});
    // Typed text keeps the target when the keyboard goes down, so a draft does not lose whom it
    // answers. The same steps with an empty bar, further down, forget it.
    ASSERT_TRUE(driver->type(bar.textView(), "draft")) << driver->lastError();
    driver->hideKeyboard();
    EXPECT_EQ(thread().replyUser()->mid, kMe);
    bar.clearText();
    thread().didSelectRowAtIndexPath(table(), {section, 2});
    driver->hideKeyboard();
    EXPECT_FALSE(thread().replyUser());
    EXPECT_EQ(bar.placeholder(), "");

    // A commenter missing from the page's people: "回复" alone, and the comment answers nobody.
    thread().didSelectRowAtIndexPath(table(), {section, 3});
    EXPECT_FALSE(thread().replyUser());
    EXPECT_EQ(bar.placeholder(), "回复");
    service->on(kCreatePath, FakeReply::envelope(created(comment(10, kMe, "Hi"))));
    post("Hi");
    // Nobody to answer is sent as 0, the same as in a comment written without selecting a row,
    // although the bar said "回复".
    EXPECT_EQ(lastBody(kCreatePath)["replied"], 0);
}

TEST_F(ReviewThreadTest, AFailedCommentDoesNotOverwriteWhatWasTypedSince) {
    open({.comments = {comment(2, kEmma, "Lovely")}});
    auto& bar = *thread().composeReviewBar();
    thread().didSelectRowAtIndexPath(table(), {thread().section(), 0});
    // The refusal is kept back so that a second text can be typed while the first is still on its
    // way. The field was emptied by the send, so it holds only "second" when the refusal arrives.
    service->on(kCreatePath, FakeReply::envelope(json::object(), 2, "网络不好").heldUntilReleased());
    ASSERT_TRUE(driver->type(bar.textView(), "first")) << driver->lastError();
    ASSERT_TRUE(driver->pressReturn(bar.textView())) << driver->lastError();
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kCreatePath).size() == 1; }));
    ASSERT_TRUE(driver->type(bar.textView(), "second")) << driver->lastError();
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("网络不好"); }));
    // A failed text is put back only into an empty bar; here it has to give way to the newer one.
    EXPECT_EQ(bar.text(), "second");
}

TEST_F(ReviewThreadTest, WithoutABarTheTableKeepsRoomForTheComposeBarAndFollowsIt) {
    open({.comments = {comment(2, kEmma, "Lovely")}});
    auto& bar = *thread().composeReviewBar();
    EXPECT_FALSE(bar.isHidden());
    const double height = table().bounds().height();
    // The bar's top at 400 leaves height - 400 points of the table behind it and below. The
    // indicators get exactly that as bottom inset, the content 15 more, so the last row ends a
    // little above the bar.
    bar.setFrame({0, 400, 375, 50});
    // Told directly, as the bar would, since the test is about what the thread makes of a frame.
    thread().frameChanged(bar.frame());
    EXPECT_EQ(table().scrollIndicatorInsets(), (ui::EdgeInsets{64, 0, height - 400, 0}));
    EXPECT_EQ(table().contentInset(), (ui::EdgeInsets{64, 0, height - 400 + 15, 0}));
}

TEST_F(ReviewThreadTest, InstallingWithoutABarSetsTheBottomInsetTo64AndWithABarLeavesTheInsets) {
    for (bool withBar : {false, true}) {
        SCOPED_TRACE(withBar);
        // Built by hand and not with open(), because the insets have to be set to known values
        // before the thread is installed.
        host = std::make_shared<ThreadHost>();
        navigation->pushViewController(host, false);
        driver->settle();
        // Four different values, so a change to an edge that should be left alone cannot go
        // unnoticed. Without a placeholder only the bottom moves, from 7 to 64; with one, all four
        // stay.
        table().setContentInset({10, 1, 7, 2});
        host->thread =
            MVReviewController::initWithReviewListModel(MVNoteReviewListModel::initWithNoteId(kTarget), host);
        host->thread->setEnableHeader(true);
        if (withBar) {
            bar = ui::View::create<ui::View>(ui::Rect{0, 617, 375, 50});
            host->view()->addSubview(bar);
            host->thread->installReviewWithPlaceHolderBar(bar, 1);
            EXPECT_EQ(table().contentInset(), (ui::EdgeInsets{10, 1, 7, 2}));
            EXPECT_TRUE(thread().composeReviewBar()->isHidden());
            // The bar's moves leave the table alone while the placeholder stands in.
            thread().frameChanged({0, 300, 375, 50});
            EXPECT_EQ(table().contentInset(), (ui::EdgeInsets{10, 1, 7, 2}));
        } else {
            host->thread->installReviewAtSection(1);
            EXPECT_EQ(table().contentInset(), (ui::EdgeInsets{10, 1, 64, 2}));
            EXPECT_FALSE(thread().composeReviewBar()->isHidden());
        }
        EXPECT_EQ(thread().composeReviewBar()->superview(), host->view());
        // The compose bar starts with its catcher enabled; the thread turns it off in both ways of
        // installing, so rows can still be tapped while the keyboard is up.
        EXPECT_FALSE(thread().composeReviewBar()->disableTouchViewWhenAsFirstResponder());
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// Starting remembers whether the placeholder was hidden and what the bottom inset was; ending puts
// both back. Run once with a visible and once with a hidden placeholder, since showing it
// regardless would pass the first run only.
TEST_F(ReviewThreadTest, ThePlaceholderBarGivesWayWhileComposingAndComesBackAsItWas) {
    for (bool wasHidden : {false, true}) {
        SCOPED_TRACE(wasHidden);
        open({.header = true, .writeButton = true, .ownSections = 2, .placeHolderBar = true});
        bar->setHidden(wasHidden);
        auto inset = table().contentInset();
        // The inset is remembered in whole points, so 50.7 comes back as 50. While composing it is
        // 64.
        inset.bottom = 50.7;
        table().setContentInset(inset);
        thread().startReview();
        // A second start (another comment tapped) must not take the hidden bar for the old state.
        thread().startReview();
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(table().contentInset().bottom, 64);
        EXPECT_FALSE(thread().composeReviewBar()->isHidden());
        thread().endReview();
        EXPECT_EQ(bar->isHidden(), wasHidden);
        EXPECT_EQ(table().contentInset().bottom, 50);
        EXPECT_TRUE(thread().composeReviewBar()->isHidden());
        EXPECT_FALSE(thread().composeReviewBar()->isFirstResponder());
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// A double that does not fit may not be converted to an integer in C++, so the ends are handled
// apart: NaN, infinity and negative lengths give 0, and a huge finite one is held at 10^15.
// Ordinary lengths lose their fraction, so 59.999 is 59 and not 60.
TEST_F(ReviewThreadTest, AVoiceLengthIsCutToWholeSecondsTowardZero) {
    const std::pair<double, int64_t> cases[] = {{1.9, 1},
                                                {1.0, 1},
                                                {59.999, 59},
                                                {0.4, 0},
                                                {-2.5, 0},
                                                {std::nan(""), 0},
                                                {std::numeric_limits<double>::infinity(), 0},
                                                {1e300, 1000000000000000}};
    for (const auto& [seconds, whole] : cases)
        EXPECT_EQ(MVReviewController::wholeSeconds(seconds), whole) << seconds;
}

TEST_F(ReviewThreadTest, AListThatChangedBehindTheTableReloadsInsteadOfFailingTheBatch) {
    open({.comments = {comment(2, kEmma, "Lovely")}});
    // The service accepted but sent no comment back: the list fetches its first page again.
    service->on(kCreatePath, FakeReply::envelope(json::object()));
    // Has to be in place before posting, because the list asks for its first page as soon as the
    // answer turns out to hold no comment.
    service->on(kListPath, FakeReply::envelope(page({comment(5, kMe, "Mine"), comment(2, kEmma, "Lovely")})));
    post("Mine");
    // The host is told of the post although no comment came back, so its count still goes from 1
    // to 2.
    EXPECT_EQ(host->objectCount, 2);
    ASSERT_TRUE(loop().runUntil([&] { return thread().reviews().size() == 2; }));
    // The same comment twice (the service reused an id): deleting takes both, and the table follows.
    service->on(kCreatePath, FakeReply::envelope(created(comment(5, kMe, "Mine"))));
    post("Mine");
    // The rows are now 5, 5, 2. Deleting by id removes both fives, while a batch for the tapped
    // row alone would expect two rows to be left. The table has to reload to arrive at one.
    ASSERT_EQ(thread().reviews().size(), 3u);
    service->on(kDeletePath, FakeReply::envelope());
    deleteRow(0);
    EXPECT_EQ(thread().reviews().size(), 1u);
    window->layoutIfNeeded();
    EXPECT_EQ(shown(), (std::vector<long>{1, 1, 1}));
    EXPECT_EQ(commentCell(0)->review()->reviewId, 2);
}

// The thread asks for its first page again (the host reloaded its object) and that page answers only after the user
// posted or deleted: the page keeps what the user did, and the header counts the rows shown.
TEST_F(ReviewThreadTest, APageAskedBeforeAPostOrADeleteAndAnsweredAfterItKeepsIt) {
    // Counts the pages that reach the list. The number of comments cannot be waited for here: it
    // is already right before the late page arrives, and the point is that it stays so.
    struct PageCounter : QBListModelDelegate {
        int pages = 0;
        void getListSuccessWithListModel(const std::shared_ptr<QBListModel>&) override { ++pages; }
    };
    struct Case {
        const char* what;
        bool post;
        std::vector<int64_t> ids;
    };
    // From rows 2 and 1, the post gives 5, 2, 1 and the delete gives 2. The late page still says
    // 2, 1 in both cases, so taking it as it is would lose the new comment or bring back the
    // deleted one.
    for (const auto& c : {Case{"post", true, {5, 2, 1}}, Case{"delete", false, {2}}}) {
        SCOPED_TRACE(c.what);
        const std::vector<json> comments = {comment(2, kEmma, "Lovely"), comment(1, kMe, "Mine")};
        open({.comments = comments});
        auto counter = std::make_shared<PageCounter>();
        // Added after open(), so the first page is not counted and the late one is number 1.
        thread().reviewListModel()->addDelegate(counter);
        // The service's page as it stood when asked: before the post, with the comment about to be deleted.
        service->on(kListPath, FakeReply::envelope(page(comments)).heldUntilReleased());
        const size_t pages = service->requestsTo(kListPath).size();
        thread().loadReviewList();
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kListPath).size() > pages; }));
        if (c.post) {
            service->on(kCreatePath, FakeReply::envelope(created(comment(5, kMe, "New"))));
            post("New");
        } else {
            service->on(kDeletePath, FakeReply::envelope());
            deleteRow(1);
        }
        service->releaseHeld();
        ASSERT_TRUE(loop().runUntil([&] { return counter->pages == 1; }));
        driver->settle();
        std::vector<int64_t> ids;
        for (const auto& review : thread().reviews())
            ids.push_back(review->reviewId);
        EXPECT_EQ(ids, c.ids);
        const auto rows = static_cast<long>(c.ids.size());
        EXPECT_EQ(shown(), (std::vector<long>{1, 1, rows}));
        // The late page must not move the count a second time either: it is 3 after the post and 1
        // after the delete.
        EXPECT_EQ(thread().reviewCount(), rows) << "the header counts the rows shown";
        EXPECT_EQ(commentCell(0)->review()->reviewId, c.ids.front());
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// A next page's comments go in after those shown: only their rows are measured, and each row stands below the
// one before it. A page that lands after the list changed under it (a post while it was on its way) reloads.
TEST_F(ReviewThreadTest, ANextPageMeasuresOnlyItsOwnRows) {
    constexpr int64_t kComments = 50;
    constexpr int64_t kPage = 20;
    // Ids fall from 1000 as the position rises, so the id tells where a comment belongs. Every
    // third text is longer, so rows differ in height and one placed by a wrong measure would leave
    // a gap or an overlap.
    auto commentAt = [](int64_t at) {
        return comment(1000 - at, at % 2 ? kEmma : kTom,
                       at % 3 ? "Nice" : "A longer comment that wraps onto a line more");
    };
    std::vector<json> first;
    for (int64_t at = 0; at < kPage; ++at)
        first.push_back(commentAt(at));
    struct Case {
        const char* name;
        bool postMeanwhile;
    };
    for (const auto& c : {Case{"nothing changed meanwhile", false}, Case{"a post meanwhile", true}}) {
        SCOPED_TRACE(c.name);
        open({.comments = first});
        auto threadRows = [&] { return static_cast<long>(thread().reviews().size()); };
        // Read on the service's thread.
        std::atomic<bool> hold = false;
        service->on(kListPath, [&](const testing_support::ReceivedRequest& request) {
            // A request without an offset gets the first page. The value is kept within 0 to 50,
            // so the loop below cannot run outside the list.
            const int64_t offset =
                std::clamp<int64_t>(request.json.value_or(json::object()).value("offset", int64_t{0}), 0, kComments);
            json items = json::array();
            for (int64_t at = offset; at < std::min(kComments, offset + kPage); ++at)
                items.push_back(commentAt(at));
            // The offset after this page: 20 after the first, 40 after the second, each with more
            // to come as the list has 50.
            const int64_t next = offset + static_cast<int64_t>(items.size());
            auto reply = FakeReply::envelope({{"ent", {{"offset", next}, {"more", next < kComments}, {"items", items}}},
                                              {"ext", {{"users", people()}}}});
            return hold ? reply.heldUntilReleased() : reply;
        });
        // The first page again, now saying there is more.
        thread().loadReviewList();
        ASSERT_TRUE(loop().runUntil([&] { return thread().reviewListModel()->hasMore(); }));
        driver->settle();
        ASSERT_EQ(shown(), (std::vector<long>{1, 1, kPage}));

        // Cleared once the first page has been measured, so that only the work for the next one is
        // counted.
        host->threadHeights = 0;
        // Switched on after the first page came through and before the next one is asked for, so
        // only that next page is kept waiting.
        hold = c.postMeanwhile;
        const size_t asked = service->requestsTo(kListPath).size();
        ui::InfiniteScrollingView::of(table())->triggerInfiniteScrolling();
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kListPath).size() > asked; }));
        long expected = 2 * kPage;
        if (c.postMeanwhile) {
            service->on(kCreatePath, FakeReply::envelope(created(comment(5, kMe, "New"))));
            post("New");
            // Cleared before the release, so any request that follows is answered at once. The
            // heights are reset below because the post measured rows of its own.
            hold = false;
            service->releaseHeld();
            ++expected;
            host->threadHeights = 0;
        }
        ASSERT_TRUE(loop().runUntil([&] { return threadRows() == expected; }));
        driver->settle();
        EXPECT_EQ(shown(), (std::vector<long>{1, 1, expected}));
        // Measured: the page's rows alone, or, after the reload, every row the thread shows (and its header).
        EXPECT_EQ(host->threadHeights, c.postMeanwhile ? expected + 1 : kPage);
        for (long row = 1; row < expected; ++row)
            ASSERT_DOUBLE_EQ(table().rectForRowAtIndexPath({thread().section(), row}).minY(),
                             table().rectForRowAtIndexPath({thread().section(), row - 1}).maxY())
                << row;
        // The last row is far below the screen and has a cell only once it is scrolled to.
        table().scrollToRowAtIndexPath({thread().section(), expected - 1}, ui::TableViewScrollPosition::Bottom, false);
        auto last = commentCell(expected - 1);
        ASSERT_TRUE(last);
        // The comment at position 39 has id 961. It is last in both cases, since the new comment
        // goes in at the top.
        EXPECT_EQ(last->review()->reviewId, 1000 - (2 * kPage - 1));
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(ReviewThreadTest, ARowNoLongerInTheTableDeletesNothing) {
    open({.comments = {comment(1, kMe, "Mine")}});
    // A cell that shows a real comment but was never put in the table. The thread finds no row for
    // it and must stop before the overlay and the request, and not fall back on the comment the
    // cell holds.
    auto stray = ui::View::create<MVReviewCell>();
    stray->setCellWithReview(thread().reviews()[0], host->thread);
    thread().deleteAtReviewCell(*stray);
    // There may be no overlay at all if nothing has shown one, so its existence is asked first.
    EXPECT_FALSE(QBHub::sharedManager()->hud() && QBHub::sharedManager()->hud()->isShown());
    driver->settle();
    EXPECT_TRUE(service->requestsTo(kDeletePath).empty());
}

// Goes through installing, composing and the bar's moves with no table behind the thread. Each
// call has to get by with an empty tableView(), and the count is kept all the same.
TEST_F(ReviewThreadTest, AHostWithoutATableShowsNothingAndNothingFails) {
    auto bare = std::make_shared<BareHost>();
    navigation->pushViewController(bare, false);
    driver->settle();
    auto thread = MVReviewController::initWithReviewListModel(MVNoteReviewListModel::initWithNoteId(kTarget), bare);
    thread->setEnableHeader(true);
    thread->installReviewAtSection(1);
    EXPECT_FALSE(thread->tableView());
    thread->setReviewCount(3);
    thread->startReview();
    thread->frameChanged({0, 0, 10, 10});
    thread->endReview();
    EXPECT_EQ(thread->reviewCount(), 3);
}

// Counts stop at both ends of the 64-bit range, where a plain addition would overflow, which is
// undefined for signed integers. Zero is no limit: one less than 0 is -1.
TEST_F(ReviewThreadTest, CountsAtTheEndsOfTheRangeStayThere) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
    const std::tuple<int64_t, int, int64_t> cases[] = {
        {kMost, 1, kMost}, {kMost, -1, kMost - 1}, {kLeast, -1, kLeast}, {kLeast, 1, kLeast + 1}, {0, -1, -1}};
    for (const auto& [count, step, moved] : cases)
        EXPECT_EQ(MVReviewController::countMovedBy(count, step), moved) << count << " " << step;

    // A count near 2^63 from the service, then a post: the header keeps the largest count.
    open({.comments = {}, .count = kMost});
    service->on(kCreatePath, FakeReply::envelope(created(comment(9, kMe, "Big"))));
    post("Big");
    EXPECT_EQ(thread().reviewCount(), kMost);
    EXPECT_EQ(thread().reviewHeaderView()->titleLabel()->text(), "共" + std::to_string(kMost) + "条评论");
}

TEST_F(ReviewThreadTest, AVoiceCommentIsPostedWithItsWholeSecondsAndTheBannerGoesWithTheTarget) {
    open({.comments = {comment(2, kEmma, "Lovely")}});
    auto path = sandboxRoot() / "thread-clip.aac";
    ASSERT_TRUE(platform::writeFileAtomically(path, "clip bytes"));
    // The upload answers with two addresses of the clip. The comment has to carry the "uri",
    // v/c.aac, while the finished comment that comes back holds the full "url" for playing.
    service->on("/mrapi/upload/onceaudio", FakeReply::envelope({{"url", "http://voice/c.aac"}, {"uri", "v/c.aac"}}));
    json voice = comment(9, kMe, "", kEmma);
    voice["audio"] = "http://voice/c.aac";
    voice["audiolen"] = 1;
    service->on(kCreatePath, FakeReply::envelope(created(voice)));
    auto& bar = *thread().composeReviewBar();
    bar.onSwitch();
    driver->settle();
    // Selected in voice mode, so the target shows in the banner and not in a text field.
    thread().didSelectRowAtIndexPath(table(), {thread().section(), 0});
    driver->settle();
    EXPECT_FALSE(bar.replayView()->isHidden());
    // What the bar hands on after a recording of 1.9 s.
    thread().finishRecordWithAudioPath("file://" + path.string(), 1.9);
    ASSERT_TRUE(loop().runUntil([&] { return thread().reviews().size() == 2; }));
    // 1.9 seconds are sent as 1. There is no "text" field in the request at all, not even an empty
    // one, and the target chosen before recording is sent along.
    EXPECT_EQ(lastBody(kCreatePath),
              (json{{"lid", kTarget}, {"replied", kEmma}, {"audio", "v/c.aac"}, {"audiolen", 1}}));
    EXPECT_EQ(service->requestsTo("/mrapi/upload/onceaudio").size(), 1u);
    driver->settle();
    window->layoutIfNeeded();
    auto row = commentCell(0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->bnVoice()->isHidden());
    // No keyboard hides after a voice post while it is down: the banner still goes with the target.
    EXPECT_FALSE(thread().replyUser());
    EXPECT_TRUE(bar.replayView()->isHidden());
}
