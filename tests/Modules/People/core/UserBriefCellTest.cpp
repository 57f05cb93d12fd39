// The self-introduction row: its heights, the fold, the voice button's play state and the play count.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"

#include "PeopleUI/MVUserBriefCell.h"

#include "Funtion/Audio/QBLAudioPlayer.h"
#include "platform/NotificationCenter.h"
#include "ui/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the row that shows a person's written and spoken introduction. Row height, fold and voice
// button are worked out from the person alone, so most tests make one with person(), fill a cell
// and read the cell back. The play count belongs to teachers and students, who have their own fill
// methods. The voice button gets its state from the audio player through a notification, and its
// tap goes to the delegate together with the person the cell was filled with.
class RecordingBriefDelegate : public MVUserBriefCellDelegate {
public:
    bool briefAudioClickedAtCell(MVUserBriefCell&, const std::shared_ptr<MVUserModel>& user) override {
        users.push_back(user);
        return true;
    }
    std::vector<std::shared_ptr<MVUserModel>> users;
};

// Joins the lines with breaks and puts none at the end, so lines(3) has two breaks and is three
// lines high. A count below 1 still gives one line.
std::string lines(int count) {
    std::string text = "Line 1";
    for (int i = 2; i <= count; ++i)
        text += "\nLine " + std::to_string(i);
    return text;
}

// Makes a plain user unless the caller names another model. The text and the address are optional,
// so a test can tell a missing value from an empty one; the row must treat both the same.
template <class T = MVUserModel>
std::shared_ptr<T> person(std::optional<std::string> sign, int duration, std::optional<std::string> url) {
    auto user = T::create();
    user->mid = 9;
    user->sign = std::move(sign);
    user->audioBriefDuration = duration;
    user->audioBriefUrl = std::move(url);
    return user;
}

class UserBriefCellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
    }
    void TearDown() override {
        window.reset();
        ShellTest::TearDown();
    }
    // The height of one line in the 15-point system font, from which the height of a folded text
    // is worked out.
    static double lineHeight() { return ui::Font::systemFontOfSize(15).lineHeight(); }

    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(UserBriefCellTest, RowHeightsAndFoldFollowTheTextAndTheVoice) {
    const std::string voice = "http://127.0.0.1/brief.aac";
    // A folded text is cut to five lines, rounded up to a whole point.
    const double five = std::ceil(5 * lineHeight());
    // The height is a sum: 20 for the margins, the text, 40 if there is a voice and 26 if the text
    // is folded. Voice only is 40 + 20 = 60, and a folded text with a voice is 40 + five lines +
    // 26 + 20.
    struct Case {
        const char* name;
        std::shared_ptr<MVUserModel> user;
        bool showAll;
        double height;
        bool folded;
        bool voiceShown;
    };
    const std::string shortText = "Hello";
    // Measured with the cell's own method, so the cases check what is added around the text and
    // don't depend on the font's exact size.
    const double shortHeight = std::ceil(MVUserBriefCell::briefLabelHeightWithText(shortText));
    const double sixHeight = std::ceil(MVUserBriefCell::briefLabelHeightWithText(lines(6)));
    // A voice counts only with both a length above zero and an address. If either is missing, the
    // row stays at 20 as if there were none.
    const std::vector<Case> cases = {
        {"nothing", person(std::nullopt, 0, std::nullopt), false, 20, false, false},
        {"voice only", person("", 12, voice), false, 60, false, true},
        {"voice of no length", person(std::nullopt, 0, voice), false, 20, false, false},
        {"voice without address", person(std::nullopt, 12, ""), false, 20, false, false},
        {"short text", person(shortText, 0, std::nullopt), false, shortHeight + 20, false, false},
        {"five lines are not long", person(lines(5), 0, std::nullopt), false,
         std::ceil(MVUserBriefCell::briefLabelHeightWithText(lines(5))) + 20, false, false},
        {"six lines fold", person(lines(6), 0, std::nullopt), false, five + 26 + 20, true, false},
        {"six lines fold, with voice", person(lines(6), 5, voice), false, 40 + five + 26 + 20, true, true},
        {"six lines open", person(lines(6), 0, std::nullopt), true, sixHeight + 20, false, false},
    };
    // The cell is used again for each case, so a fill has to clear the fold and the voice button
    // the one before may have left.
    auto cell = MVUserBriefCell::cell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(MVUserBriefCell::cellHeightWithUser(c.user, c.showAll), c.height);
        cell->setCellWithUser(c.user, c.showAll, nullptr);
        EXPECT_EQ(!cell->showAllLabel()->isHidden(), c.folded);
        // The fold line needs 26 below the text on top of the usual 20, which makes 46.
        EXPECT_EQ(cell->briefLabelBottom(), c.folded ? 46 : 20);
        EXPECT_EQ(!cell->audioButton()->isHidden(), c.voiceShown);
        // The button's 30 and the gap of 10 below it make up the 40 that a voice adds to the row's
        // height.
        EXPECT_EQ(cell->voiceButtonHeight(), c.voiceShown ? 30 : 0);
        EXPECT_EQ(cell->voiceButtonBottomGap(), c.voiceShown ? 10 : 0);
        EXPECT_EQ(cell->briefLabel()->isHidden(), c.user->sign.value_or("").empty());
        // These are all plain users, so no play count shows even when there is a voice.
        EXPECT_TRUE(cell->playTimesLabel()->isHidden());
    }
    // Five lines is the last length that is not long; the sixth brings the fold.
    EXPECT_FALSE(MVUserBriefCell::isLongWithText(lines(5)));
    EXPECT_TRUE(MVUserBriefCell::isLongWithText(lines(6)));
    EXPECT_EQ(cell->showAllLabel()->text(), "展开全部...");
}

TEST_F(UserBriefCellTest, PlayCountShowsForTeachersAndStudentsWithAVoiceAndGrowsOnlyForThem) {
    auto cell = MVUserBriefCell::cell();
    auto teacher = person<MVTeacherModel>("Hi", 8, "http://127.0.0.1/t.aac");
    teacher->audioBriefPlayCount = 41;
    cell->setCellWithTeacher(teacher, false, nullptr);
    EXPECT_FALSE(cell->playTimesLabel()->isHidden());
    EXPECT_FALSE(cell->playFlagImageView()->isHidden());
    EXPECT_EQ(cell->playTimesLabel()->text(), "41");
    // Raises the count in the model and the label together, 41 to 42, so the next fill from the
    // same model does not go back to the old number.
    cell->playTimesIncrease();
    EXPECT_EQ(teacher->audioBriefPlayCount, 42);
    EXPECT_EQ(cell->playTimesLabel()->text(), "42");

    auto student = person<MVStudentModel>("Hi", 8, "http://127.0.0.1/s.aac");
    student->audioBriefPlayCount = 3;
    cell->setCellWithStudent(student, false, nullptr);
    cell->playTimesIncrease();
    EXPECT_EQ(student->audioBriefPlayCount, 4);
    EXPECT_EQ(cell->playTimesLabel()->text(), "4");

    // No voice: no count.
    auto silent = person<MVStudentModel>("Hi", 0, "http://127.0.0.1/s.aac");
    cell->setCellWithStudent(silent, false, nullptr);
    EXPECT_TRUE(cell->playTimesLabel()->isHidden());
    EXPECT_TRUE(cell->playFlagImageView()->isHidden());

    // A plain person counts no plays.
    auto plain = person("Hi", 8, "http://127.0.0.1/p.aac");
    cell->setCellWithUser(plain, false, nullptr);
    // Sets a number by hand so that a wrong increase would show as 8. Without it, an untouched
    // label could not be told from one that was never filled.
    cell->playTimesLabel()->setText("7");
    cell->playTimesIncrease();
    EXPECT_EQ(cell->playTimesLabel()->text(), "7");
}

TEST_F(UserBriefCellTest, VoiceButtonStateFollowsThePlayerForItsOwnClipOnly) {
    const std::optional<std::string> mine = "http://127.0.0.1/mine.aac";
    const std::optional<std::string> other = "http://127.0.0.1/other.aac";
    // The expected button state has no value where the player's state is unknown, as with 0 or 9:
    // the button then keeps what it shows. That holds for the cell's own clip; if another clip or
    // none is playing, the button is stopped whatever the player does.
    struct Case {
        std::optional<std::string> playing;
        int64_t playerState;
        std::optional<int64_t> button;
    };
    const std::vector<Case> cases = {
        {mine, QBLAudioPlayerStateBuffering, MVAudioButton::kStateLoading},
        {mine, QBLAudioPlayerStatePlaying, MVAudioButton::kStatePlaying},
        {mine, QBLAudioPlayerStateStopped, MVAudioButton::kStateStopped},
        {mine, QBLAudioPlayerStatePaused, MVAudioButton::kStateStopped},
        {mine, 0, std::nullopt},
        {mine, 9, std::nullopt},
        {other, QBLAudioPlayerStatePlaying, MVAudioButton::kStateStopped},
        {other, QBLAudioPlayerStateBuffering, MVAudioButton::kStateStopped},
        {std::nullopt, QBLAudioPlayerStatePlaying, MVAudioButton::kStateStopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playing.value_or("none") + " " + std::to_string(c.playerState));
        EXPECT_EQ(MVUserBriefCell::audioStateFor(mine, c.playing, c.playerState), c.button);
    }

    // Nothing plays: a notice from the player sets the button stopped.
    auto cell = MVUserBriefCell::cell();
    cell->setCellWithUser(person("Hi", 8, mine), false, nullptr);
    // Puts the button into a state that is not true, so that the notice has something to correct.
    cell->audioButton()->setAudioState(MVAudioButton::kStatePlaying);
    // The result is checked right after the post with no loop run between, so the cell has to
    // react within the call.
    platform::NotificationCenter::defaultCenter().post(kQBLAudioPlayerStateChangedNotification);
    EXPECT_EQ(cell->audioButton()->audioState(), MVAudioButton::kStateStopped);
}

TEST_F(UserBriefCellTest, VoiceTapGoesToThePageWithThePerson) {
    auto delegate = std::make_shared<RecordingBriefDelegate>();
    auto cell = MVUserBriefCell::cell();
    auto user = person("Hi", 8, "http://127.0.0.1/v.aac");
    cell->setCellWithUser(user, false, delegate);
    cell->audioButton()->clicked();
    // Stops the test here if nothing arrived, since the next line reads the first entry.
    ASSERT_EQ(delegate->users.size(), 1u);
    // Compares the pointers, so the delegate must get the same person object and not a copy with
    // equal fields.
    EXPECT_EQ(delegate->users[0], user);
    delegate.reset();
    // With the delegate gone there is nothing left to compare; the click just has to come back
    // without a crash.
    cell->audioButton()->clicked();
}
