#pragma once

#include "Funtion/Audio/QBLAudioPlayer.h"

#include "platform/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "ui/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What is playing, so that a screen stops or shows only its own playback.
enum MVAudioPlayType : int64_t {
    MVAudioPlayTypeNone = 1,
    MVAudioPlayTypeCommon = 2,
    MVAudioPlayTypeChatVoice = 3,
    MVAudioPlayTypeRinging = 4,
    MVAudioPlayTypePodcast = 5,
    MVAudioPlayTypeTutoringRecord = 6,
    MVAudioPlayTypeLessonRecord = 7,
    MVAudioPlayTypeVoiceBrief = 8,
    MVAudioPlayTypeEvaluationRecord = 9,
    MVAudioPlayTypeLiveVideo = 10,
};

// The application's one audio player: play types, play-or-pause per kind of content, the lock-screen texts
// and remote controls, the in-app title, the ringing tone with vibration and the failure toast. Reached through
// sharedInstance(). Main run loop only.
//
// The entries take what the player reads of each feature's model (addresses, lengths in whole seconds, names
// and pictures); an absent address does nothing.
class MVAudioPlayer : public QBLAudioPlayer {
public:
    // Session options in the foreground or inactive, and in the background.
    static constexpr uint64_t kSessionOptions =
        platform::AudioSession::OptionAllowBluetooth | platform::AudioSession::OptionDefaultToSpeaker;
    static constexpr uint64_t kSessionOptionsBackground = kSessionOptions | platform::AudioSession::OptionDuckOthers;
    static constexpr double kSeekStepSeconds = 5;

    // A chat voice clip.
    struct Voice {
        std::optional<std::string> url;
        int64_t duration = 0;
    };
    // An audio post: its title, its author's nickname, the thumbnail of its first picture.
    struct Podcast {
        std::optional<std::string> audioUrl;
        int64_t audioDuration = 0;
        std::string title;
        std::string authorNickname;
        std::optional<std::string> firstPictureThumbUrl; // none without pictures
    };
    // A program episode.
    struct Program {
        std::optional<std::string> audioUrl;
        int64_t audioDuration = 0;
    };
    // A person as the player shows them.
    struct Person {
        std::string nickname;
        std::optional<std::string> avatarThumbUrl;
        std::optional<std::string> audioBriefUrl;
        int64_t audioBriefDuration = 0;
    };
    // A tutoring record's practice recording, with the other person.
    struct TutoringRecord {
        std::optional<std::string> audioUrl;
        int64_t duration = 0;
        double time = 0; // seconds since 1970
        Person user;
    };
    // A rating's lesson recording, with the person who rated.
    struct Evaluate {
        std::optional<std::string> audioUrl;
        int64_t duration = 0;
        Person user;
    };
    // The lesson recording of a call the teacher still has to rate.
    struct EvaluateForStudent {
        std::optional<std::string> audioUrl;
        int64_t duration = 0;
        double time = 0;
        Person student;
    };

    static std::shared_ptr<MVAudioPlayer> sharedInstance();

    void playOrPauseCommonAudioUrl(const std::optional<std::string>& url, int64_t duration);
    void playOrPauseVoice(const Voice& voice);
    void playRingingWithVibrate(bool vibrate);
    void playOrPausePodcast(const Podcast& podcast);
    void playPodcast(const Podcast& podcast, double startProgress);
    void playOrPauseProgram(const Program& program);
    void playProgram(const Program& program, double startProgress);
    void playOrPauseTutoringRecord(const TutoringRecord& record);
    void playOrPauseEvaluate(const Evaluate& evaluate, const Person& teacher);
    void playEvaluate(const Evaluate& evaluate, const Person& teacher, double startProgress);
    void playOrPauseBriefWithUser(const Person& user);
    void playOrPauseEvaluateForStudent(const EvaluateForStudent& evaluate);
    void playLiveVideoWithUrl(const std::optional<std::string>& url, double startProgress);

    // Toggle: the same address pauses, resumes or restarts it; another starts from the beginning.
    void playOrPauseWithAudioUrl(const std::optional<std::string>& url, double duration);
    // From a fraction: the same address seeks there (resuming it), another starts there.
    void playWithAudioUrl(const std::optional<std::string>& url, double duration, double startProgress);
    // Restarts the address from the beginning every time (the ringing tone).
    void playWithAudioUrl(const std::optional<std::string>& url, bool vibrate);

    void prepareWithEnableReceivingRemoteControlEvents(bool enable);
    void stopWithType(int64_t type);
    void stop() override;

    // The remote controls' actions.
    void playOrPause();
    void seekForward5Sec();
    void seekBackward5Sec();

    void setMediaInfo();
    void configSession() override;

    const std::optional<std::string>& audioUrl() const { return audioUrl_; }
    int64_t type() const { return type_; }
    bool isVibrate() const { return isVibrate_; }
    const std::optional<std::string>& titleForApp() const { return titleForApp_; }
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& artist() const { return artist_; }
    const std::optional<std::string>& albumTitle() const { return albumTitle_; }
    const ui::ImageRef& coverImage() const { return coverImage_; }
    const std::optional<std::string>& coverImageUrl() const { return coverImageUrl_; }
    // Playing or buffering an item with an in-app title: the tab bar's now-playing mark shows.
    bool isPlayingWithTitle() const;

    // The ringing tone's address: the resource "call.aac" as a file URL.
    static std::string ringingUrl();

protected:
    void didCreate() override;

private:
    void handlePodcast(const Podcast& podcast);
    void handleTutoringRecord(const TutoringRecord& record);
    void handleEvaluate(const Evaluate& evaluate, const Person& teacher);
    void handleBriefWithUser(const Person& user);
    void handleEvaluateForStudent(const EvaluateForStudent& evaluate);
    void setCover(const std::optional<std::string>& url);
    void audioPlayerProgressChanged();

    std::optional<std::string> audioUrl_;
    int64_t type_ = 0;
    bool isVibrate_ = false;
    std::optional<std::string> titleForApp_;
    std::optional<std::string> title_;
    std::optional<std::string> artist_;
    std::optional<std::string> albumTitle_;
    ui::ImageRef coverImage_;
    std::optional<std::string> coverImageUrl_;
    platform::NotificationToken progressToken_;
};
