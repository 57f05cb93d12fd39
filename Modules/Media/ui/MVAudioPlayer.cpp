/*
 * Plays one audio address at a time for the whole application and keeps the lock screen in step
 * with it. Apart from the program entries, an entry first resets the type and texts, fills in its
 * own, then hands address and length to a shared toggle. The toggles compare that address with the
 * remembered one to choose between pausing, resuming, seeking and a fresh start. Entries with
 * lock-screen texts publish them last, so that position and length are read after the toggle has
 * acted. Progress notifications drive the vibration and, while the application is not active,
 * publish again.
 */
#include "MediaUI/MVAudioPlayer.h"

#include "MediaUI/MVAudioManager.h"

#include "Base/MVUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "WebImage/MVWebImageManager.h"

#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "platform/media/NowPlayingInfoCenter.h"
#include "platform/media/SystemSound.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

using platform::localized;

// "禾鸥 - 播客": the product's name and the kind of recording.
std::string productTitle(const std::string& kindKey) {
    // The pattern and both parts are looked up one by one, so callers pass the untranslated key
    // and not a text that is already localized.
    return platform::fillPlaceholders(localized("%@ - %@"), {localized("禾鸥"), localized(kindKey)});
}

// The media layer's reason, in English, as the interface's language says it: the string tables carry the
// media layer's texts; one they do not know reads as a general failure rather than as English in Chinese.
std::string shownReason(const std::string& reason) {
    // The number varies, so no fixed table key can match the whole sentence. "The server answered
    // with status 404." is 36 characters, the prefix 32: the 3 characters between prefix and full
    // stop, "404", go into the translated pattern.
    constexpr std::string_view kStatusPrefix = "The server answered with status ";
    const std::string_view text = reason;
    // The extra 1 leaves room for the full stop and demands at least one character before it.
    // Without that, an empty status would pass the digit test below, since all_of is true for an
    // empty range.
    if (text.size() > kStatusPrefix.size() + 1 && text.substr(0, kStatusPrefix.size()) == kStatusPrefix &&
        text.back() == '.') {
        const std::string_view status = text.substr(kStatusPrefix.size(), text.size() - kStatusPrefix.size() - 1);
        if (std::all_of(status.begin(), status.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return platform::fillPlaceholders(localized("The server answered with status %@."), {std::string(status)});
    }
    // A lookup that gives its key back unchanged counts as unknown. With the English table the
    // same result is a proper text, so it is shown as it is.
    const std::string shown = localized(reason);
    if (shown == reason && platform::StringTable::shared().tableLanguage() != "en")
        return localized("The audio could not be played.");
    return shown;
}

// Percent-encodes a path byte by byte and keeps the slashes, so the result still reads as a path.
// A space (0x20) becomes "%20", and the two UTF-8 bytes of "é" become "%C3%A9".
std::string escapedPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned: a negative char would give a negative index into the digit
    // table for anything outside ASCII.
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool notEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

std::shared_ptr<MVAudioPlayer> MVAudioPlayer::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    // The player lives in the slot of its base class, so code that asks for the base gets this
    // same object. The cast gives null when the slot holds a player of another type.
    auto shared = std::dynamic_pointer_cast<MVAudioPlayer>(
        platform::Shared<QBLAudioPlayer>::get([] { return create<MVAudioPlayer>(); }));
    if (!shared) {
        // The base was asked first: one player only, so the base's instance stops and gives way.
        if (auto base = platform::Shared<QBLAudioPlayer>::get())
            base->stop();
        shared = create<MVAudioPlayer>();
        platform::Shared<QBLAudioPlayer>::set(shared);
    }
    return shared;
}

// The subscription is made here rather than in a constructor, because a weak reference to the
// player needs an object that a shared pointer already owns. Being weak, it does not keep the
// player alive.
void MVAudioPlayer::didCreate() {
    QBLAudioPlayer::didCreate();
    progressToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kQBLAudioPlayerProgressChangedNotification, nullptr,
        platform::weakCall(sharedFrom(this), [](MVAudioPlayer& self, const platform::Notification&) {
            self.audioPlayerProgressChanged();
        }));
}

std::string MVAudioPlayer::ringingUrl() {
    MV_CHECK_MAIN_LOOP();
    const std::string folder = platform::Bundle::main().resourceFolder().string();
    return "file://" + escapedPath(folder + "/call.aac");
}

bool MVAudioPlayer::isPlayingWithTitle() const {
    MV_CHECK_MAIN_LOOP();
    // Voice introductions and evaluation recordings set no in-app title, so they answer false even
    // while they sound. A paused item answers false too.
    return notEmpty(titleForApp_) && (state() == QBLAudioPlayerStateBuffering || state() == QBLAudioPlayerStatePlaying);
}

// ---- entries

void MVAudioPlayer::playOrPauseCommonAudioUrl(const std::optional<std::string>& url, int64_t duration) {
    MV_CHECK_MAIN_LOOP();
    prepareWithEnableReceivingRemoteControlEvents(false);
    // Set after preparing, which puts the type back to none. The other entries and the handle
    // methods keep the same order.
    type_ = MVAudioPlayTypeCommon;
    playOrPauseWithAudioUrl(url, static_cast<double>(duration));
}

void MVAudioPlayer::playOrPauseVoice(const Voice& voice) {
    MV_CHECK_MAIN_LOOP();
    prepareWithEnableReceivingRemoteControlEvents(false);
    type_ = MVAudioPlayTypeChatVoice;
    playOrPauseWithAudioUrl(voice.url, static_cast<double>(voice.duration));
}

void MVAudioPlayer::playRingingWithVibrate(bool vibrate) {
    MV_CHECK_MAIN_LOOP();
    prepareWithEnableReceivingRemoteControlEvents(false);
    type_ = MVAudioPlayTypeRinging;
    // This overload never compares addresses, so a second call rings from the start instead of
    // pausing the tone.
    playWithAudioUrl(ringingUrl(), vibrate);
}

void MVAudioPlayer::playOrPausePodcast(const Podcast& podcast) {
    MV_CHECK_MAIN_LOOP();
    // The texts are rebuilt even when the toggle below only pauses or resumes the same podcast,
    // because preparing has just wiped them.
    handlePodcast(podcast);
    playOrPauseWithAudioUrl(podcast.audioUrl, static_cast<double>(podcast.audioDuration));
    // Comes after the toggle, since it publishes the position and length that the player reports
    // at that moment.
    setMediaInfo();
}

void MVAudioPlayer::playPodcast(const Podcast& podcast, double startProgress) {
    MV_CHECK_MAIN_LOOP();
    handlePodcast(podcast);
    playWithAudioUrl(podcast.audioUrl, static_cast<double>(podcast.audioDuration), startProgress);
    setMediaInfo();
}

void MVAudioPlayer::playOrPauseProgram(const Program& program) {
    MV_CHECK_MAIN_LOOP();
    // Nothing is prepared or published here: type, texts and remote controls stay as the last
    // preparation left them.
    playOrPauseWithAudioUrl(program.audioUrl, static_cast<double>(program.audioDuration));
}

void MVAudioPlayer::playProgram(const Program& program, double startProgress) {
    MV_CHECK_MAIN_LOOP();
    playWithAudioUrl(program.audioUrl, static_cast<double>(program.audioDuration), startProgress);
}

void MVAudioPlayer::playOrPauseTutoringRecord(const TutoringRecord& record) {
    MV_CHECK_MAIN_LOOP();
    handleTutoringRecord(record);
    playOrPauseWithAudioUrl(record.audioUrl, static_cast<double>(record.duration));
    setMediaInfo();
}

void MVAudioPlayer::playOrPauseEvaluate(const Evaluate& evaluate, const Person& teacher) {
    MV_CHECK_MAIN_LOOP();
    // The teacher gives the title and the picture; the person in the evaluation appears only in
    // the album line.
    handleEvaluate(evaluate, teacher);
    playOrPauseWithAudioUrl(evaluate.audioUrl, static_cast<double>(evaluate.duration));
    setMediaInfo();
}

void MVAudioPlayer::playEvaluate(const Evaluate& evaluate, const Person& teacher, double startProgress) {
    MV_CHECK_MAIN_LOOP();
    handleEvaluate(evaluate, teacher);
    playWithAudioUrl(evaluate.audioUrl, static_cast<double>(evaluate.duration), startProgress);
    setMediaInfo();
}

void MVAudioPlayer::playOrPauseBriefWithUser(const Person& user) {
    MV_CHECK_MAIN_LOOP();
    handleBriefWithUser(user);
    playOrPauseWithAudioUrl(user.audioBriefUrl, static_cast<double>(user.audioBriefDuration));
    setMediaInfo();
}

void MVAudioPlayer::playOrPauseEvaluateForStudent(const EvaluateForStudent& evaluate) {
    MV_CHECK_MAIN_LOOP();
    handleEvaluateForStudent(evaluate);
    playOrPauseWithAudioUrl(evaluate.audioUrl, static_cast<double>(evaluate.duration));
    setMediaInfo();
}

void MVAudioPlayer::playLiveVideoWithUrl(const std::optional<std::string>& url, double startProgress) {
    MV_CHECK_MAIN_LOOP();
    prepareWithEnableReceivingRemoteControlEvents(false);
    type_ = MVAudioPlayTypeLiveVideo;
    // The caller has no length to give, so 0 goes in as the duration.
    playWithAudioUrl(url, 0.0, startProgress);
}

// ---- toggles

void MVAudioPlayer::playOrPauseWithAudioUrl(const std::optional<std::string>& url, double duration) {
    MV_CHECK_MAIN_LOOP();
    // Cleared before the address is checked, so even a call without an address ends the vibration.
    isVibrate_ = false;
    if (!url)
        return;
    // After stop() the remembered address is empty, so the item just stopped counts as new and
    // starts afresh.
    if (url == audioUrl_) {
        switch (state()) {
        case QBLAudioPlayerStateBuffering:
        case QBLAudioPlayerStatePlaying:
            pause();
            return;
        case QBLAudioPlayerStatePaused:
            resume();
            return;
        // The same address, but neither running nor paused: there is nothing to resume, so it
        // starts again.
        default:
            playWithUrl(*url, duration);
            return;
        }
    }
    audioUrl_ = url;
    playWithUrl(*url, duration);
}

void MVAudioPlayer::playWithAudioUrl(const std::optional<std::string>& url, double duration, double startProgress) {
    MV_CHECK_MAIN_LOOP();
    isVibrate_ = false;
    if (!url)
        return;
    if (url == audioUrl_) {
        // A stopped item has no playback to seek in, so it is started at the fraction instead. For
        // a recording of 120 s, a startProgress of 0.25 means second 30 in both branches.
        if (state() == QBLAudioPlayerStateStopped)
            playWithUrl(*url, duration, startProgress);
        else
            seekToProgress(startProgress);
        return;
    }
    audioUrl_ = url;
    playWithUrl(*url, duration, startProgress);
}

void MVAudioPlayer::playWithAudioUrl(const std::optional<std::string>& url, bool vibrate) {
    MV_CHECK_MAIN_LOOP();
    // Read by audioPlayerProgressChanged(); it stays set until another play call or stop() changes
    // it.
    isVibrate_ = vibrate;
    if (!url)
        return;
    audioUrl_ = url;
    playWithUrl(*url, 0.0);
}

// ---- types and texts

void MVAudioPlayer::prepareWithEnableReceivingRemoteControlEvents(bool enable) {
    MV_CHECK_MAIN_LOOP();
    auto manager = MVAudioManager::sharedManager();
    if (enable)
        manager->beginReceivingRemoteControlEvents();
    else
        manager->endReceivingRemoteControlEvents();
    // Forgets what describes the item but leaves audioUrl_ and the playback alone: the toggle that
    // follows still needs the old address to recognise a second tap on the same item.
    titleForApp_.reset();
    title_.reset();
    artist_.reset();
    albumTitle_.reset();
    coverImageUrl_.reset();
    coverImage_.reset();
    // This value is 1, while the field starts at 0, so 0 means that nothing has been prepared yet.
    type_ = MVAudioPlayTypeNone;
}

void MVAudioPlayer::setCover(const std::optional<std::string>& url) {
    coverImageUrl_ = url;
    // An address replaces any picture; the picture comes from the image cache when the texts are published.
    coverImage_.reset();
}

void MVAudioPlayer::handlePodcast(const Podcast& podcast) {
    prepareWithEnableReceivingRemoteControlEvents(true);
    type_ = MVAudioPlayTypePodcast;
    titleForApp_ = platform::fillPlaceholders(localized("%@(%@)"), {localized("播客"), podcast.title});
    title_ = productTitle("播客");
    artist_ = podcast.authorNickname;
    albumTitle_ = podcast.title;
    // Without a thumbnail the skin's picture is set directly and no address remains, so
    // setMediaInfo() has nothing to ask the image cache for.
    if (podcast.firstPictureThumbUrl) {
        setCover(podcast.firstPictureThumbUrl);
    } else {
        coverImageUrl_.reset();
        coverImage_ = QBSkin::sharedManager()->imageForKey("icon_podcast_default_image");
    }
}

void MVAudioPlayer::handleTutoringRecord(const TutoringRecord& record) {
    prepareWithEnableReceivingRemoteControlEvents(true);
    type_ = MVAudioPlayTypeTutoringRecord;
    titleForApp_ = localized("练习录音");
    title_ = productTitle("练习录音");
    artist_ = record.user.nickname;
    // Worked out once when the entry is called; the text does not age while the recording plays.
    albumTitle_ = MVUtils::readableTimeFromNowDefaultWithTime(record.time);
    setCover(record.user.avatarThumbUrl);
}

void MVAudioPlayer::handleEvaluate(const Evaluate& evaluate, const Person& teacher) {
    prepareWithEnableReceivingRemoteControlEvents(true);
    type_ = MVAudioPlayTypeLessonRecord;
    titleForApp_ = platform::fillPlaceholders(localized("%@的上课录音"), {teacher.nickname});
    title_ = productTitle("上课录音");
    // Both names stand in this line, and the artist stays empty after the preparation.
    albumTitle_ = platform::fillPlaceholders(localized("%@和%@的上课录音"), {teacher.nickname, evaluate.user.nickname});
    setCover(teacher.avatarThumbUrl);
}

void MVAudioPlayer::handleBriefWithUser(const Person& user) {
    prepareWithEnableReceivingRemoteControlEvents(true);
    type_ = MVAudioPlayTypeVoiceBrief;
    // No in-app title is set, which keeps isPlayingWithTitle() false for this kind.
    title_ = productTitle("语音介绍");
    albumTitle_ = platform::fillPlaceholders(localized("%@的语音介绍"), {user.nickname});
    setCover(user.avatarThumbUrl);
}

void MVAudioPlayer::handleEvaluateForStudent(const EvaluateForStudent& evaluate) {
    prepareWithEnableReceivingRemoteControlEvents(true);
    type_ = MVAudioPlayTypeEvaluationRecord;
    title_ = productTitle("评测录音");
    artist_ = evaluate.student.nickname;
    albumTitle_ = MVUtils::readableTimeFromNowDefaultWithTime(evaluate.time);
    setCover(evaluate.student.avatarThumbUrl);
}

// ---- stopping

void MVAudioPlayer::stopWithType(int64_t type) {
    MV_CHECK_MAIN_LOOP();
    // The type is that of the last preparation. If another kind has taken over since, the call
    // does nothing, and neither does a second call, because stop() resets the type to none.
    if (type_ == type)
        stop();
}

void MVAudioPlayer::stop() {
    MV_CHECK_MAIN_LOOP();
    isVibrate_ = false;
    audioUrl_.reset();
    // Wipes the texts before setMediaInfo() runs at the end, so the titles of the stopped item are
    // replaced by empty ones.
    prepareWithEnableReceivingRemoteControlEvents(false);
    // The message is cleared once shown, so the next stop does not show the same failure again.
    if (notEmpty(errorMessage())) {
        QBToast::showText(shownReason(*errorMessage()));
        setErrorMessage(std::nullopt);
    }
    QBLAudioPlayer::stop();
    setMediaInfo();
}

// ---- remote controls

void MVAudioPlayer::playOrPause() {
    MV_CHECK_MAIN_LOOP();
    // After stop() no address is left, so a remote control cannot bring back a stopped item.
    if (!notEmpty(audioUrl_))
        return;
    switch (state()) {
    case QBLAudioPlayerStateBuffering:
    case QBLAudioPlayerStatePlaying:
        pause();
        break;
    case QBLAudioPlayerStatePaused:
        resume();
        break;
    // Unlike the toggles for the entries, this one starts nothing when the state is neither
    // running nor paused.
    default:
        break;
    }
}

void MVAudioPlayer::seekForward5Sec() {
    // At second 50 of 200 the target is (50 + 5) / 200 = 0.275.
    MV_CHECK_MAIN_LOOP();
    // Without a known length there is no fraction to go to.
    if (duration() > 0)
        seekToProgress((current() + kSeekStepSeconds) / duration());
}

void MVAudioPlayer::seekBackward5Sec() {
    MV_CHECK_MAIN_LOOP();
    // At second 50 of 200 the target is (50 - 5) / 200 = 0.225. The length check also keeps the
    // division away from zero.
    if (duration() > 0)
        seekToProgress((current() - kSeekStepSeconds) / duration());
}

// ---- lock screen

void MVAudioPlayer::setMediaInfo() {
    MV_CHECK_MAIN_LOOP();
    // Asks only while an address but no picture is there. The callback sets the picture before it
    // publishes again, so that second call skips this part and the two do not go round in circles.
    if (!coverImage_ && notEmpty(coverImageUrl_)) {
        // Only what the image cache already holds; nothing is downloaded. The cache answers on a later turn,
        // and the texts are published again with the picture.
        MVWebImageManager::sharedManager()->cachedImageForURL(
            *coverImageUrl_, platform::weakCall(sharedFrom(this), [url = *coverImageUrl_](MVAudioPlayer& self,
                                                                                          const ui::ImageRef& image) {
                // By the time the answer comes another item may be playing, so the picture is
                // taken only if the cover address is still the one asked for and no picture has
                // been set meanwhile.
                if (image && !self.coverImage_ && self.coverImageUrl_ == url) {
                    self.coverImage_ = image;
                    self.setMediaInfo();
                }
            }));
    }
    // Built anew each time, so a text the current item lacks goes out as absent and does not
    // linger from the item before.
    platform::NowPlayingInfo info;
    info.title = title_;
    info.artist = artist_;
    info.albumTitle = albumTitle_;
    info.artwork = coverImage_;
    info.playbackRate = 1;
    info.elapsedPlaybackTime = current();
    info.playbackDuration = duration();
    platform::NowPlayingInfoCenter::shared().setNowPlayingInfo(info);
}

void MVAudioPlayer::configSession() {
    MV_CHECK_MAIN_LOOP();
    auto& session = platform::AudioSession::shared();
    // Only the background counts here; an inactive application keeps the foreground options.
    const bool background =
        platform::Application::shared().applicationState() == platform::ApplicationState::Background;
    const uint64_t options = background ? kSessionOptionsBackground : kSessionOptions;
    // Only what differs: setting the same category again makes the platform re-route the sound.
    if (session.category() != platform::AudioSession::CategoryPlayAndRecord || session.categoryOptions() != options)
        if (auto error = session.setCategory(platform::AudioSession::CategoryPlayAndRecord, options))
            spdlog::warn("audioSession setCategory error: {}", error->localizedDescription);
    // Checked apart from the category, so a refused category does not keep the mode from being
    // set.
    if (session.mode() != platform::AudioSession::ModeDefault)
        if (auto error = session.setMode(platform::AudioSession::ModeDefault))
            spdlog::warn("audioSession setMode error: {}", error->localizedDescription);
}

void MVAudioPlayer::audioPlayerProgressChanged() {
    // One vibration for each progress notification, so the rhythm follows the pace at which they
    // arrive.
    if (isVibrate_)
        platform::SystemSound::shared().vibrate();
    // Inactive counts as well as background; while the application is active, progress alone
    // publishes nothing.
    if (platform::Application::shared().applicationState() != platform::ApplicationState::Active)
        setMediaInfo();
}
