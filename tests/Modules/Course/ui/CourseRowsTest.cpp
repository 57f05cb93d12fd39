// The course rows and the course page's header: their geometry at each screen width, the brief's fold, the
// stamps, flags and texts, the strips' reuse and taps.

#include "Modules/CourseUITest.h"

#include "CourseUI/MVCourseBuyerCell.h"
#include "CourseUI/MVCourseDetailCell.h"
#include "CourseUI/MVCourseDetailView.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "CourseUI/MVCourseHeaderCell.h"
#include "CourseUI/MVCourseNoAvatarCell.h"
#include "CourseUI/MVCourseOwnerCell.h"
#include "CourseUI/MVCoursePhotoCell.h"
#include "CourseUI/MVCoursePhotosViewController.h"
#include "CourseUI/MVCourseStudentsCell.h"

#include "AppConfig/MVAppConfigManager.h"
#include "PeopleUI/MVTeacherDetailController.h"
#include "RoutingUI/MVWebViewController.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "Interface/Skin/QBSkin.h"
#include "support/TitleContrast.h"
#include "ui/Font.h"
#include "ui/Layer.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands for a page that carries the mark. It adds nothing of its own; being of the marked type is
// what makes a photo strip choose the narrower English caption.
class TeacherCoursePage : public MVViewController, public MVTeacherCoursePageMark {};

// Keeps the tapped positions in order, so a test sees both which photo was tapped and when.
class RecordingPhotoDelegate : public MVCoursePhotoCellDelegate {
public:
    void photoClickedAtCell(MVCoursePhotoCell&, long index) override { indexes.push_back(index); }
    std::vector<long> indexes;
};

// Keeps the user objects themselves, so a test can check that the very buyer of the purchase was
// handed over.
class RecordingStudentsDelegate : public MVCourseStudentsCellDelegate {
public:
    void avatarClickedAtCell(MVCourseStudentsCell&, const std::shared_ptr<MVUserModel>& user) override {
        users.push_back(user);
    }
    std::vector<std::shared_ptr<MVUserModel>> users;
};

// Answers nothing: the optional tap is left out.
class SilentStudentsDelegate : public MVCourseStudentsCellDelegate {};

// Counts calls only; the operation passes nothing that could be kept.
class RecordingDetailDelegate : public MVCourseDetailCellDelegate {
public:
    void showAllClicked() override { ++taps; }
    int taps = 0;
};

// Makes photos, purchases and briefs of a chosen length. The brief helpers measure with the screen
// and language of the moment, so set both before calling them.
class CourseRowsTest : public CourseUITest {
protected:
    std::vector<std::shared_ptr<MVImageModel>> photos(size_t count) const {
        std::vector<std::shared_ptr<MVImageModel>> list;
        for (size_t i = 0; i < count; ++i)
            list.push_back(picture());
        return list;
    }
    // Makes purchases with deal ids from 7001 and buyer ids from 100. The buyers have names but no
    // pictures.
    static std::vector<std::shared_ptr<MVCourseDealInfoModel>> purchases(size_t count) {
        std::vector<std::shared_ptr<MVCourseDealInfoModel>> list;
        for (size_t i = 0; i < count; ++i) {
            auto purchase = MVCourseDealInfoModel::create();
            purchase->dealId = static_cast<int64_t>(7001 + i);
            purchase->buyerUser = MVUserModel::create();
            purchase->buyerUser->mid = static_cast<int64_t>(100 + i);
            purchase->buyerUser->name = "学生" + std::to_string(i);
            list.push_back(purchase);
        }
        return list;
    }
    // Whole lines of the text at the brief's width, as the platform lays them out.
    static int linesOf(const std::string& text) {
        ui::TextStyle style;
        style.font = ui::Font::systemFontOfSize(MVCourseDetailCell::kBriefFontSize);
        const bool pad = ui::Screen::main().isPad();
        // The caption column is wider on the pad and a little narrower in English. What is left of
        // the width is the brief's: on a 375-point phone in Chinese, 375 - 45 - 61 = 269 points.
        // These figures have to stay in step with the row's own constraints, or wrappedTo() makes
        // texts of the wrong length.
        const double captions = MVAppConfigManager::isChineseLanguage() ? (pad ? 73 : 61) : (pad ? 71 : 60);
        return ui::measureText(text, style, ui::Screen::main().size().width - 45 - captions).lineCount;
    }
    // A text of the characters that wraps to exactly the number of lines at the brief's width.
    static std::string wrappedTo(int lines, const std::string& unit) {
        std::string text;
        // Adds a unit as long as the text with it still fits, so the result is the longest
        // repetition within the line count. One more unit would start another line, which puts the
        // fold tests right at the limit.
        while (linesOf(text + unit) <= lines)
            text += unit;
        return text;
    }
};

std::string joinedLines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "\n" : "") + line + std::to_string(i + 1);
    return text;
}

} // namespace

// Checks the fixed sizes of the rows for four screens, then makes the rows in both languages and
// checks how many photos and buyers fit beside the caption and the count.
TEST_F(CourseRowsTest, GeometryFollowsTheScreenWidthAndThePadIdiom) {
    struct Case {
        double width;
        bool pad;
        double header;
        double caption, captionEn, photoCaptionEn;
        double photoSide, photoStep, buyerSide, buyerStep;
        double ownerHeight, photoHeight, studentsHeight, hasAvatarHeight, noAvatarHeight, buyerHeight;
        double gridSide;
        double briefFont;
    };
    // The header heights agree with 160/375 of the width, rounded: 414 * 160 / 375 = 176.64 gives
    // 177. A step is the item's side plus 15: 55 + 15 = 70 on a phone, 80 + 15 = 95 on the pad.
    // The grid side comes from the column rule, as in (414 - 4) / 3, rounded down to 136.
    const std::vector<Case> cases = {
        {320, false, 137, 61, 60, 64, 55, 70, 27, 42, 75, 75, 48, 70, 90, 65, 105, 15},
        {375, false, 160, 61, 60, 64, 55, 70, 27, 42, 75, 75, 48, 70, 90, 65, 123, 15},
        {414, false, 177, 61, 60, 64, 55, 70, 27, 42, 75, 75, 48, 70, 90, 65, 136, 15},
        // The pad: larger rows and the platform's fonts 3 points larger.
        {768, true, 328, 73, 71, 75, 80, 95, 36, 51, 90, 100, 68, 85, 110, 85, 152, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.width)) + (c.pad ? " pad" : " phone"));
        // Has to come before the calls below: they take no row, and mostly no width, and answer
        // for the screen in use.
        useScreen(c.width, c.pad);
        EXPECT_EQ(MVCourseDetailView::viewHeight(), c.header);
        EXPECT_EQ(MVCourseOwnerCell::cellHeight(), c.ownerHeight);
        EXPECT_EQ(MVCoursePhotoCell::cellHeight(), c.photoHeight);
        EXPECT_EQ(MVCourseStudentsCell::cellHeight(), c.studentsHeight);
        EXPECT_EQ(MVCourseHasAvatarCell::cellHeight(), c.hasAvatarHeight);
        EXPECT_EQ(MVCourseNoAvatarCell::cellHeight(), c.noAvatarHeight);
        EXPECT_EQ(MVCourseBuyerCell::cellHeight(), c.buyerHeight);
        EXPECT_EQ(MVCourseHeaderCell::cellHeight(), 40);
        EXPECT_EQ(MVCoursePhotoCell::itemSide(), c.photoSide);
        EXPECT_EQ(MVCoursePhotoCell::itemStep(), c.photoStep);
        EXPECT_EQ(MVCourseStudentsCell::itemSide(), c.buyerSide);
        EXPECT_EQ(MVCourseStudentsCell::itemStep(), c.buyerStep);
        EXPECT_EQ(MVCoursePhotosViewController::itemSide(c.width, c.pad), c.gridSide);

        for (bool chinese : {true, false}) {
            SCOPED_TRACE(chinese ? "Chinese" : "English");
            // The caption widths are fixed when a row is made, so the language is set before the
            // rows are created.
            setChinese(chinese);
            const double caption = chinese ? c.caption : c.captionEn;
            auto info = MVCourseDetailCell::cell();
            // The loop takes the addresses of the four constraints so that one check covers them
            // all; the captions must share one width for the facts to line up.
            for (const auto* width : {&info->sTimeLabelWidthCt(), &info->sPriceLabelWidthCt(),
                                      &info->sValidityLabelWidthCt(), &info->sBriefLabelWidthCt()})
                EXPECT_EQ((*width)->constant(), caption);
            EXPECT_EQ(info->briefLabel()->font().pointSize(), c.briefFont);
            EXPECT_EQ(info->sTimeLabel()->font().pointSize(), c.briefFont);
            auto buyers = MVCourseStudentsCell::cell();
            EXPECT_EQ(buyers->buyersTitleLabelWidthCt()->constant(), caption);
            auto strip = MVCoursePhotoCell::cell();
            // The photo strip has an English width of its own, as the page in view here is not one
            // that carries the mark.
            EXPECT_EQ(strip->sTitleLabelWidthCt()->constant(), chinese ? c.caption : c.photoCaptionEn);

            // Seven photos and seven buyers: the strips hold as many whole steps as the room after the caption
            // and before the count.
            strip->setFrame({0, 0, c.width, c.photoHeight});
            // The row is given its frame first, its photos next and the full display last; the
            // layout then counts against the real width.
            strip->setCellWithPhotos(photos(7), 7, nullptr);
            strip->setShowAllPhotos(true);
            strip->layoutIfNeeded();
            const double x0 = strip->sTitleLabelWidthCt()->constant() + 30;
            // The room lies between the end of the caption column and the count, whose width
            // depends on its digits. If the count were 10 points wide on a 375-point phone in
            // Chinese, 375 - 33 - 10 - 91 = 241 points would hold three steps of 70.
            const double room = c.width - 33 - strip->numLabel()->frame().width() - x0;
            const auto shown = std::min<size_t>(7, static_cast<size_t>(std::floor(room / c.photoStep)));
            // An ASSERT, because the loop below indexes up to this number.
            ASSERT_EQ(strip->photoImageViews().size(), shown);
            for (size_t i = 0; i < shown; ++i) {
                const auto frame = strip->photoImageViews()[i]->frame();
                // The first photo starts at the caption column's end and each next one a step
                // further: 91, 161, 231 for a Chinese phone.
                EXPECT_EQ(frame, (ui::Rect{x0 + static_cast<double>(i) * c.photoStep, 10, c.photoSide, c.photoSide}));
            }
            buyers->setFrame({0, 0, c.width, c.studentsHeight});
            // Twelve buyers are more than fit on the narrow screens, and the two-digit count takes
            // its share of the room.
            buyers->setCellWithStudents(purchases(12), 12, nullptr);
            const double bx0 = caption + 30;
            const double broom = c.width - 33 - buyers->numLabel()->frame().width() - bx0;
            const auto buyersShown = std::min<size_t>(12, static_cast<size_t>(std::floor(broom / c.buyerStep)));
            ASSERT_EQ(buyers->avatarImageViews().size(), buyersShown);
            // Checking the last avatar is enough to catch a wrong start or step, since every step
            // before it adds to its place. With five shown on a Chinese phone it would stand at 91
            // + 4 * 42 = 259.
            EXPECT_EQ(
                buyers->avatarImageViews().back()->frame(),
                (ui::Rect{bx0 + static_cast<double>(buyersShown - 1) * c.buyerStep, 10, c.buyerSide, c.buyerSide}));
        }
    }
}

// Shows that the strip's English caption width depends on the page on the screen at the moment the
// strip is made.
TEST_F(CourseRowsTest, PhotoStripCaptionFollowsThePageInViewWhenMade) {
    setChinese(false);
    // The marked page is put on the screen first and the strip made after it; the other way round,
    // the strip would be made for the page before.
    useScreen(375, false, std::make_shared<TeacherCoursePage>());
    EXPECT_EQ(MVCoursePhotoCell::cell()->sTitleLabelWidthCt()->constant(), 60);
    useScreen(768, true, std::make_shared<TeacherCoursePage>());
    EXPECT_EQ(MVCoursePhotoCell::cell()->sTitleLabelWidthCt()->constant(), 71);
    // Made elsewhere: the wider English caption.
    useScreen(375, false);
    auto strip = MVCoursePhotoCell::cell();
    EXPECT_EQ(strip->sTitleLabelWidthCt()->constant(), 64);
    EXPECT_EQ(strip->sTitleLabel()->text(), "Photos");
    setChinese(true);
    EXPECT_EQ(MVCoursePhotoCell::cell()->sTitleLabel()->text(), "课程图片");
}

// Tries the counting rule alone with awkward numbers, then once in a real row. Folded, the strip
// shows up to three photos whatever the room; with all shown, only whole steps that fit are
// counted.
TEST_F(CourseRowsTest, PhotoCountIsLimitedByTheRoomOnlyWhenAllShow) {
    struct Case {
        size_t photos;
        double room;
        double step;
        bool showAll;
        size_t shown;
    };
    // A step counts only if it fits entirely: 69.9 points hold none and 70 hold one. No room or
    // negative room gives zero. The huge value must be limited to the number of photos before it
    // becomes an integer, since converting 1e300 is undefined in C++, and NaN, which fails every
    // ordering comparison, has to end as zero too.
    const std::vector<Case> cases = {
        // 320 points, Chinese, a count 10 points wide: (320 - 33 - 10 - 91) / 70 = 2.66.
        {7, 320 - 33 - 10 - 91, 70, true, 2},
        {7, 320 - 33 - 10 - 91, 70, false, 3},
        {2, 500, 70, false, 2},
        {2, 500, 70, true, 2},
        {7, 69.9, 70, true, 0},
        {7, -40, 70, true, 0},
        {7, 70, 70, true, 1},
        {0, 500, 70, true, 0},
        {7, 1e300, 70, true, 7},
        {7, std::nan(""), 70, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.photos) + " photos in " + std::to_string(c.room));
        EXPECT_EQ(MVCoursePhotoCell::shownCount(c.photos, c.room, c.step, c.showAll), c.shown);
    }

    // The row itself on a 320-point phone: two of seven with all shown, three folded.
    useScreen(320, false);
    auto strip = MVCoursePhotoCell::cell();
    strip->setFrame({0, 0, 320, 75});
    // No word about showing all photos yet, so the strip is folded and takes three of the seven.
    strip->setCellWithPhotos(photos(7), 7, nullptr);
    EXPECT_EQ(strip->numLabel()->text(), "7");
    EXPECT_EQ(strip->photoImageViews().size(), 3u);
    strip->setShowAllPhotos(true);
    // The room depends on the width the count label gets, so the strip is laid out before its
    // photos are counted again.
    strip->layoutIfNeeded();
    EXPECT_EQ(strip->photoImageViews().size(), 2u);
}

// Refills the strips with fewer, no and again more items. Views that are not needed leave the row
// but stay in a cache, and are taken from there before new ones are made.
TEST_F(CourseRowsTest, StripsRefilledWithFewerItemsReuseTheirViewsAndDropTheRest) {
    auto strip = MVCoursePhotoCell::cell();
    strip->setFrame({0, 0, 375, 75});
    strip->setCellWithPhotos(photos(3), 3, nullptr);
    // A copy of the list of views. It keeps them alive and lets the test recognise them after the
    // strip has changed its own list.
    const auto first = strip->photoImageViews();
    ASSERT_EQ(first.size(), 3u);
    strip->setCellWithPhotos(photos(1), 1, nullptr);
    ASSERT_EQ(strip->photoImageViews().size(), 1u);
    // The view at the front keeps its place, so only the surplus ones leave the row.
    EXPECT_EQ(strip->photoImageViews()[0], first[0]);
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_EQ(first[i]->superview(), nullptr);
    // Three views less the one in use leaves two in the cache.
    EXPECT_EQ(strip->photoImageViewsCache().size(), 2u);
    // No photos at all: nothing shows and nothing new is made.
    strip->setCellWithPhotos({}, 0, nullptr);
    EXPECT_TRUE(strip->photoImageViews().empty());
    strip->setCellWithPhotos(photos(3), 3, nullptr);
    ASSERT_EQ(strip->photoImageViews().size(), 3u);
    // Each view must be one of the first three. The order in which they come back from the cache
    // is left open.
    for (const auto& view : strip->photoImageViews())
        EXPECT_NE(std::find(first.begin(), first.end(), view), first.end());
    // All three are in use again, so a view is never both shown and kept as a spare.
    EXPECT_TRUE(strip->photoImageViewsCache().empty());

    auto buyers = MVCourseStudentsCell::cell();
    buyers->setFrame({0, 0, 375, 48});
    buyers->setCellWithStudents(purchases(5), 5, nullptr);
    const auto avatars = buyers->avatarImageViews();
    ASSERT_EQ(avatars.size(), 5u);
    buyers->setCellWithStudents(purchases(2), 2, nullptr);
    ASSERT_EQ(buyers->avatarImageViews().size(), 2u);
    EXPECT_EQ(buyers->avatarImageViews()[0], avatars[0]);
    // The spare avatars have left the row and are not merely hidden.
    EXPECT_EQ(avatars[4]->superview(), nullptr);
    // A purchase the reply carried no buyer for shows the default head, not the former buyer's picture.
    auto missing = purchases(1);
    missing[0]->buyerUser = nullptr;
    buyers->setCellWithStudents(missing, 1, nullptr);
    ASSERT_EQ(buyers->avatarImageViews().size(), 1u);
    // The view is a reused one, so an address from an earlier buyer would show here if the row did
    // not clear it.
    EXPECT_FALSE(buyers->avatarImageViews()[0]->avatarUrl());
}

// Taps go through the driver to the views themselves, so the rows have to be in the window.
// Covered are a present delegate, one that has gone, and one without the optional operation.
TEST_F(CourseRowsTest, StripTapsTellTheDelegateTheItem) {
    auto photoDelegate = std::make_shared<RecordingPhotoDelegate>();
    auto strip = MVCoursePhotoCell::cell();
    strip->setFrame({0, 0, 375, 75});
    window->addSubview(strip);
    strip->setCellWithPhotos(photos(3), 3, photoDelegate);
    ASSERT_TRUE(driver->tap(strip->photoImageViews()[2]));
    ASSERT_TRUE(driver->tap(strip->photoImageViews()[0]));
    // Positions count from zero and come in the order of the taps.
    EXPECT_EQ(photoDelegate->indexes, (std::vector<long>{2, 0}));
    // A delegate that has gone is not told.
    photoDelegate.reset();
    // The row holds its delegate weakly: resetting the test's pointer ends it, and the tap is
    // still taken without calling anyone.
    EXPECT_TRUE(driver->tap(strip->photoImageViews()[1]));

    auto studentsDelegate = std::make_shared<RecordingStudentsDelegate>();
    auto buyers = MVCourseStudentsCell::cell();
    buyers->setFrame({0, 100, 375, 48});
    window->addSubview(buyers);
    auto list = purchases(3);
    // The middle purchase loses its buyer but still takes up a place, so the third avatar must
    // keep pointing to the third purchase.
    list[1]->buyerUser = nullptr;
    buyers->setCellWithStudents(list, 3, studentsDelegate);
    ASSERT_TRUE(driver->tap(buyers->avatarImageViews()[2]));
    // No buyer: nobody to open.
    ASSERT_TRUE(driver->tap(buyers->avatarImageViews()[1]));
    // Two taps, one call: the avatar without a buyer is tapped but reports nothing.
    ASSERT_EQ(studentsDelegate->users.size(), 1u);
    EXPECT_EQ(studentsDelegate->users[0], list[2]->buyerUser);
    // A delegate without the optional operation is fine.
    auto silent = std::make_shared<SilentStudentsDelegate>();
    // The inherited operation is used here, so leaving it out must not disturb the tap. The
    // delegate stays alive in the local during the tap.
    buyers->setCellWithStudents(purchases(1), 1, silent);
    EXPECT_TRUE(driver->tap(buyers->avatarImageViews()[0]));
}

// Runs each text on a phone and on a pad, folded and unfolded. A brief of up to five measured
// lines shows whole; a longer one folds to five lines with a hint below.
TEST_F(CourseRowsTest, BriefFoldsAfterFiveMeasuredLinesInChineseAndLatin) {
    // The text is a function, not a string, because how many characters fill a line depends on the
    // screen and language of the round that uses it.
    struct Case {
        const char* name;
        bool chinese;
        std::function<std::string()> text;
        bool isLong;
    };
    // Chinese briefs wrap by width; Latin ones here break at their line ends. The texts are made for the screen
    // and the language in use.
    const std::vector<Case> cases = {
        {"Chinese, four lines", true, [] { return wrappedTo(4, "课"); }, false},
        {"Chinese, exactly five lines", true, [] { return wrappedTo(5, "课"); }, false},
        {"Chinese, five lines and a character", true, [] { return wrappedTo(5, "课") + "程"; }, true},
        {"Chinese with punctuation, six lines", true, [] { return wrappedTo(6, "每天练习，"); }, true},
        {"Latin, five lines", false, [] { return joinedLines(5, "Line "); }, false},
        {"Latin, six lines", false, [] { return joinedLines(6, "Line "); }, true},
        {"Latin, wrapped to five", false, [] { return wrappedTo(5, "word "); }, false},
        // A picture character makes its line taller than the font's own line: five such lines are still five.
        {"five lines with emoji", false, [] { return joinedLines(5, "A\U0001F600 "); }, false},
        {"six lines with emoji", false, [] { return joinedLines(6, "A\U0001F600 "); }, true},
        {"empty", true, [] { return std::string(); }, false},
    };
    for (bool pad : {false, true}) {
        useScreen(pad ? 768 : 375, pad);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (pad ? " on a pad" : ""));
            // Set before the text is made, since wrappedTo() measures with the caption width of
            // the language in use.
            setChinese(c.chinese);
            const std::string text = c.text();
            EXPECT_EQ(MVCourseDetailCell::isLongWithText(text), c.isLong);
            // The full name is needed because the new variable is itself called course and hides
            // the fixture's function from its own name on.
            auto course = CourseUITest::course(1, "课程");
            course->text = text;
            EXPECT_EQ(MVCourseDetailCell::isBriefLongWithCourse(course), c.isLong);
            const double measured = MVCourseDetailCell::briefLabelHeightWithText(text);
            const double line = MVCourseDetailCell::briefLineHeightWithText(text);
            auto row = MVCourseDetailCell::cell();
            // One row serves all rounds of a text, so unfolding must also undo the line limit, the
            // height and the margin that folding set.
            for (bool showAll : {false, true}) {
                row->setCellWithCourse(course, 9, showAll, nullptr);
                row->layoutIfNeeded();
                const bool folded = c.isLong && !showAll;
                // Folded, the height is exactly five of the text's own lines and is not rounded.
                // Whole, it is the measured height rounded up, so that the last line is not cut.
                EXPECT_DOUBLE_EQ(row->briefLabelHeightCt()->constant(), folded ? 5 * line : std::ceil(measured));
                // The larger margin, 39 against 15, makes room for the hint under the folded
                // brief.
                EXPECT_EQ(row->briefLabelBottomCt()->constant(), folded ? 39 : 15);
                EXPECT_EQ(row->showAllLabel()->isHidden(), !folded);
                // The hint goes when the brief is open, but the button stays on every long brief,
                // folded or not.
                EXPECT_EQ(row->bnShowAll()->isHidden(), !c.isLong);
                // Zero means no limit on the number of lines.
                EXPECT_EQ(row->briefLabel()->numberOfLines(), folded ? 5 : 0);
                // The folded brief holds exactly five of its lines.
                if (folded) {
                    // Measures again with the label's real font and width, so that the text is
                    // checked as the row draws it and not only by the row's own figures.
                    ui::TextStyle style;
                    style.font = row->briefLabel()->font();
                    style.numberOfLines = 5;
                    EXPECT_NEAR(ui::measureText(text, style, row->briefLabel()->frame().width()).size.height, 5 * line,
                                0.01);
                }
            }
        }
    }
    // On a pad the brief is measured at the pad's caption column, where it shows: measured any wider, its last
    // line would be cut off.
    useScreen(768, true);
    setChinese(true);
    {
        auto padRow = MVCourseDetailCell::cell();
        padRow->setFrame({0, 0, 768, 400});
        auto padCourse = CourseUITest::course(1, "课程");
        padCourse->text = wrappedTo(3, "课");
        padRow->setCellWithCourse(padCourse, 0, true, nullptr);
        padRow->layoutIfNeeded();
        // 768 - 45 - 73 = 650 points, the width that wrappedTo() used for the pad. The line count
        // below holds only while the two agree.
        EXPECT_EQ(padRow->briefLabel()->frame().width(), 768 - 45 - 73);
        ui::TextStyle style;
        style.font = padRow->briefLabel()->font();
        const auto shown = ui::measureText(*padCourse->text, style, padRow->briefLabel()->frame().width());
        EXPECT_EQ(shown.lineCount, 3);
        EXPECT_EQ(padRow->briefLabelHeightCt()->constant(), std::ceil(shown.size.height));
    }
    // The measured height is what the rows show, at the width they show it.
    useScreen(375, false);
    setChinese(true);
    auto row = MVCourseDetailCell::cell();
    // The row is made taller than its content on purpose, to see that the facts do not drift down
    // or spread.
    row->setFrame({0, 0, 375, 300});
    auto course = CourseUITest::course(1, "课程");
    course->text = wrappedTo(3, "课");
    row->setCellWithCourse(course, 0, false, nullptr);
    row->layoutIfNeeded();
    // The phone's brief width is 375 - 45 - 61 = 269 points.
    EXPECT_EQ(row->briefLabel()->frame().width(), 375 - 45 - 61);
    row->heightToFit();
    // A taller row keeps its facts at the top.
    const auto brief = row->briefLabel()->frame();
    EXPECT_EQ(row->sTimeLabel()->frame().origin.y, 15);
    EXPECT_EQ(brief.height(), std::ceil(MVCourseDetailCell::briefLabelHeightWithText(course->text.value_or(""))));
    // The row ends 15 points below the brief, rounded up to a whole point.
    EXPECT_EQ(row->cellHeight(), std::ceil(brief.origin.y + brief.height() + 15));
    // Folded, the row is as tall as five lines and the hint.
    course->text = wrappedTo(9, "课");
    // The course object was changed in place, and the row does not watch it, so it has to be set
    // again before measuring.
    row->setCellWithCourse(course, 0, false, nullptr);
    row->heightToFit();
    // heightToFit() works out the height but the test sets the frame itself, and only after the
    // layout can the hint's place be read.
    row->setFrame({0, 0, 375, row->cellHeight()});
    row->layoutIfNeeded();
    // The brief's top, five lines of this text and the 39 points that hold the hint, rounded up
    // together.
    EXPECT_EQ(row->cellHeight(), std::ceil(row->briefLabel()->frame().origin.y +
                                           5 * MVCourseDetailCell::briefLineHeightWithText(*course->text) + 39));
    EXPECT_LT(row->showAllLabel()->frame().origin.y + row->showAllLabel()->frame().height(), row->cellHeight());
}

// Ties the fold rule to the text measurement: the height of a line is taken from the text's total,
// not from the font.
TEST_F(CourseRowsTest, AChineseLineMeasuresAsTheFoldRuleCountsIt) {
    // The fold counts the text's own lines; the font's line height is only the fallback for no lines.
    const std::string text = wrappedTo(5, "课");
    ui::TextStyle style;
    style.font = ui::Font::systemFontOfSize(15);
    // Uses the phone's Chinese brief width, 269 points, which is also what wrappedTo() measured
    // with. With another width the text might not have five lines.
    const auto metrics = ui::measureText(text, style, 375 - 45 - 61);
    ASSERT_EQ(metrics.lineCount, 5);
    EXPECT_DOUBLE_EQ(MVCourseDetailCell::briefLineHeightWithText(text), metrics.size.height / 5);
    EXPECT_DOUBLE_EQ(MVCourseDetailCell::briefLineHeightWithText(""), style.font.lineHeight());
    // The emoji case above is the one the font's line height gets wrong here: five lines measure more than five
    // font lines, rounded up.
    const std::string emoji = joinedLines(5, "A\U0001F600 ");
    EXPECT_GT(MVCourseDetailCell::briefLabelHeightWithText(emoji), std::ceil(5 * style.font.lineHeight()));
}

// Checks which stamp a course gets, then the facts in Chinese and in English, including a course
// without a time limit and one with a former price.
TEST_F(CourseRowsTest, InfoRowShowsTheCourseFactsAndItsStamp) {
    // A null stamp stands for a course that is neither paused nor full; otherwise it is the skin
    // key of the expected image.
    struct Case {
        bool shut, full, chinese;
        const char* stamp;
    };
    const std::vector<Case> cases = {
        {false, false, true, nullptr},
        {true, false, true, "icon_course_stop_cn"},
        {false, true, true, "icon_course_full_cn"},
        // Paused wins over full.
        {true, true, true, "icon_course_stop_cn"},
        {true, true, false, "icon_course_stop_en"},
        {false, true, false, "icon_course_full_en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stamp ? c.stamp : "no stamp") + (c.chinese ? " zh" : " en"));
        setChinese(c.chinese);
        auto row = MVCourseDetailCell::cell();
        auto course = CourseUITest::course(5, "Phonics");
        course->isShut = c.shut;
        course->isFull = c.full;
        row->setCellWithCourse(course, 0, false, nullptr);
        EXPECT_EQ(row->stopImageView()->isHidden(), c.stamp == nullptr);
        if (c.stamp) {
            ASSERT_TRUE(row->stopImageView()->image());
            // The stamp must be the image the skin gives for that key, so the wrong language shows
            // up as a different image.
            EXPECT_EQ(row->stopImageView()->image(), QBSkin::sharedManager()->imageForKey(c.stamp));
        }
    }

    setChinese(true);
    auto row = MVCourseDetailCell::cell();
    EXPECT_EQ(row->sTimeLabel()->text(), "课程时长");
    EXPECT_EQ(row->sPriceLabel()->text(), "课程总价");
    EXPECT_EQ(row->sValidityLabel()->text(), "有效期限");
    EXPECT_EQ(row->sBriefLabel()->text(), "课程简介");
    EXPECT_EQ(row->showAllLabel()->text(), "展开全部...");
    auto course = CourseUITest::course(5, "Phonics");
    // Zero means no time limit, which the row puts into words and not as a number of days.
    course->period = 0;
    // Amounts are in hundredths and the part below a whole yuan is dropped: 2999 shows as 29, not
    // 30.
    course->normalPrice = 2999;
    auto delegate = std::make_shared<RecordingDetailDelegate>();
    row->setCellWithCourse(course, 77, false, delegate);
    EXPECT_EQ(row->referId(), 77);
    EXPECT_EQ(row->course(), course);
    EXPECT_EQ(row->timeLabel()->text(), "29分钟");
    EXPECT_EQ(row->priceLabel()->text(), "￥19");
    // No limit rather than "0天".
    EXPECT_EQ(row->validityLabel()->text(), "永久有效");
    ASSERT_FALSE(row->originalPriceLabel()->isHidden());
    const auto& struck = row->originalPriceLabel()->attributedText();
    ASSERT_TRUE(struck);
    EXPECT_EQ(struck->string(), "￥29");
    // A single run means that the line through the price and its colour cover the whole text.
    ASSERT_EQ(struck->runs().size(), 1u);
    const auto& attributes = struck->runs()[0].attributes;
    EXPECT_TRUE(attributes.strikethrough);
    EXPECT_EQ(attributes.color, ui::Color::fromHex(0x929292));
    EXPECT_EQ(attributes.strikethroughColor, ui::Color::fromHex(0x929292));
    EXPECT_EQ(attributes.font->pointSize(), 14);
    // No discount: the former price goes.
    course->normalPrice = 0;
    // The same row is filled again, so it has to take back the struck price it showed a moment
    // ago.
    row->setCellWithCourse(course, 77, false, delegate);
    EXPECT_TRUE(row->originalPriceLabel()->isHidden());
    EXPECT_TRUE(row->separatorTopHidden() && row->separatorMiddleHidden() && row->separatorBottomHidden());
    EXPECT_EQ(row->contentViewHighlightedColor(), ui::Color::whiteColor());

    setChinese(false);
    auto english = MVCourseDetailCell::cell();
    // A new row, because the captions are put in when a row is made. The course is the one used
    // above, still without a limit.
    english->setCellWithCourse(course, 0, false, nullptr);
    EXPECT_EQ(english->timeLabel()->text(), "29 min");
    // The two interfaces use different signs: the wide one in Chinese, the narrow one in English.
    // They look alike but are different characters.
    EXPECT_EQ(english->priceLabel()->text(), "¥19");
    EXPECT_EQ(english->validityLabel()->text(), "No expiry");
    course->period = 7;
    english->setCellWithCourse(course, 0, false, nullptr);
    EXPECT_EQ(english->validityLabel()->text(), "7 days");
    EXPECT_EQ(english->sTimeLabel()->text(), "Length");
}

// Checks the two buttons of the info row: one tells the delegate, the other opens the course rules
// by itself.
TEST_F(CourseRowsTest, InfoRowTapsReachTheDelegateAndTheCourseRules) {
    auto delegate = std::make_shared<RecordingDetailDelegate>();
    auto row = MVCourseDetailCell::cell();
    row->setFrame({0, 64, 375, 300});
    // The row sits in the home screen's view, so that the page it opens lands on the navigation
    // stack that is read below.
    home->view()->addSubview(row);
    auto course = CourseUITest::course(5, "Phonics");
    // Eight lines are more than five, so the brief folds and its button can be tapped.
    course->text = wrappedTo(8, "课");
    row->setCellWithCourse(course, 0, false, delegate);
    row->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(row->bnShowAll()));
    EXPECT_EQ(delegate->taps, 1);
    delegate.reset();
    // Calls the handler directly after the delegate has gone; the row must find nobody to tell and
    // simply return.
    row->onShowAll();

    ASSERT_TRUE(driver->tap(row->bnValidity()));
    driver->settle();
    auto rules = std::dynamic_pointer_cast<MVWebViewController>(navigation->topViewController());
    ASSERT_TRUE(rules);
    // Only the path of the page is looked for, so the host and any parameters may differ.
    EXPECT_NE(rules->URLString().find("vosel/web/moravin/help/courserule.html"), std::string::npos);
}

// Fills one row with teachers of different kinds, so both the flag and the space it takes have to
// be set back each time.
TEST_F(CourseRowsTest, OwnerRowShowsTheSignedFlagOnlyForSignedTeachers) {
    struct Case {
        int64_t signedType;
        double width, gap;
    };
    // Only the value 1 counts as signed. The 2 shows that the row compares the value and does not
    // just look for something other than zero. Without the flag its width and gap shrink to 0, so
    // the name moves to the left.
    const std::vector<Case> cases = {{1, 14, 5}, {2, 0, 0}, {0, 0, 0}};
    auto row = MVCourseOwnerCell::cell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signedType);
        auto lily = teacher(3100, "Lily");
        // The kind is kept from bit 16 upwards: 1 becomes 65536 and 2 becomes 131072.
        lily->specialType = c.signedType << 16;
        // The signature is trimmed at both ends, including line breaks, the tab and the wide
        // Chinese space U+3000, while the space inside the text stays.
        lily->sign = " \n\tHello, 我是Lily。\u3000\n";
        lily->status = 2;
        lily->avatarThumbUrl = pictureUrl();
        row->setCellWithTeacher(lily);
        EXPECT_EQ(row->signedFlagImageView()->isHidden(), c.width == 0);
        EXPECT_EQ(row->signedFlagImageViewWidthCt()->constant(), c.width);
        EXPECT_EQ(row->signedFlagImageViewRightCt()->constant(), c.gap);
        EXPECT_EQ(row->nameLabel()->text(), "Lily");
        EXPECT_EQ(row->signLabel()->text(), "Hello, 我是Lily。");
        EXPECT_EQ(row->avatarImageView()->status(), 2);
        EXPECT_EQ(row->avatarImageView()->avatarUrl(), pictureUrl());
    }
    // Changes the status alone; the rest of the row, such as the name, has to stay as it was.
    row->setStatusWithStatus(3);
    EXPECT_EQ(row->avatarImageView()->status(), 3);
    EXPECT_EQ(row->nameLabel()->text(), "Lily");
    // Nobody: an empty row rather than the former teacher.
    row->setCellWithTeacher(nullptr);
    EXPECT_EQ(row->nameLabel()->text(), "");
    EXPECT_TRUE(row->signedFlagImageView()->isHidden());
}

// Checks which flag stands before the course's name. The host can switch off Hot but not the
// official flag.
TEST_F(CourseRowsTest, HasAvatarRowFlagFollowsBannerTypeAndTheHostsWish) {
    struct Case {
        const char* name;
        int64_t type;
        int64_t banner;
        bool hideHot;
        std::optional<std::string> flag;
    };
    // Hot follows a banner above zero, and 5 counts the same as 1. An official course shows its
    // own word whether or not the host hides Hot. The cases run through one row, so each also has
    // to clear the flag of the case before.
    const std::vector<Case> cases = {
        {"plain course", 0, 0, false, std::nullopt},
        {"featured course", 0, 1, false, "Hot"},
        {"featured course, strongly", 0, 5, false, "Hot"},
        {"featured course in a host without Hot", 0, 1, true, std::nullopt},
        {"official course", 1, 0, false, "官方"},
        {"official course in a host without Hot", 1, 0, true, "官方"},
    };
    auto row = MVCourseHasAvatarCell::cell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = course(1, "Phonics", c.type);
        item->banner = c.banner;
        row->setHideHotFlagView(c.hideHot);
        row->setCellWithCourse(item);
        EXPECT_EQ(row->hotFlagView()->isHidden(), !c.flag);
        if (c.flag) {
            EXPECT_EQ(row->hotFlagLabel()->text(), *c.flag);
            // The flag is as wide as its word plus 8 points, so the width follows the text and is
            // not a constant.
            EXPECT_DOUBLE_EQ(row->hotFlagViewWidth()->constant(), row->hotFlagLabel()->frame().width() + 8);
            EXPECT_GT(row->hotFlagLabel()->frame().width(), 0);
            EXPECT_EQ(row->courseNameLeadingCt()->constant(), 8);
        } else {
            EXPECT_EQ(row->hotFlagViewWidth()->constant(), 0);
            // Without a flag both its width and the gap before the name are 0, which lets the name
            // start at the row's left text edge.
            EXPECT_EQ(row->courseNameLeadingCt()->constant(), 0);
        }
    }
    // The wish applies at once to the course shown.
    auto featured = course(1, "Phonics");
    featured->banner = 1;
    row->setHideHotFlagView(false);
    row->setCellWithCourse(featured);
    EXPECT_FALSE(row->hotFlagView()->isHidden());
    // The course is not set again after this call: the row has to work out its flag anew from the
    // course it already holds.
    row->setHideHotFlagView(true);
    EXPECT_TRUE(row->hotFlagView()->isHidden());
    EXPECT_EQ(row->hotFlagViewWidth()->constant(), 0);
    EXPECT_EQ(row->hotFlagView()->layer().cornerRadius(), 4);
    EXPECT_TRUE(row->hotFlagView()->clipsToBounds());
}

// Sends the same courses through both kinds of list row and compares price, time, sales and
// picture. The rows are made once, outside the loop, so anything left over from the former course
// shows up as a failure.
TEST_F(CourseRowsTest, CourseRowsShowPriceTimeSalesAndPicture) {
    auto lily = teacher(3100, "Lily");
    lily->avatarThumbUrl = pictureUrl();
    lily->nominalPrice = 100;
    struct Case {
        const char* name;
        int64_t type;
        int64_t sellNum;
        bool withPictures;
        std::optional<std::string> tip;
    };
    // The order matters. The course without photos comes after one that has them, and so does the
    // official one without pictures, so the reused rows have something to clear. No sales means no
    // tip at all.
    const std::vector<Case> cases = {
        {"teacher-made, unsold", 0, 0, true, std::nullopt},
        {"teacher-made, one sale", 0, 1, true, "已售1份"},
        {"teacher-made without photos", 0, 12, false, "已售12份"},
        {"official", 1, 3, true, "已售3份"},
        {"official without intro pictures", 1, 0, false, std::nullopt},
    };
    auto hasAvatar = MVCourseHasAvatarCell::cell();
    auto noAvatar = MVCourseNoAvatarCell::cell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = course(8, "Everyday English", c.type);
        item->sellNum = c.sellNum;
        if (c.type == 0)
            item->teacher = lily;
        // Both picture lists are filled, because a teacher's course and an official one need not
        // take their picture from the same list.
        if (c.withPictures) {
            item->mvImages = {picture()};
            item->introPics = {picture()};
        }
        hasAvatar->setCellWithCourse(item);
        noAvatar->setCellInUserDetailWithCourse(item);
        const bool official = c.type == 1;
        // The two pictures share a place in the row: a teacher's course shows the teacher's head,
        // an official one its intro picture, and never both.
        EXPECT_EQ(hasAvatar->avatarImageView()->isHidden(), official);
        EXPECT_EQ(hasAvatar->officialIntroPicImageView()->isHidden(), !official);
        if (!official)
            EXPECT_EQ(hasAvatar->avatarImageView()->avatarUrl(), pictureUrl());
        if (official) {
            EXPECT_EQ(hasAvatar->officialIntroPicImageView()->imageUrl(),
                      c.withPictures ? std::optional<std::string>(pictureUrl()) : std::nullopt);
            if (!c.withPictures)
                EXPECT_EQ(hasAvatar->officialIntroPicImageView()->backgroundColor(), ui::Color::fromHex(0xE5E5E5));
        }
        // This row has a single picture view for both kinds, which must lose its address when the
        // course has no picture.
        EXPECT_EQ(noAvatar->picImageView()->imageUrl(),
                  c.withPictures ? std::optional<std::string>(pictureUrl()) : std::nullopt);
        if (!c.withPictures) {
            EXPECT_EQ(noAvatar->picImageView()->backgroundColor(), ui::Color::fromHex(0xE5E5E5));
            // The picture of the course the reused row showed before is gone.
            EXPECT_FALSE(noAvatar->picImageView()->image());
        }
        EXPECT_EQ(noAvatar->officialFlagView()->isHidden(), !official);
        // The gap after the flag is 10 points here, against 8 in the row with the avatar; the
        // flag's width follows the same rule of text plus 8.
        EXPECT_EQ(noAvatar->courseNameLabelLeadingCt()->constant(), official ? 10 : 0);
        EXPECT_EQ(noAvatar->officialFlagViewWidthCt()->constant(),
                  official ? noAvatar->officialFlagLabel()->frame().width() + 8 : 0);
        // Loops over the addresses of the two rows' labels, so that one check holds both rows to
        // the same text.
        for (const auto* texts : {&hasAvatar->courseNameLabel(), &noAvatar->courseNameLabel()})
            EXPECT_EQ((*texts)->text(), "Everyday English");
        for (const auto* price : {&hasAvatar->priceLabel(), &noAvatar->priceLabel()})
            EXPECT_EQ((*price)->text(), "￥19");
        for (const auto* time : {&hasAvatar->timeLabel(), &noAvatar->timeLabel()})
            EXPECT_EQ((*time)->text(), "29分钟");
        for (const auto* tip : {&hasAvatar->tipLabel(), &noAvatar->tipLabel()}) {
            EXPECT_EQ((*tip)->isHidden(), !c.tip);
            if (c.tip)
                EXPECT_EQ((*tip)->text(), *c.tip);
        }
        // Lily's list price makes 29 minutes worth 29 yuan; an official course without a teacher has none.
        for (const auto* original : {&hasAvatar->originalPriceLabel(), &noAvatar->originalPriceLabel()}) {
            // The former price comes from the teacher's list price, so it is hidden exactly for
            // the official cases, which have no teacher.
            EXPECT_EQ((*original)->isHidden(), official);
            if (!official)
                EXPECT_EQ((*original)->text(), "￥29");
        }
    }
    // The last case of the loop was official, so the row still shows that flag.
    EXPECT_EQ(noAvatar->officialFlagLabel()->text(), "官方");
    EXPECT_EQ(noAvatar->picImageView()->layer().borderWidth(), 0.5);
    EXPECT_EQ(noAvatar->picImageView()->layer().borderColor(), ui::Color::fromHex(0xD0D0D0));
    EXPECT_TRUE(noAvatar->separatorTopHidden() && noAvatar->separatorBottomHidden());
    EXPECT_TRUE(hasAvatar->separatorTopHidden() && hasAvatar->separatorBottomHidden());
}

// Opens the teacher's page from the avatar, then tries the same course without its teacher.
TEST_F(CourseRowsTest, AvatarTapOpensTheTeachersPageOnTheScreenInView) {
    auto row = MVCourseHasAvatarCell::cell();
    row->setFrame({0, 64, 375, 70});
    home->view()->addSubview(row);
    auto item = course(8, "Everyday English");
    item->teacher = teacher(3100, "Lily");
    row->setCellWithCourse(item);
    // The avatar has to have its place before it can be hit by a tap.
    row->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(row->avatarImageView()));
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVTeacherDetailController>(navigation->topViewController());
    ASSERT_TRUE(page);
    // The page gets the teacher object the course holds, so nothing has to be looked up by id.
    EXPECT_EQ(page->teacher(), item->teacher);
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    // A course without its teacher joined opens nothing.
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    item->teacher = nullptr;
    // The course was changed in place and not set again, so the handler has to look at the teacher
    // at the moment of the tap. It is called directly here.
    row->avatarImageViewClicked();
    driver->settle();
    // Only the home screen is on the stack, so nothing was pushed.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// Fills a buyer's row, then fills it again with a purchase that has lost its buyer.
TEST_F(CourseRowsTest, BuyerRowShowsMinutesBoughtAndUsed) {
    auto row = MVCourseBuyerCell::cell();
    auto purchase = MVCourseDealInfoModel::create();
    purchase->duration = 3600;
    purchase->left = 1830;
    purchase->buyerUser = MVUserModel::create();
    purchase->buyerUser->mid = 100001;
    purchase->buyerUser->name = "演示学生";
    // With both a name and an alias present, the alias is the one shown.
    purchase->buyerUser->alias = "小明";
    purchase->buyerUser->avatarThumbUrl = pictureUrl();
    row->setCellWithDealInfo(purchase);
    EXPECT_EQ(row->nameLabel()->text(), "小明");
    EXPECT_EQ(row->totalLabel()->text(), "购买60分钟");
    // 3600 - 1830 = 1770 seconds used, which is 29.5 minutes; the half is dropped.
    EXPECT_EQ(row->learnLabel()->text(), "完成29分钟");
    EXPECT_EQ(row->avatarImageView()->avatarUrl(), pictureUrl());
    EXPECT_TRUE(row->separatorTopHidden());
    EXPECT_TRUE(row->separatorMiddleHidden());
    EXPECT_FALSE(row->separatorBottomHidden());
    // The buyer the reply left out: no former name stays.
    purchase->buyerUser = nullptr;
    row->setCellWithDealInfo(purchase);
    EXPECT_EQ(row->nameLabel()->text(), "");
}

// Checks the header at two widths, with its cover, the dark veil over it and the title, and then
// stretches it as pulling the page down does.
TEST_F(CourseRowsTest, HeaderShowsTitleOverTheVeiledCoverAtEverySize) {
    for (double width : {375.0, 414.0}) {
        useScreen(width, false);
        auto header = MVCourseDetailView::detailView();
        EXPECT_EQ(header->frame().height(), width == 375 ? 160 : 177);
        auto item = course(5, "Everyday English with Lily");
        item->subject = MVCourseSubjectModel::create();
        item->subject->coverImageUrl = pictureUrl();
        header->setViewWithCourseDetail(item);
        EXPECT_EQ(header->courseDetail(), item);
        EXPECT_EQ(header->titleLbael()->text(), "Everyday English with Lily");
        EXPECT_EQ(header->coverImageView()->imageUrl(), pictureUrl());
        EXPECT_TRUE(header->coverImageView()->clipsToBounds());
        // A reference to the layers, not a copy, and read again after the header has grown.
        const auto& veils = header->coverImageView()->layer().sublayers();
        ASSERT_EQ(veils.size(), 1u);
        EXPECT_EQ(veils[0]->backgroundColor(), ui::Color::blackColor().withAlpha(MVCourseDetailView::kVeilAlpha));
        // Pulled down, the header grows and the veil with it.
        header->setFrame({0, 0, width, 260});
        // A plain layer does not resize with its view, so the header has to fit the veil to the
        // cover in its layout. Left at its old height of 160, the veil would leave the lower part
        // of a 260-point cover bare.
        header->layoutIfNeeded();
        EXPECT_EQ(veils[0]->frame(), header->coverImageView()->bounds());
        EXPECT_EQ(veils[0]->frame().height(), 260);
    }
    auto header = MVCourseDetailView::detailView();
    header->setViewWithCourseDetail(course(5, "No subject"));
    EXPECT_FALSE(header->coverImageView()->imageUrl());
}

// Without its subject's cover the header shows the course's own first picture, the grey only when it has none.
TEST_F(CourseRowsTest, HeaderWithoutASubjectsCoverShowsTheCoursesOwnPicture) {
    // Gives the small and the original picture the same address, so the result does not depend on
    // which of the two the header loads. Without an address it makes a picture that has nothing to
    // show.
    auto pictureOf = [](std::optional<std::string> url) {
        auto image = MVImageModel::create();
        image->thumbUrl = url;
        image->oriUrl = url;
        return image;
    };
    // The two addresses differ only in their ending, which is enough to tell which source was
    // chosen.
    const std::string subject = pictureUrl() + "?subject";
    const std::string own = pictureUrl();
    // The sources are tried in order: the subject's cover, the course's own pictures, then its
    // intro pictures. A null entry or a picture without an address is passed over, and the search
    // goes on into the next list. When nothing is left, the header has no address.
    struct Case {
        std::optional<std::string> subjectCover;
        std::vector<std::shared_ptr<MVImageModel>> pictures;
        std::vector<std::shared_ptr<MVImageModel>> intro;
        std::optional<std::string> shown;
    } cases[] = {
        {subject, {pictureOf(own)}, {}, subject},
        {"", {pictureOf(own)}, {}, own},
        {std::nullopt, {nullptr, pictureOf(""), pictureOf(std::nullopt)}, {pictureOf(own)}, own},
        {std::nullopt, {}, {}, std::nullopt},
    };
    // One header is used for all the cases, so the last one, which has no picture, must also
    // remove the address of the case before it.
    auto header = MVCourseDetailView::detailView();
    for (const auto& c : cases) {
        auto item = course(5, "Animal Words and Sounds");
        item->subject = MVCourseSubjectModel::create();
        item->subject->coverImageUrl = c.subjectCover;
        item->mvImages = c.pictures;
        item->introPics = c.intro;
        header->setViewWithCourseDetail(item);
        EXPECT_EQ(header->coverImageView()->imageUrl().value_or(""), c.shown.value_or("")) << c.pictures.size();
    }
    auto item = course(5, "Animal Words and Sounds");
    item->mvImages = {pictureOf(own)};
    header->setViewWithCourseDetail(item);
    // The address is set at once but the picture arrives later, so the loop runs until it is
    // there; otherwise the shot would show the header without it.
    ASSERT_TRUE(loop().runUntil([&] { return header->coverImageView()->image() != nullptr; }));
    EXPECT_FALSE(shoot(header, "course_header_own_picture").empty());
}

// The white title stays readable on the lightest cover there is: the veil darkens a white picture enough.
TEST_F(CourseRowsTest, HeaderTitleStandsOutOnAWhiteCover) {
    useScreen(375, false);
    auto header = MVCourseDetailView::detailView();
    header->setFrame({0, 100, 375, MVCourseDetailView::viewHeight()});
    home->view()->addSubview(header);
    header->setViewWithCourseDetail(course(5, "Animal Words and Sounds"));
    // Set after the course, which has given the header its own idea of the cover. Four by four
    // white points are enough, since the view stretches them.
    header->coverImageView()->setImage(UIImageQBAdditions::imageWithColor(ui::Color::whiteColor(), {4, 4}));
    driver->settle();
    // Measures the title against what is really drawn beneath it, so the veil's strength counts
    // and not just its colour value. The header is in the home screen's view for this reason.
    const auto contrast = home_test::contrastUnder(*driver, *header->titleLbael(),
                                                   testing_support::screenshotPath("course_header_white_cover.png"));
    ASSERT_TRUE(contrast);
    EXPECT_GE(*contrast, 3.0);
}

// The title and the button stand directly on the page's background: the row draws no lines and
// stays clear when it is touched too.
TEST_F(CourseRowsTest, HeaderRowIsClearWithoutLines) {
    auto row = MVCourseHeaderCell::cell();
    EXPECT_EQ(row->frame().height(), 40);
    EXPECT_TRUE(row->separatorTopHidden() && row->separatorMiddleHidden() && row->separatorBottomHidden());
    EXPECT_EQ(row->contentViewNormalColor(), ui::Color::clearColor());
    EXPECT_EQ(row->contentViewHighlightedColor(), ui::Color::clearColor());
    ASSERT_TRUE(row->titleLabel());
    ASSERT_TRUE(row->createCourseButton());
}

// Feeds the rows broken text, null entries and numbers at the ends of their range. Mostly the test
// only asks that they get through and still measure something sensible.
TEST_F(CourseRowsTest, RowsTakeWhateverTheServiceSends) {
    // Bytes that are not UTF-8, a very long brief, absurd numbers: the rows show something and measure it.
    auto item = course(std::numeric_limits<int64_t>::max(), std::string("\xff\xfe课程\xc3", 7));
    std::string brief;
    for (int i = 0; i < 30000; ++i)
        brief += "课";
    // 30000 Chinese characters, then a run of 500 letters with no place to break, and at the end
    // two bytes of an unfinished three-byte character.
    item->text = brief + std::string(500, 'x') + "\xe8\xaf";
    // The smallest 64-bit number cannot be negated, and adding to the largest one overflows, so
    // minutes, prices and counts must be worked out with care for both ends.
    item->duration = std::numeric_limits<int64_t>::min();
    item->price = std::numeric_limits<int64_t>::max();
    item->period = -3;
    item->sellNum = std::numeric_limits<int64_t>::max();
    item->normalPrice = std::numeric_limits<int64_t>::max();
    item->banner = std::numeric_limits<int64_t>::min();
    item->introPics = {nullptr};
    item->mvImages = {nullptr};
    auto info = MVCourseDetailCell::cell();
    info->setCellWithCourse(item, -1, false, nullptr);
    EXPECT_TRUE(MVCourseDetailCell::isLongWithText(*item->text));
    EXPECT_FALSE(info->showAllLabel()->isHidden());
    info->heightToFit();
    EXPECT_GT(info->cellHeight(), 0);
    // The brief is folded to five lines, so the row stays small however long the text is;
    // unfolded, 30000 characters would need far more than 400 points.
    EXPECT_LT(info->cellHeight(), 400);
    auto hasAvatar = MVCourseHasAvatarCell::cell();
    hasAvatar->setCellWithCourse(item);
    // The banner is far below zero, and Hot needs one above zero.
    EXPECT_TRUE(hasAvatar->hotFlagView()->isHidden());
    // The same course as an official one, so the row now turns to the intro pictures, whose only
    // entry is null.
    item->type = 1;
    hasAvatar->setCellWithCourse(item);
    auto noAvatar = MVCourseNoAvatarCell::cell();
    noAvatar->setCellInUserDetailWithCourse(item);
    EXPECT_FALSE(noAvatar->picImageView()->image());
    auto strip = MVCoursePhotoCell::cell();
    strip->setFrame({0, 0, 375, 75});
    strip->setCellWithPhotos({nullptr, nullptr}, std::numeric_limits<int64_t>::min(), nullptr);
    // Null photos keep their places: two entries give two views, although the count passed with
    // them is a huge negative number.
    EXPECT_EQ(strip->photoImageViews().size(), 2u);
    auto buyers = MVCourseStudentsCell::cell();
    buyers->setFrame({0, 0, 375, 48});
    buyers->setCellWithStudents({nullptr, nullptr}, std::numeric_limits<int64_t>::max(), nullptr);
    // Purchases that are null themselves, not just without a buyer, still get an avatar each.
    EXPECT_EQ(buyers->avatarImageViews().size(), 2u);
    // No course at all leaves the rows as they were, without a crash.
    info->setCellWithCourse(nullptr, 0, false, nullptr);
    hasAvatar->setCellWithCourse(nullptr);
    noAvatar->setCellInUserDetailWithCourse(nullptr);
    // This row is brand new, so it has no earlier purchase to fall back on when it is given none.
    MVCourseBuyerCell::cell()->setCellWithDealInfo(nullptr);
}
