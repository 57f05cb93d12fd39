#pragma once

#include "Podcast/MVPodcastModel.h"
#include "Podcast/MVTeacherPodcastManager.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "MediaUI/MVPohtoPickerView.h"
#include "MediaUI/MVRecordAudioController.h"
#include "MediaUI/MVVideoPickerView.h"
#include "MediaUI/MVVoiceButton.h"

#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The podcast's text: a grey placeholder while it is empty.
class MVPodcastTextView : public ui::TextView, public ui::TextViewDelegate {
public:
    MVPodcastTextView();
    void setPlaceholder(const std::string& placeholder);
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }
    void updatePlaceholder();
    void layoutSubviews() override;
    void textViewDidChange(ui::TextView& textView) override;

private:
    std::shared_ptr<ui::Label> placeholderLabel_;
};

// The teacher writes a new podcast or changes one of hers: an audio podcast (title, text, up to nine pictures, a
// recording made on the recording screen) or a video podcast (title, text, one video). Publishing checks the input,
// then keeps the progress overlay up, its caption following the store's upload chain, until the store answers;
// a new audio podcast then opens the full-page share sheet. A podcast with neither recording nor video is edited as
// an audio podcast, so it can only be published once it has a recording.
class MVCreateOrEditPodcastController : public MVStaticTableViewController,
                                        public MVRecordAudioControllerDelegate,
                                        public MVPohtoPickerViewDelegate {
public:
    static constexpr const char* kClassName = "MVCreateOrEditPodcastController";
    static constexpr size_t kMaxPictures = 9;
    // Display units; one more is refused.
    static constexpr int64_t kMaxTitleLength = 20;
    static constexpr double kTitleRowHeight = 44;
    static constexpr double kTextRowHeight = 110;
    static constexpr double kPhotosRowHeight = 100;
    static constexpr double kVideoRowHeight = 100;
    static constexpr double kAudioRowHeight = 44;
    // Upload amounts of a smaller video show two decimals, from here on one.
    static constexpr int64_t kOneDecimalFromBytes = 2097152;
    static constexpr char kHomeEvent[] = "t_home_page";
    static constexpr char kSharePageEvent[] = "t_create_podcast_end_share_page";

    // 1 audio, 2 video; any other kind writes an audio podcast.
    static std::shared_ptr<MVCreateOrEditPodcastController> initCreateWithType(int64_t type);
    static std::shared_ptr<MVCreateOrEditPodcastController> initWithPodcast(std::shared_ptr<MVPodcastModel> podcast);
    ~MVCreateOrEditPodcastController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void popSelf() override;

    void onPublish();
    // The first failing check's toast, and false; true when the input may go out.
    bool checkValidInputsAndPrompt();
    void publishAudio();
    void publishVideo();
    // The audio row's tap: the recording screen.
    void onRecord();

    void recordSaveWithController(MVRecordAudioController& controller, const std::string& path,
                                  double duration) override;
    void pohtoPickerViewHeightDidChanged(MVPohtoPickerView& view, double height) override;
    void photoChangedWithPohtoPickerView(MVPohtoPickerView& view) override;

    // The overlay's captions along the upload chains.
    static std::string audioCaption();
    // Before the picture after `handled` of `total`.
    static std::string imagesCaption(int64_t handled, size_t total);
    // A fraction from 0 to 1, shown as a whole percentage.
    static std::string compressCaption(double fraction);
    static std::string uploadVideoCaption(int64_t totalBytes, int64_t sentBytes);

    MVPodcastType type() const { return type_; }
    bool isEdit() const { return podcast_ != nullptr; }
    const std::shared_ptr<MVPodcastModel>& podcast() const { return podcast_; }
    const std::optional<std::string>& audioPath() const { return audioPath_; }
    double audioDuration() const { return audioDuration_; }
    bool isImageDirty() const { return isImageDirty_; }
    // Whether leaving now asks first.
    bool hasInput() const;
    // The title as it would be published: blanks and line breaks trimmed from both ends.
    std::string trimmedTitle() const;
    std::string enteredText() const;

    const std::shared_ptr<QBTableViewCell>& titleCell() const { return titleCell_; }
    const std::shared_ptr<QBTableViewCell>& contentCell() const { return contentCell_; }
    const std::shared_ptr<QBTableViewCell>& photosCell() const { return photosCell_; }
    const std::shared_ptr<QBTableViewCell>& audioCell() const { return audioCell_; }
    const std::shared_ptr<QBTableViewCell>& videoCell() const { return videoCell_; }
    std::shared_ptr<ui::TextField> titleTextField() const { return titleTextField_.lock(); }
    std::shared_ptr<MVPodcastTextView> contentTextView() const { return contentTextView_.lock(); }
    std::shared_ptr<MVPohtoPickerView> photoPickerView() const { return photoPickerView_.lock(); }
    std::shared_ptr<ui::Label> audioTitleLabel() const { return audioTitleLabel_.lock(); }
    std::shared_ptr<MVVoiceButton> audioButton() const { return audioButton_.lock(); }
    std::shared_ptr<MVVideoPickerView> videoPickerView() const { return videoPickerView_.lock(); }

private:
    void buildTableView();
    void buildVideoCallbacks();
    void setVideoRowHeight(double height);
    void showRecording();
    void popNow();
    // The store keeps its own object of a listed podcast: the one this editor was given (a page's, a list row's)
    // takes what the edit changed from it, so the page and the list it came from show the edit too.
    static void takeEditedValues(MVPodcastModel& podcast, const std::shared_ptr<MVPodcastModel>& stored);
    // Trims blanks (Unicode white space and line breaks) from both ends.
    static std::string trimmed(const std::string& text);

    MVPodcastType type_ = MVPodcastTypeAudio;
    std::shared_ptr<MVPodcastModel> podcast_;
    std::optional<std::string> audioPath_;
    double audioDuration_ = 0;
    bool isImageDirty_ = false;
    std::shared_ptr<MVTeacherPodcastManager> manager_;
    std::shared_ptr<QBTableViewCell> titleCell_, contentCell_, photosCell_, audioCell_, videoCell_;
    std::weak_ptr<ui::TextField> titleTextField_;
    std::weak_ptr<MVPodcastTextView> contentTextView_;
    std::weak_ptr<MVPohtoPickerView> photoPickerView_;
    std::weak_ptr<ui::Label> audioTitleLabel_;
    std::weak_ptr<MVVoiceButton> audioButton_;
    std::weak_ptr<MVVideoPickerView> videoPickerView_;
};
