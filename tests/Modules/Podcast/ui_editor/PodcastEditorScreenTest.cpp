// The podcast editor: its rows per kind and mode, the checks in their order, the overlay's captions along the
// upload chains, leaving with and without input, and publishing through the teacher's store on the loopback fake.

#include "Modules/PodcastEditor/PodcastEditorTest.h"

#include "PodcastUI/MVCreateOrEditPodcastController.h"

#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "MediaUI/MVRecordAudioController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using Editor = MVCreateOrEditPodcastController;

namespace {

// Opens editors for new and existing podcasts, fills them in, and follows the overlay while they
// publish against canned replies.
class PodcastEditorScreenTest : public PodcastEditorTest {
protected:
    std::shared_ptr<Editor> openNew(int64_t type) {
        auto editor = Editor::initCreateWithType(type);
        push(editor);
        return editor;
    }
    std::shared_ptr<Editor> openEdit(const std::shared_ptr<MVPodcastModel>& podcast) {
        auto editor = Editor::initWithPodcast(podcast);
        push(editor);
        return editor;
    }
    // Types through the driver, as a user would. Tests that only need a value in place set the
    // text directly instead.
    void fill(Editor& editor, const std::string& title, const std::string& text) {
        ASSERT_TRUE(driver->type(editor.titleTextField(), title)) << driver->lastError();
        ASSERT_TRUE(driver->type(editor.contentTextView(), text)) << driver->lastError();
    }
    // The rows of each section, as their heights.
    static std::vector<std::vector<double>> rowHeights(Editor& editor) {
        // Keeps one entry per section, also for a section without rows, so the outer size is the
        // number of sections.
        std::vector<std::vector<double>> all;
        for (const auto& section : editor.sections()) {
            std::vector<double> heights;
            for (const auto& cell : section)
                heights.push_back(cell->cellHeight());
            all.push_back(heights);
        }
        return all;
    }
    // Runs until the store answered, noting every caption the overlay showed meanwhile.
    std::vector<std::string> publishAndWatch(Editor& editor, const std::function<bool()>& done) {
        // Publishes and collects the overlay's captions by looking at it on each pass of the loop.
        // A caption that comes and goes between two passes isn't seen; tests that need each one
        // hold the replies back.
        std::vector<std::string> captions;
        editor.onPublish();
        // Notes a caption only when it differs from the last one noted: looks that see A, A, B
        // give {A, B}, while A, B, A gives all three.
        auto note = [&] {
            const auto caption = hubCaption();
            if (hubShown() && !caption.empty() && (captions.empty() || captions.back() != caption))
                captions.push_back(caption);
        };
        // A first look right after onPublish(), for a caption set before the loop has run at all.
        note();
        EXPECT_TRUE(loop().runUntil([&] {
            // Looks before asking whether it is done, so the caption of the last pass is not lost.
            note();
            return done();
        }));
        driver->runUntilIdle();
        return captions;
    }
    // Each recording gets the same answer, and so does each picture, whatever was sent. Tests that
    // count or compare pictures therefore see equal entries.
    void serveUploads() {
        service->on(apiPath("upload/liveaudio"), FakeReply::envelope({{"url", "http://a/new.m4a"}, {"uri", "a/new"}}));
        service->on(apiPath("upload/photo"), [](const testing_support::ReceivedRequest&) {
            return FakeReply::envelope(
                {{"tiny", {{"url", "http://t/p"}, {"uri", "tp"}}}, {"origin", {{"url", "http://o/p"}, {"uri", "op"}}}});
        });
    }
};

} // namespace

TEST_F(PodcastEditorScreenTest, RowsFollowTheKindAndTheMode) {
    // One podcast of each sort: with a recording, with a video, and with neither.
    loadStore({audioJson(1, "Fruit", service->url("/img/picture.png")), videoJson(2, "Squares"),
               json{{"lid", 3}, {"uid", kLily}, {"title", "Nothing"}}});
    auto store = MVTeacherPodcastManager::sharedInstance();
    struct Case {
        const char* name;
        // A function and not a ready editor, so that each editor opens only in its own turn and is
        // the top screen while it is checked.
        std::function<std::shared_ptr<Editor>()> open;
        MVPodcastType type;
        std::vector<std::vector<double>> rows;
        const char* title;
        const char* button;
    };
    // Expected heights, section by section. An audio editor has four sections, the last holding
    // the recording row; a video editor has three. The 100 in the audio cases is not compared,
    // since the picture grid decides that height itself.
    const std::vector<double> spacer{MVHeaderTableViewCell::kHeight};
    const std::vector<Case> cases{
        {"new audio",
         [&] { return openNew(1); },
         MVPodcastTypeAudio,
         {spacer, {44, 110, 100}, spacer, {44}},
         "发播客",
         "发布"},
        {"new video",
         [&] { return openNew(2); },
         MVPodcastTypeVideo,
         {spacer, {44, 110, 100}, spacer},
         "发播客",
         "发布"},
        // Any other kind asked for writes an audio podcast.
        {"new of kind 7",
         [&] { return openNew(7); },
         MVPodcastTypeAudio,
         {spacer, {44, 110, 100}, spacer, {44}},
         "发播客",
         "发布"},
        {"audio edit",
         [&] { return openEdit(store->podcastWithId(1)); },
         MVPodcastTypeAudio,
         {spacer, {44, 110, 100}, spacer, {44}},
         "编辑播客",
         "完成"},
        {"video edit",
         [&] { return openEdit(store->podcastWithId(2)); },
         MVPodcastTypeVideo,
         {spacer, {44, 110, 100}, spacer},
         "编辑播客",
         "完成"},
        // Neither recording nor video: edited as an audio podcast.
        {"kind 0 edit",
         [&] { return openEdit(store->podcastWithId(3)); },
         MVPodcastTypeAudio,
         {spacer, {44, 110, 100}, spacer, {44}},
         "编辑播客",
         "完成"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = c.open();
        EXPECT_EQ(editor->type(), c.type);
        EXPECT_EQ(title(*editor), c.title);
        EXPECT_TRUE(driver->findViewWithText(c.button));
        EXPECT_EQ(rowHeights(*editor).size(), c.rows.size());
        // The number of sections was only expected, not asserted, so the bounds stop at the
        // shorter side and a wrong count fails without reading past the end.
        for (size_t s = 0; s < std::min(c.rows.size(), editor->sections().size()); ++s)
            for (size_t r = 0; r < std::min(c.rows[s].size(), editor->sections()[s].size()); ++r) {
                // The picture row takes the height its grid reports.
                const bool grid = s == 1 && r == 2 && c.type == MVPodcastTypeAudio;
                EXPECT_EQ(editor->sections()[s][r]->cellHeight(),
                          grid ? editor->photoPickerView()->pickerViewHeight() : c.rows[s][r])
                    << s << "/" << r;
            }
        // The pickers exist only for their own kind: the picture grid and the recording row for
        // audio, the video picker for video. For the other kind they are null, so code must check
        // before using them.
        EXPECT_EQ(editor->photoPickerView() != nullptr, c.type == MVPodcastTypeAudio);
        EXPECT_EQ(editor->audioCell() != nullptr, c.type == MVPodcastTypeAudio);
        EXPECT_EQ(editor->videoPickerView() != nullptr, c.type == MVPodcastTypeVideo);
        EXPECT_EQ(editor->titleTextField()->placeholder(), "标题(不超过20字)");
        // Back to the root, so that the next case's title and button are not mixed up with this
        // editor's.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }

    // An edit shows what the podcast holds: its recording on the voice button, its pictures, its video.
    auto audio = openEdit(store->podcastWithId(1));
    EXPECT_EQ(audio->titleTextField()->text(), "Fruit");
    EXPECT_EQ(audio->contentTextView()->text(), "Apples and pears.");
    EXPECT_EQ(audio->audioPath(), "http://a/1.m4a");
    EXPECT_EQ(audio->audioDuration(), 7);
    EXPECT_FALSE(audio->audioButton()->isHidden());
    EXPECT_TRUE(audio->audioTitleLabel()->isHidden());
    EXPECT_EQ(audio->audioButton()->voiceUrl(), "http://a/1.m4a");
    // The podcast was loaded with one picture address, which gives the grid its one picture.
    EXPECT_EQ(audio->photoPickerView()->mvImages().size(), 1u);
    // Filling the grid from the podcast must not count as a change made by the user.
    EXPECT_FALSE(audio->isImageDirty());
    navigation->popToRootViewControllerAnimated(false);
    auto clip = openEdit(store->podcastWithId(2));
    EXPECT_EQ(clip->videoPickerView()->pickedVideoPath(), "http://v/2.mp4");
    navigation->popToRootViewControllerAnimated(false);
    // The counterpart to the edit above: without a recording the prompt shows and the voice button
    // is hidden, the reverse of the state with one.
    auto fresh = openNew(1);
    EXPECT_FALSE(fresh->audioTitleLabel()->isHidden());
    EXPECT_EQ(fresh->audioTitleLabel()->text(), "添加语音");
    EXPECT_TRUE(fresh->audioButton()->isHidden());
    EXPECT_FALSE(fresh->audioPath());
    EXPECT_EQ(fresh->audioDuration(), 0);
    // The back swipe is off while the editor shows.
    EXPECT_FALSE(navigation->interactivePopGestureRecognizer()->isEnabled());
}

// The checks run in the order title present, title length, text, then recording or video. Cases
// that break two rules at once, such as a long title without text, pin down which one is reported.
TEST_F(PodcastEditorScreenTest, ChecksRunInOrderAndOnlyTheFirstFailureShows) {
    struct Case {
        const char* name;
        int64_t type;
        std::string title;
        std::string text;
        bool withMedia;
        // The one toast expected, or null when the input has to pass.
        const char* toast;
    };
    // Exactly at the limit for Chinese characters, so one more character goes over it.
    const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";
    // A Latin letter counts half a Chinese character: 20 Chinese or 40 Latin ones pass, 21 or 41
    // don't. Blanks around the title are not counted, ideographic ones included, so a title of
    // blanks alone counts as none. The text is not trimmed, and three blanks pass.
    const std::vector<Case> cases{
        {"nothing", 1, "", "", false, "请添加标题"},
        {"blanks and breaks only", 1, " \n\t", "text", true, "请添加标题"},
        {"ideographic blanks only", 2, "\u3000\u00A0", "text", true, "请添加标题"},
        {"21 Chinese characters", 1, twenty + "一", "text", true, "标题最多20个字"},
        {"41 Latin letters", 1, std::string(41, 'a'), "text", true, "标题最多20个字"},
        {"title before text", 1, twenty + "一", "", false, "标题最多20个字"},
        {"no text", 1, "Fruit", "", true, "请添加内容"},
        {"text before recording", 1, "Fruit", "", false, "请添加内容"},
        {"no recording", 1, "Fruit", "words", false, "请添加语音"},
        {"no video", 2, "Fruit", "words", false, "请添加视频"},
        {"a huge title", 1, std::string(100000, 'x'), "text", true, "标题最多20个字"},
        {"bytes that are not UTF-8", 2, "\xff\xfe\xc3", "", true, "请添加内容"},
        {"20 Chinese characters pass", 1, " " + twenty + " ", "words", true, nullptr},
        {"40 Latin letters pass", 2, std::string(40, 'a'), "words", true, nullptr},
        {"a text of blanks passes", 1, "Fruit", "   ", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = openNew(c.type);
        // An empty value is left out, so the field keeps its untouched state and isn't set to an
        // empty text.
        if (!c.title.empty())
            editor->titleTextField()->setText(c.title);
        if (!c.text.empty())
            editor->contentTextView()->setText(c.text);
        // Hands the recording over as the recording screen's save would, without opening that
        // screen. The recorder made here only fills the parameter; the path and the length are
        // what matter.
        if (c.withMedia && c.type == 1)
            editor->recordSaveWithController(
                *std::make_shared<MVRecordAudioController>("", "", std::nullopt, 0, nullptr), recording, 3.6);
        if (c.withMedia && c.type == 2)
            editor->videoPickerView()->setPickedVideoPath(video);
        // Clears the toasts of the case before, so the count below covers this check alone.
        clearToasts();
        EXPECT_EQ(editor->checkValidInputsAndPrompt(), c.toast == nullptr);
        EXPECT_EQ(lastToast(), c.toast ? c.toast : "");
        // One toast for a refusal even when several rules are broken, and none when the input
        // passes.
        EXPECT_EQ(QBToast::visibleToasts().size(), c.toast ? 1u : 0u);
        // Only refused input goes on to publish. Accepted input would start an upload and spoil
        // the request count after the loop.
        if (c.toast) {
            // A refused publication shows no overlay and sends nothing.
            editor->onPublish();
            EXPECT_FALSE(hubShown());
        }
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
    // Holds over the whole table: no case, refused or accepted, sent anything.
    EXPECT_EQ(service->requestCount(), 0u);
}

// A podcast with neither recording nor video is edited as an audio one, so publishing must stop at
// the recording check and not start an upload that has nothing to send.
TEST_F(PodcastEditorScreenTest, APodcastWithoutRecordingOrVideoAsksForARecordingAndNeverHangsTheOverlay) {
    loadStore({json{{"lid", 3}, {"uid", kLily}, {"title", "Nothing"}, {"text", "words"}}});
    auto editor = openEdit(MVTeacherPodcastManager::sharedInstance()->podcastWithId(3));
    editor->onPublish();
    EXPECT_EQ(lastToast(), "请添加语音");
    EXPECT_FALSE(hubShown());
    // The refusal has to come before any request for the change.
    EXPECT_EQ(sentTo("ugc/live/change"), 0u);

    // Once recorded it publishes as an audio podcast, and the overlay ends with the store's answer.
    serveUploads();
    service->on(apiPath("ugc/live/change"), FakeReply::envelope(written(audioJson(3, "Nothing"))));
    editor->recordSaveWithController(*std::make_shared<MVRecordAudioController>("", "", std::nullopt, 0, nullptr),
                                     recording, 4.9);
    // Waits for the editor to leave the top of the stack, which it does once the change was
    // accepted.
    publishAndWatch(*editor, [&] { return navigation->topViewController() != editor; });
    EXPECT_FALSE(hubShown());
    // The length is cut to whole seconds: 4.9 is sent as 4.
    EXPECT_EQ(ownParameters("ugc/live/change").value("audiolen", 0), 4);
}

// Checks the caption texts on their own, without an upload, including values an upload should not
// report.
TEST_F(PodcastEditorScreenTest, CaptionsFollowTheUploadChains) {
    // The arguments are the total first and the sent bytes second, while the caption shows them
    // the other way round, as sent/total.
    struct VideoCase {
        int64_t total;
        int64_t sent;
        const char* caption;
    };
    // Bytes are divided by 1048576. From a total of 2097152 on, both numbers take one decimal, and
    // below it two: 2097152 gives 2.0, while one byte less is rounded to 2.00. The total alone
    // decides, so both numbers have the same form. Zero and negative totals still give a text.
    for (const auto& c : std::vector<VideoCase>{
             {1048576, 524288, "上传视频(0.50Mb/1.00Mb)"},
             {10485760, 5242880, "上传视频(5.0Mb/10.0Mb)"},
             {2097152, 1048576, "上传视频(1.0Mb/2.0Mb)"},
             {2097151, 2097151, "上传视频(2.00Mb/2.00Mb)"},
             {0, 0, "上传视频(0.00Mb/0.00Mb)"},
             {-5, 3, "上传视频(0.00Mb/-0.00Mb)"},
             {std::numeric_limits<int64_t>::max(), 0, "上传视频(0.0Mb/8796093022208.0Mb)"},
         }) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(Editor::uploadVideoCaption(c.total, c.sent), c.caption);
    }
    struct CompressCase {
        double fraction;
        const char* caption;
    };
    // The percentage is cut, not rounded, so 0.509 shows 50. Values outside 0 to 1 are held to 0
    // and 100. NaN and infinity both show 0; infinity is not treated as a large number that would
    // give 100.
    for (const auto& c : std::vector<CompressCase>{{0, "视频处理中(0%)"},
                                                   {0.509, "视频处理中(50%)"},
                                                   {1, "视频处理中(100%)"},
                                                   {7.5, "视频处理中(100%)"},
                                                   {-1, "视频处理中(0%)"},
                                                   {std::nan(""), "视频处理中(0%)"},
                                                   {std::numeric_limits<double>::infinity(), "视频处理中(0%)"}}) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(Editor::compressCaption(c.fraction), c.caption);
    }
    // The index counts from 0 and the caption from 1, so index 2 of 3 reads 3/3.
    EXPECT_EQ(Editor::imagesCaption(0, 3), "上传图片(1/3)");
    EXPECT_EQ(Editor::imagesCaption(2, 3), "上传图片(3/3)");
    EXPECT_EQ(Editor::audioCaption(), "上传音频");
    // The English table's texts take the same numbers, placed by this code rather than read as formats.
    setChinese(false);
    EXPECT_EQ(Editor::uploadVideoCaption(1048576, 524288), "Uploading video (0.50Mb/1.00Mb)");
    EXPECT_EQ(Editor::compressCaption(0.25), "Processing video (25%)");
}

// Runs through what counts as input. Each question is first declined and then accepted, to see
// both ways out of the editor.
TEST_F(PodcastEditorScreenTest, LeavingAsksOnlyWhenSomethingWasEntered) {
    loadStore({audioJson(1, "Fruit")});
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Editor>()> prepare;
        // Null means the editor closes at once, without a question.
        const char* question;
    };
    // Anything entered is enough: one letter, a single blank, a recording or a picked video. An
    // edit asks even when nothing was touched, and with its own wording.
    const std::vector<Case> cases{
        {"untouched", [&] { return openNew(1); }, nullptr},
        {"untouched video", [&] { return openNew(2); }, nullptr},
        {"a title",
         [&] {
             auto editor = openNew(1);
             editor->titleTextField()->setText("F");
             return editor;
         },
         "确定放弃发布？"},
        {"a text of blanks",
         [&] {
             auto editor = openNew(1);
             editor->contentTextView()->setText(" ");
             return editor;
         },
         "确定放弃发布？"},
        {"pictures changed",
         [&] {
             auto editor = openNew(1);
             // Calls the grid's change notice directly with no picture in it: the notice alone
             // marks the pictures as changed.
             editor->photoChangedWithPohtoPickerView(*editor->photoPickerView());
             return editor;
         },
         "确定放弃发布？"},
        {"a recording",
         [&] {
             auto editor = openNew(1);
             editor->recordSaveWithController(
                 *std::make_shared<MVRecordAudioController>("", "", std::nullopt, 0, nullptr), recording, 2);
             return editor;
         },
         "确定放弃发布？"},
        {"a picked video",
         [&] {
             auto editor = openNew(2);
             editor->videoPickerView()->setPickedVideoPath(video);
             return editor;
         },
         "确定放弃发布？"},
        {"an edit", [&] { return openEdit(MVTeacherPodcastManager::sharedInstance()->podcastWithId(1)); },
         "确定放弃编辑？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = c.prepare();
        editor->popSelf();
        driver->settle();
        auto asked = alerts();
        if (!c.question) {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(navigation->topViewController(), home);
            // No question was asked and the editor is gone already, so the answers below have
            // nothing to press.
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0]->titleLabel()->text(), c.question);
        // "取消" stays, "确定" leaves.
        asked[0]->onLeftButton(*asked[0]->leftButton());
        driver->settle();
        EXPECT_EQ(navigation->topViewController(), editor);
        // Declining must leave the editor fully working, so leaving again has to ask again, with
        // exactly one alert.
        editor->popSelf();
        driver->settle();
        asked = alerts();
        ASSERT_EQ(asked.size(), 1u);
        asked[0]->onRightButton(*asked[0]->rightButton());
        driver->settle();
        EXPECT_EQ(navigation->topViewController(), home);
        // The back swipe, off while the editor shows, has to work again once it has gone;
        // otherwise the screens after it would lose it.
        EXPECT_TRUE(navigation->interactivePopGestureRecognizer()->isEnabled());
    }
}

// Follows a whole publication step by step: recording, pictures one by one, the podcast itself,
// then the share page. Held replies stop it at each upload so that the caption can be read.
TEST_F(PodcastEditorScreenTest, ANewAudioPodcastPublishesThenOffersItsSharePage) {
    loadStore({audioJson(1, "Fruit")});
    serveUploads();
    // Takes the place of the reply serveUploads() set for this path, this time held until the test
    // releases it.
    service->on(apiPath("upload/liveaudio"),
                FakeReply::envelope({{"url", "http://a/new.m4a"}, {"uri", "a/new"}}).heldUntilReleased());
    service->on(apiPath("ugc/live/add"), FakeReply::envelope(written(audioJson(9, "Colours"))));
    auto editor = openNew(1);
    // The blanks around the title are there on purpose; the parameters sent must hold it trimmed.
    fill(*editor, "  Colours ", "Red, green, blue.");
    editor->recordSaveWithController(*std::make_shared<MVRecordAudioController>("", "", std::nullopt, 0, nullptr),
                                     recording, 6.8);
    // Two pictures in a grid that allows nine, which gives the captions 1/2 and 2/2.
    editor->photoPickerView()->setPickerViewWithMaxPhotoCount(9, localImages(2), editor);
    markEvents();

    // Held at the recording's upload: the overlay covers the window with its caption.
    editor->onPublish();
    // With the recording's reply held, the chain cannot go on to the pictures, so the caption
    // stays put for the checks and the screenshot.
    ASSERT_TRUE(loop().runUntil([&] { return sentTo("upload/liveaudio") == 1; }));
    // The overlay fades in.
    driver->advance(0.5);
    EXPECT_TRUE(hubShown());
    EXPECT_EQ(hubCaption(), "上传音频");
    EXPECT_FALSE(screenshot("podcast_editor_audio_uploading_phone").empty());
    // Each picture's upload held in turn too, so every caption is seen: two quick replies can come in between two
    // looks at the overlay.
    service->on(apiPath("upload/photo"), [](const testing_support::ReceivedRequest&) {
        return FakeReply::envelope({{"tiny", {{"url", "http://t/p"}, {"uri", "tp"}}},
                                    {"origin", {{"url", "http://o/p"}, {"uri", "op"}}}})
            .heldUntilReleased();
    });
    // Released only after the held picture reply is in place; otherwise the first picture could be
    // answered at once and its caption missed.
    service->releaseHeld();
    for (size_t picture : {1u, 2u}) {
        // The count reaches 2 only after the first picture's reply was released, since the
        // pictures go up one after another and not together.
        ASSERT_TRUE(loop().runUntil([&] { return sentTo("upload/photo") == picture; }));
        EXPECT_TRUE(hubShown());
        EXPECT_EQ(hubCaption(), "上传图片(" + std::to_string(picture) + "/2)");
        service->releaseHeld();
    }
    ASSERT_TRUE(loop().runUntil([&] { return !MVShareViewHelper::recordedRequests().empty(); }));
    driver->settle();
    EXPECT_FALSE(hubShown());
    // The whole set of parameters is compared, so an extra key fails too. The title is trimmed,
    // 6.8 seconds became 6, and the addresses the uploads returned are sent, not their "uri"
    // values.
    EXPECT_EQ(ownParameters("ugc/live/add"),
              json({{"title", "Colours"},
                    {"text", "Red, green, blue."},
                    {"audio", "http://a/new.m4a"},
                    {"audiolen", 6},
                    {"pictures", json::array({{{"tiny", "http://t/p"}, {"origin", "http://o/p"}},
                                              {{"tiny", "http://t/p"}, {"origin", "http://o/p"}}})}}));
    EXPECT_EQ(navigation->topViewController(), home);
    const auto shares = MVShareViewHelper::recordedRequests();
    // Exactly one share page for one publication.
    ASSERT_EQ(shares.size(), 1u);
    ASSERT_TRUE(shares[0].page);
    EXPECT_EQ(shares[0].content->shareTitle(), "Colours");
    EXPECT_EQ(tagsOf(Editor::kHomeEvent), std::vector<std::string>{"发布播客成功"});
    EXPECT_EQ(tagsOf(Editor::kSharePageEvent), std::vector<std::string>{"页面进入"});
    // Finishing a share adds its event after the one for entering the page, so the order of the
    // two is checked as well.
    shares[0].finish(true, MVSharePlatformTypeWechatSession, std::nullopt);
    EXPECT_EQ(tagsOf(Editor::kSharePageEvent), (std::vector<std::string>{"页面进入", "点击所有分享渠道次数"}));
    // The new podcast goes to the front of the store, before the one loaded at the start.
    EXPECT_EQ(MVTeacherPodcastManager::sharedInstance()->podcasts().front()->podcastId, 9);
    EXPECT_EQ(MVTeacherProfileManager::sharedManager()->podcastCount(), 3);
}

TEST_F(PodcastEditorScreenTest, AFailedPublicationKeepsTheInputAndTheOverlayGoes) {
    loadStore({audioJson(1, "Fruit")});
    serveUploads();
    // An envelope with an error code; its message is what the user gets to see.
    service->on(apiPath("ugc/live/add"), FakeReply::envelope(json::object(), 4, "标题太长了"));
    auto editor = openNew(1);
    fill(*editor, "Colours", "Red.");
    editor->recordSaveWithController(*std::make_shared<MVRecordAudioController>("", "", std::nullopt, 0, nullptr),
                                     recording, 3);
    // Waiting for the overlay to go works because onPublish() shows it before it returns.
    // Otherwise the wait would end before anything was sent.
    const auto captions = publishAndWatch(*editor, [&] { return !hubShown(); });
    // Without pictures no picture caption shows.
    EXPECT_EQ(captions, std::vector<std::string>{"上传音频"});
    EXPECT_EQ(lastToast(), "标题太长了");
    // The editor stays with its text and recording, so the user can try again without entering
    // them a second time.
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(editor->titleTextField()->text(), "Colours");
    EXPECT_EQ(editor->audioDuration(), 3);
    EXPECT_TRUE(MVShareViewHelper::recordedRequests().empty());
    // Without pictures an empty array is sent. A request that left the key out would give null
    // here and fail.
    EXPECT_EQ(ownParameters("ugc/live/add").value("pictures", json()), json::array());
}

// An untouched recording is already on the service, so its address and length are sent back as
// they were and only the picture goes through an upload.
TEST_F(PodcastEditorScreenTest, AnAudioEditKeepsItsRecordingAndOnlyCloses) {
    loadStore({audioJson(1, "Fruit", "http://t/old")});
    serveUploads();
    service->on(apiPath("ugc/live/change"), FakeReply::envelope(written(audioJson(1, "Fruits"))));
    auto store = MVTeacherPodcastManager::sharedInstance();
    auto editor = openEdit(store->podcastWithId(1));
    editor->titleTextField()->setText("Fruits");
    const auto captions = publishAndWatch(*editor, [&] { return navigation->topViewController() == home; });
    // The picture the podcast already had goes through the upload chain as well, so its caption
    // shows although the user changed none.
    EXPECT_EQ(captions, std::vector<std::string>{"上传图片(1/1)"});
    EXPECT_EQ(sentTo("upload/liveaudio"), 0u);
    EXPECT_EQ(ownParameters("ugc/live/change").value("audio", std::string()), "http://a/1.m4a");
    // The length comes from the podcast itself, as nothing was recorded here.
    EXPECT_EQ(ownParameters("ugc/live/change").value("audiolen", 0), 7);
    EXPECT_EQ(store->podcastWithId(1)->title, "Fruits");
    // Sharing is offered after publishing a new audio podcast, not after an edit.
    EXPECT_TRUE(MVShareViewHelper::recordedRequests().empty());
    EXPECT_FALSE(hubShown());
}

TEST_F(PodcastEditorScreenTest, AVideoPodcastShowsItsProgressAndOnlyCloses) {
    // The callbacks the store hands to its uploader, kept so that the test can play the uploader's
    // part.
    struct Upload {
        MVLargeFileUploader::Success success;
        MVLargeFileUploader::UploadProgress progress;
        MVLargeFileUploader::CompressProgress compress;
    };
    std::optional<Upload> upload;
    // Replaces the start of the upload: no file is sent, and the progress and the result come only
    // when the test calls them. The failure callback is not kept, as this test doesn't use it.
    MVTeacherPodcastManager::setVideoUploaderStarter(
        [&](const std::string&, const std::string&, MVLargeFileUploader::Success success, MVLargeFileUploader::Failure,
            MVLargeFileUploader::UploadProgress progress, MVLargeFileUploader::CompressProgress compress) {
            upload = Upload{std::move(success), std::move(progress), std::move(compress)};
            return std::make_shared<MVLargeFileUploader>();
        });
    loadStore({audioJson(1, "Fruit")});
    service->on(apiPath("ugc/live/add"), FakeReply::envelope(written(videoJson(9, "Squares"))));
    auto editor = openNew(2);
    fill(*editor, "Squares", "Watch the square.");
    // Sets the video through the path that also gets it a poster, since the row's height depends
    // on the poster.
    editor->videoPickerView()->setVideoPath(video, std::nullopt);
    // The row takes the poster's height once it shows.
    ASSERT_TRUE(loop().runUntil([&] { return editor->videoCell()->cellHeight() != Editor::kVideoRowHeight; }));
    driver->settle();
    // Measured for a width of 375, the width of the phone window the fixture opens.
    EXPECT_EQ(editor->videoCell()->cellHeight(),
              editor->videoPickerView()->preferredLocationWithMaxWidth(375).height());
    markEvents();
    editor->onPublish();
    // Checked without running the loop first: onPublish() has to start the uploader before it
    // returns.
    ASSERT_TRUE(upload);
    // From here the test reports in an upload's own order, compressing first and sending after,
    // and the caption has to follow each report at once.
    upload->compress(0.5f);
    EXPECT_EQ(hubCaption(), "视频处理中(50%)");
    upload->progress(1048576, 524288);
    EXPECT_EQ(hubCaption(), "上传视频(0.50Mb/1.00Mb)");
    // The overlay fades in.
    driver->advance(0.5);
    EXPECT_FALSE(screenshot("podcast_editor_video_uploading_phone").empty());
    upload->progress(10485760, 5242880);
    EXPECT_EQ(hubCaption(), "上传视频(5.0Mb/10.0Mb)");
    // The second value, "video/9", is what the podcast is then published with; the checksum is not
    // sent as the video.
    upload->success(MVUploadResult{"md5", "video/9"});
    ASSERT_TRUE(loop().runUntil([&] { return navigation->topViewController() == home; }));
    driver->settle();
    EXPECT_FALSE(hubShown());
    EXPECT_EQ(ownParameters("ugc/live/add").value("video", std::string()), "video/9");
    // A video podcast only closes the editor: no share page, and no event on the home page as for
    // an audio one.
    EXPECT_TRUE(MVShareViewHelper::recordedRequests().empty());
    EXPECT_TRUE(tagsOf(Editor::kHomeEvent).empty());
    EXPECT_EQ(MVTeacherPodcastManager::sharedInstance()->podcasts().front()->podcastId, 9);
}

// Publishes twice from the same editor, first refused and then accepted, which also shows that a
// refusal leaves it able to publish again.
TEST_F(PodcastEditorScreenTest, AVideoEditThatKeepsItsVideoSendsItsAddressesAndAFailureIsToasted) {
    loadStore({videoJson(2, "Squares")});
    // The queued reply is used once, for the first request; later requests get the standing reply
    // below.
    service->enqueue(apiPath("ugc/live/change"), FakeReply::envelope(json::object(), 9, "改不了"));
    service->on(apiPath("ugc/live/change"), FakeReply::envelope(written(videoJson(2, "Circles"))));
    auto store = MVTeacherPodcastManager::sharedInstance();
    auto editor = openEdit(store->podcastWithId(2));
    editor->titleTextField()->setText("Circles");
    publishAndWatch(*editor, [&] { return !hubShown(); });
    EXPECT_EQ(lastToast(), "改不了");
    EXPECT_EQ(navigation->topViewController(), editor);
    publishAndWatch(*editor, [&] { return navigation->topViewController() == home; });
    // Index 1 is the second request, the accepted one. An unchanged video is sent by the addresses
    // the podcast came with, both the video's and the cover's, and no recording keys are added.
    EXPECT_EQ(ownParameters("ugc/live/change", 1), json({{"lid", 2},
                                                         {"title", "Circles"},
                                                         {"text", "Watch the square."},
                                                         {"video", "http://v/2.mp4"},
                                                         {"cover", "http://c/2.jpg"}}));
    EXPECT_EQ(store->podcastWithId(2)->title, "Circles");
    EXPECT_FALSE(hubShown());
}

// Goes through the real recording screen, where other tests hand the editor a recording directly.
TEST_F(PodcastEditorScreenTest, TheAudioRowOpensTheRecordingScreenWhoseSaveReturnsHere) {
    auto editor = openNew(1);
    editor->contentTextView()->setText("Read me aloud.");
    ASSERT_TRUE(driver->tap(editor->audioCell())) << driver->lastError();
    driver->settle();
    auto recorder = std::dynamic_pointer_cast<MVRecordAudioController>(navigation->topViewController());
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->customTitle(), "添加语音");
    // The editor's text is passed on, so the teacher can read it while recording.
    EXPECT_EQ(recorder->text(), "Read me aloud.");
    ASSERT_TRUE(driver->tap(recorder->recordButton())) << driver->lastError();
    driver->advance(3.2);
    ASSERT_TRUE(driver->tap(recorder->recordButton())) << driver->lastError();
    driver->runUntilIdle();
    recorder->onSave();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_GE(editor->audioDuration(), 3);
    ASSERT_TRUE(editor->audioPath());
    // rfind with position 0 tests only the start of the string, so this checks that the path
    // begins with the file scheme.
    EXPECT_EQ(editor->audioPath()->rfind("file://", 0), 0u);
    // A file path marks the recording as new and still to be uploaded, unlike the web address an
    // edited podcast holds.
    EXPECT_TRUE(MVTeacherPodcastManager::isFilePath(*editor->audioPath()));
    EXPECT_FALSE(editor->audioButton()->isHidden());
    EXPECT_TRUE(editor->audioTitleLabel()->isHidden());
    // The button shows whole seconds, so the editor's length is cut before the two are compared.
    EXPECT_EQ(editor->audioButton()->duration(), static_cast<int64_t>(editor->audioDuration()));
}

// Goes through each screen twice, on a phone 375 wide and a pad 768 wide. The device's name ends
// the file names, so the pictures don't overwrite each other.
TEST_F(PodcastEditorScreenTest, ScreenshotsOfBothEditorsOnPhoneAndPad) {
    loadStore({audioJson(1, "Fruit")});
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad);
        // Opens the window anew for the device, before any editor is made, so the editors are laid
        // out for its width.
        useScreen(pad ? 768 : 375, pad);
        const std::string device = pad ? "pad" : "phone";
        auto audio = openNew(1);
        fill(*audio, "Colours", "Red, green and blue: say them with me.");
        audio->photoPickerView()->setPickerViewWithMaxPhotoCount(9, localImages(3), audio);
        audio->recordSaveWithController(*std::make_shared<MVRecordAudioController>("", "", std::nullopt, 0, nullptr),
                                        recording, 12);
        driver->settle();
        EXPECT_FALSE(screenshot("podcast_editor_audio_" + device).empty());
        // The overlay is shown by hand, with no publication running, so its caption stays still
        // for the picture.
        QBHub::showHubOnWindow();
        // Index 1 counts from 0, so the picture shows 2/3.
        QBHub::setCaption(Editor::imagesCaption(1, 3));
        // The overlay fades in.
        driver->advance(0.5);
        EXPECT_FALSE(screenshot("podcast_editor_audio_overlay_" + device).empty());
        // Hidden before leaving, since the overlay lies on the window and not in the editor and
        // would stay over the next screen.
        QBHub::hideHud();
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();

        auto clip = openNew(2);
        fill(*clip, "Squares", "Watch the square move.");
        clip->videoPickerView()->setVideoPath(video, std::nullopt);
        // The row starts at a fixed height and takes the poster's once that is ready; a picture
        // taken earlier would show an empty video row.
        ASSERT_TRUE(loop().runUntil([&] { return clip->videoCell()->cellHeight() != Editor::kVideoRowHeight; }));
        driver->settle();
        EXPECT_FALSE(screenshot("podcast_editor_video_" + device).empty());
        QBHub::showHubOnWindow();
        // 10485760 bytes are 10 megabytes with half of them sent, so the caption reads 5.0 of
        // 10.0.
        QBHub::setCaption(Editor::uploadVideoCaption(10485760, 5242880));
        // The overlay fades in.
        driver->advance(0.5);
        EXPECT_FALSE(screenshot("podcast_editor_video_overlay_" + device).empty());
        QBHub::hideHud();
        driver->settle();
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// The overlay belongs to the window and the publication to the store, so both have to reach their
// end without the editor.
TEST_F(PodcastEditorScreenTest, TheOverlayEndsWithTheStoreEvenWhenTheEditorIsGone) {
    loadStore({audioJson(1, "Fruit")});
    serveUploads();
    service->on(apiPath("ugc/live/add"), FakeReply::envelope(written(audioJson(9, "Colours"))).heldUntilReleased());
    auto editor = openNew(1);
    fill(*editor, "Colours", "Red.");
    editor->recordSaveWithController(*std::make_shared<MVRecordAudioController>("", "", std::nullopt, 0, nullptr),
                                     recording, 3);
    editor->onPublish();
    // Waits until the podcast itself has been sent, so that the editor goes while only the held
    // answer is outstanding.
    ASSERT_TRUE(loop().runUntil([&] { return sentTo("ugc/live/add") == 1; }));
    EXPECT_TRUE(hubShown());
    // Something else closes the editor meanwhile (the account's sign-out, a link).
    navigation->popToRootViewControllerAnimated(false);
    // The weak pointer watches the editor without keeping it alive; the test's own reference is
    // dropped right after.
    std::weak_ptr<Editor> gone = editor;
    editor.reset();
    driver->settle();
    // Proves that the running publication holds no owning reference to the editor, so the answer
    // below really arrives after it is gone.
    EXPECT_TRUE(gone.expired());
    // Only now does the answer come in, with no editor left to take the overlay down.
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return !hubShown(); }));
    // The new podcast is still offered for sharing.
    ASSERT_TRUE(loop().runUntil([&] { return !MVShareViewHelper::recordedRequests().empty(); }));
    // The late answer must not push or pop anything: the root screen is still on top.
    EXPECT_EQ(navigation->topViewController(), home);
}
