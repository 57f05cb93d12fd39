/*
 * Runs a voice and video call through a Janus server: it joins an audio bridge room, exchanges RTP
 * with it and asks a separate service to publish and forward video. Public calls store settings or
 * start and stop one call thread, which does the joining, retrying and timed work. A poller thread
 * brings the session's events, and the video service's answers come the same way, through one
 * locked inbox that the call thread empties between sleeps. Events for the receiver are posted to
 * the main run loop. A lost connection is retried until a set period is over.
 */
#include "platform/rtc/JanusRtcEngine.h"

#include "RtpMedia.h"

#include "platform/Json.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/net/CurlTransferPolicy.h"
#include "platform/rtc/JanusApi.h"

#include <gst/gst.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace platform::rtc {

namespace {

constexpr const char* kAudioPlugin = "janus.plugin.audiobridge";
// The audio bridge refuses a wrong pin as unauthorized; a missing room has a code of its own.
constexpr int kAudioUnauthorized = 489;
// Taken as a wrong pin as well, so both codes end as InvalidKey in refusalOf.
constexpr int kAudioUnauthorizedOld = 487;
constexpr int kAudioNoSuchRoom = 485;
// Changes only the reason that is logged: any failed poll is handled as a loss.
constexpr int kNoSuchSession = 458;
// Seconds. The first is due this long after entering the room, each later one this long after the
// one before was sent.
constexpr double kKeepAliveInterval = 25;
// Seconds. Bounds both the wait for the join's event and the wait for an answer of the video
// service.
constexpr double kJoinTimeout = 10;
// The call thread's longest sleep, and how far past a strict deadline it wakes.
constexpr double kLongestSleep = 1;
// The time-outs are tested with ">", so waking exactly on time would find nothing due. An ask made
// at 30 s with 10 s allowed: at 40.000 the test 10 > 10 fails, at 40.005 it holds.
constexpr double kPastDue = 0.005;

// A missing key, a value of another type and a non-object all give an empty string, so callers
// compare the result without checking first.
std::string stringIn(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON integer counts: 5 is taken, while 5.0 and "5" are treated as absent.
std::optional<int64_t> integerIn(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<int64_t>();
}

// Why the audio room turned a join away, as the engine's error.
RtcError refusalOf(const JanusError& error) {
    return error.code == kAudioUnauthorized || error.code == kAudioUnauthorizedOld ? RtcError::InvalidKey
           : error.code == kAudioNoSuchRoom                                        ? RtcError::NoSuchChannel
                                                                                   : RtcError::JoinRejected;
}

// The low bit is set so the result cannot be 0: a seed of 0 gives 1, 6 gives 7, and 7 stays 7.
uint32_t randomSsrc() {
    std::random_device seed;
    return seed() | 1u;
}

// A plugin event's data, or nothing for a core event.
const nlohmann::json* pluginDataOf(const nlohmann::json& event) {
    // The pointer returned leads into the caller's event, so it holds only while that event lives
    // and is not moved from.
    const auto plugin = event.find("plugindata");
    if (plugin == event.end() || !plugin->is_object())
        return nullptr;
    const auto data = plugin->find("data");
    return data != plugin->end() && data->is_object() ? &*data : nullptr;
}

class JanusRtcEngine;

// The engine's own log file: one line per call step and event, never a key or a secret.
class EngineLog {
public:
    void open(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (file_)
            std::fclose(file_);
        // Appends, so earlier calls stay in the file. If it cannot be opened, file_ is null and
        // lines go to spdlog alone.
        file_ = std::fopen(path.c_str(), "a");
    }
    // Zero silences the file only; spdlog still gets the lines.
    void setFilter(int filter) { enabled_ = filter != 0; }
    // Called from the call thread, the media threads and the engine's callers. The text is
    // formatted before the lock is taken, which then keeps each file line whole. The stamp is
    // steady seconds, good for measuring gaps but not a time of day.
    template <class... Args> void line(fmt::format_string<Args...> format, Args&&... args) {
        const std::string text = fmt::format(format, std::forward<Args>(args)...);
        spdlog::info("rtc: {}", text);
        std::lock_guard lock(mutex_);
        if (file_ && enabled_) {
            std::fprintf(file_, "%.3f %s\n", media::steadySeconds(), text.c_str());
            // Flushed line by line, so what was logged does not sit in the buffer if the process
            // dies.
            std::fflush(file_);
        }
    }
    ~EngineLog() {
        if (file_)
            std::fclose(file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::atomic<bool> enabled_{true};
};

// Must be owned by a shared_ptr: events and callbacks reach the engine through weak_from_this,
// which is empty otherwise, and they would then be dropped silently.
class JanusRtcEngine final : public RtcEngine, public std::enable_shared_from_this<JanusRtcEngine> {
public:
    JanusRtcEngine(JanusEngineOptions options, CurlTransferPolicy policy)
        : options_(std::move(options)), policy_(std::move(policy)) {}
    // By now the weak pointers to this engine have expired, so events the call thread posts while
    // it winds down are dropped instead of reaching a half-destroyed engine.
    ~JanusRtcEngine() override { finishCall(); }

    // The receiver is held weakly: its owner may let it go at any time, and deliver then skips it.
    void setEventReceiver(std::weak_ptr<RtcEngineEvents> receiver, const std::string&) override {
        receiver_ = std::move(receiver);
    }
    int setLogFile(const std::string& path) override {
        log_.open(path);
        return 0;
    }
    int setLogFilter(int filter) override {
        log_.setFilter(filter);
        return 0;
    }
    // Reads one setting and ignores other keys. Anything that is not a JSON object gives -2; a
    // period that is missing, not a number or not above zero leaves the old one in force and still
    // gives 0.
    int setParameters(const std::string& json) override {
        const auto value = parseJson(json);
        if (!value.is_object())
            return -2;
        // The dot is part of a flat key, not a path into nested objects. The value is in
        // milliseconds: 30000 becomes 30 s.
        const auto period = value.find("rtc.connection_lost_period");
        if (period != value.end() && period->is_number() && period->get<double>() > 0)
            lostPeriod_ = period->get<double>() / 1000;
        return 0;
    }
    // Only the canvas's sink is used. A null one turns the display off, since showFrame then skips
    // the copy.
    int setupLocalVideo(const RtcVideoCanvas& canvas) override {
        std::lock_guard lock(sinkMutex_);
        localSink_ = canvas.sink;
        return 0;
    }
    int setupRemoteVideo(const RtcVideoCanvas& canvas) override {
        std::lock_guard lock(sinkMutex_);
        remoteSink_ = canvas.sink;
        return 0;
    }
    // Here and in the other local switches the flag is stored before the call thread is woken, so
    // the tick that follows reads the new value.
    int muteLocalVideoStream(bool mute) override {
        muteVideo_ = mute;
        wake();
        return 0;
    }
    // Needs no wake: showFrame reads the flag for each remote frame.
    int muteAllRemoteVideoStreams(bool mute) override {
        muteRemoteVideo_ = mute;
        return 0;
    }
    int muteLocalAudioStream(bool mute) override {
        muteAudio_ = mute;
        wake();
        return 0;
    }
    int enableVideo() override {
        videoWanted_ = true;
        wake();
        return 0;
    }
    // Stops the sending only. The publisher stays in place, so turning video on again within the
    // same session needs no new ask.
    int disableVideo() override {
        videoWanted_ = false;
        wake();
        return 0;
    }
    // Sound goes to the system's default output; the route is the system's business here.
    int setEnableSpeakerphone(bool) override { return 0; }
    // One camera at most on this machine.
    int switchCamera() override { return 0; }

    int joinChannel(const std::string& key, const std::string& channel, const std::string& info, int64_t uid,
                    std::function<void(const std::string&, int64_t)> joined) override;
    int leaveChannel(std::function<void()> done) override;

private:
    // The call thread's own state.
    struct Call {
        // The channel parsed as a number; the text itself is kept beside it, to be handed back to
        // joined.
        uint64_t room = 0;
        std::string channel;
        std::string pin;
        std::string display;
        int64_t uid = 0;
        // Called at most once, at the first entry that succeeds, and directly on the call thread
        // rather than on the main run loop.
        std::function<void(const std::string&, int64_t)> joined;

        // For the call thread's own requests; the poller uses another one.
        std::unique_ptr<JanusApi> api;
        // 0 means no session, in which case exitRoom sends nothing.
        uint64_t session = 0;
        uint64_t audioHandle = 0;
        std::string serverHost;
        // Links and media channels outlive a lost session and are used again by the next entry.
        std::unique_ptr<media::RtpLink> audioLink;
        std::unique_ptr<media::AudioChannel> audio;
        std::unique_ptr<media::RtpLink> videoOut;
        std::unique_ptr<media::RtpLink> videoIn;
        std::unique_ptr<media::VideoChannel> video;
        bool videoPublished = false;
        // The peer's video is forwarded here.
        bool videoForwarded = false;
        bool videoServiceMissing = false;
        // The one ask of the video service awaiting its answer (0: none): an answer to any other is dropped, as is
        // one that comes after kJoinTimeout.
        uint64_t videoAsk = 0;
        double videoAskedAt = 0;
        // Kept through a loss, so a rejoin does not announce the same member twice.
        std::set<int64_t> peers;
        // Members already in the room when it took us in: told after our own join, as the call expects.
        std::vector<int64_t> present;
        bool inRoom = false;
        // Chooses what a successful retry reports: the joined callback if the call was never in
        // the room, rtcEngineRejoined otherwise.
        bool everJoined = false;
        // Set after a refused first join or when the retries run out. The thread then drops events
        // and only waits to be told to leave.
        bool gaveUp = false;
        double enteredAt = 0;
        double lossStarted = 0; // 0 while connected
        double nextRetry = 0;
        double nextKeepAlive = 0;
        double nextQuality = 0;
        // Paces the asks to publish as well as those to forward; 0 lets the next one go at once.
        double nextForward = 0;
        // The reading that the next quality figure is measured from.
        media::ReceiveStats lastStats;
    };
    // At the first join Refused ends the attempt for good and Unreachable starts the retries.
    // During a loss tick retries after either.
    enum class Entry { Joined, Refused, Unreachable };

    // Poller of one session: its own API object, so aborting it ends only its long-poll.
    struct Poller {
        std::unique_ptr<JanusApi> api;
        std::thread thread;
    };

    void run(Call& call);
    Entry enter(Call& call, RtcError& refusal);
    void exitRoom(Call& call, bool polite);
    void startPoller(Call& call);
    void stopPoller();
    void handle(Call& call, const nlohmann::json& event);
    void peerJoined(Call& call, int64_t peer);
    void announcePresent(Call& call);
    void lose(Call& call, const std::string& why);
    void askToPublish(Call& call);
    void askToForward(Call& call);
    void videoAnswered(Call& call, const nlohmann::json& answer);
    // An answer of the video service, into the call thread's inbox.
    void post(nlohmann::json event) {
        {
            std::lock_guard lock(mutex_);
            inbox_.push_back(std::move(event));
        }
        cv_.notify_all();
    }
    std::optional<nlohmann::json> awaitTransaction(Call& call, const std::string& transaction);
    // The call's timed work; answers when it is due again (steady seconds).
    double tick(Call& call);
    void finishCall();

    void wake() {
        {
            // Set under the mutex, or the flag could change between the call thread's check and
            // its sleep and the wake-up would be lost.
            std::lock_guard lock(mutex_);
            poked_ = true;
        }
        cv_.notify_all();
    }
    // Callable from any thread: the receiver is looked up and called on the main run loop only.
    // The event must carry its values by copy, as it runs after the caller has moved on.
    void deliver(std::function<void(RtcEngineEvents&)> event) {
        RunLoop::main().post([weak = weak_from_this(), event = std::move(event)] {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto receiver = self->receiver_.lock())
                event(*receiver);
        });
    }
    void showFrame(bool local, const media::FrameView& frame);

    const JanusEngineOptions options_;
    const CurlTransferPolicy policy_;
    EngineLog log_;
    // Seconds, read afresh at each tick, so a change also applies to a loss already running.
    std::atomic<double> lostPeriod_{60};

    // Main run loop only.
    std::weak_ptr<RtcEngineEvents> receiver_;
    // Set on the main run loop, read by the media threads.
    std::mutex sinkMutex_;
    std::shared_ptr<VideoFrameSink> localSink_;
    std::shared_ptr<VideoFrameSink> remoteSink_;

    std::atomic<bool> muteAudio_{false};
    std::atomic<bool> muteVideo_{false};
    std::atomic<bool> muteRemoteVideo_{false};
    std::atomic<bool> videoWanted_{false};
    // The member who joined last. Frames arrive without a member id, so the first-frame event
    // names this one.
    std::atomic<int64_t> framePeer_{0};
    // Cleared for a new call and for each newcomer, which allows one first-frame event after each.
    std::atomic<bool> firstFrameSeen_{false};

    // The call thread and what it is told.
    std::mutex callMutex_; // joins and leaves, one at a time
    std::thread callThread_;
    // Guards leaving_, poked_ and inbox_. It must not be held while stopPoller joins, since the
    // poller needs it to finish.
    std::mutex mutex_;
    std::condition_variable cv_;
    bool leaving_ = false;
    bool poked_ = false; // a setting changed: the call thread looks at once
    std::deque<nlohmann::json> inbox_;
    // Started and stopped on the call thread only, so it has no lock.
    Poller poller_;
    // Counts over the engine's whole life, not per call, so a late answer from an earlier call
    // cannot match an ask of the present one.
    std::atomic<uint64_t> videoAsks_{0};
};

// Starts the call and returns: 0 means only that the thread is running, and the outcome comes
// through joined or the receiver. The channel must be a whole decimal number above zero. "120" is
// taken; "12a" stops before the end, "0" is no room and a number too big for 64 bits fails to
// parse, so each gives -2, as does a uid below 1.
int JanusRtcEngine::joinChannel(const std::string& key, const std::string& channel, const std::string& info,
                                int64_t uid, std::function<void(const std::string&, int64_t)> joined) {
    uint64_t room = 0;
    const auto parsed = std::from_chars(channel.data(), channel.data() + channel.size(), room);
    if (channel.empty() || parsed.ec != std::errc() || parsed.ptr != channel.data() + channel.size() || room == 0 ||
        uid <= 0)
        return -2;
    if (auto started = media::initialise(); !started) {
        log_.line("media cannot start: {}", started.error());
        deliver([](RtcEngineEvents& events) { events.rtcEngineError(RtcError::MediaEngine); });
        return -1;
    }
    std::lock_guard serial(callMutex_);
    // One call at a time: the former one is ended before the new one's state is set up.
    finishCall();
    auto call = std::make_shared<Call>();
    call->room = room;
    call->channel = channel;
    call->pin = key;
    call->display = info;
    call->uid = uid;
    call->joined = std::move(joined);
    {
        // finishCall has just set leaving_, which would stop the new thread at once; events left
        // by the former call must not be read as the new one's.
        std::lock_guard lock(mutex_);
        leaving_ = false;
        inbox_.clear();
    }
    firstFrameSeen_ = false;
    // The destructor joins the thread, so it may hold the engine by address: holding it shared would keep an engine
    // that nobody leaves alive for ever.
    callThread_ = std::thread([this, call] { run(*call); });
    return 0;
}

// Harmless without a call. Otherwise it blocks until the call thread has left the room and
// released its media, except when called on that thread itself.
int JanusRtcEngine::leaveChannel(std::function<void()> done) {
    {
        std::lock_guard serial(callMutex_);
        finishCall();
    }
    // Run after callMutex_ is released, so done may join or leave again without a deadlock.
    if (done)
        done();
    return 0;
}

// leaving_ ends the call thread's sleep and a wait for the join's answer. A request already under
// way on the call's own API object is not cut short, so the join here can last until that returns.
void JanusRtcEngine::finishCall() {
    {
        std::lock_guard lock(mutex_);
        leaving_ = true;
    }
    cv_.notify_all();
    if (callThread_.joinable()) {
        if (callThread_.get_id() == std::this_thread::get_id())
            callThread_.detach(); // a receiver leaving from inside the call thread's own callback
        else
            callThread_.join();
    }
}

void JanusRtcEngine::startPoller(Call& call) {
    stopPoller();
    poller_.api = std::make_unique<JanusApi>(call.api->base(), policy_);
    // The thread gets the API pointer and the session number by value and reads nothing of the
    // call. The pointer stays good because stopPoller joins before it frees the object.
    poller_.thread = std::thread([this, api = poller_.api.get(), session = call.session] {
        while (!api->aborted()) {
            auto events = api->poll(session);
            // Checked again after the poll: one ended by stopPoller must not be reported as a lost
            // connection.
            if (api->aborted())
                return;
            // Taken only after the poll has returned, so a long-poll does not hold up the call
            // thread or the setters.
            std::lock_guard lock(mutex_);
            if (!events) {
                // The server is gone or forgot the session: the call thread takes it as a loss.
                inbox_.push_back(
                    {{"janus", "poll-failed"}, {"reason", events.error().message}, {"code", events.error().code}});
                cv_.notify_all();
                return;
            }
            for (auto& event : events.value())
                inbox_.push_back(std::move(event));
            cv_.notify_all();
        }
    });
}

// The order matters: abort ends the long-poll, join waits for the thread, and only then may its
// API object go. Does nothing if no poller runs.
void JanusRtcEngine::stopPoller() {
    if (poller_.api)
        poller_.api->abort();
    if (poller_.thread.joinable())
        poller_.thread.join();
    poller_.api.reset();
}

// Searches the inbox for the event answering a transaction and takes out that one only; the rest
// stay for handle. Gives nothing on time-out, on leaving, on an answer without plugin data, or
// when a failed poll comes first in the queue. It runs on the call thread, the inbox's only
// reader, so nobody else can take the answer.
std::optional<nlohmann::json> JanusRtcEngine::awaitTransaction(Call& call, const std::string& transaction) {
    const double deadline = media::steadySeconds() + kJoinTimeout;
    std::unique_lock lock(mutex_);
    while (!leaving_) {
        for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
            if (stringIn(*it, "transaction") == transaction) {
                auto event = std::move(*it);
                inbox_.erase(it);
                // This points into a local event, so the data is returned as a copy.
                const auto* data = pluginDataOf(event);
                if (data)
                    return *data;
                return std::nullopt;
            }
            if (stringIn(*it, "janus") == "poll-failed")
                return std::nullopt;
        }
        const double left = deadline - media::steadySeconds();
        if (left <= 0)
            return std::nullopt;
        // Releases the lock so the poller can add events. The inbox is searched again after 0.2 s
        // at the latest, or sooner if less time is left.
        cv_.wait_for(lock, std::chrono::duration<double>(std::min(left, 0.2)));
    }
    (void)call;
    return std::nullopt;
}

// One attempt to get into the room, used by the first join and by each retry. A failure may leave
// a session and a running poller behind, so the caller must follow it with exitRoom, directly or
// through lose.
JanusRtcEngine::Entry JanusRtcEngine::enter(Call& call, RtcError& refusal) {
    auto session = call.api->createSession();
    if (!session) {
        log_.line("server unreachable: {}", session.error().message);
        return Entry::Unreachable;
    }
    call.session = session.value();
    auto handle = call.api->attach(call.session, kAudioPlugin);
    if (!handle) {
        log_.line("audio bridge unavailable: {}", handle.error().message);
        return Entry::Unreachable;
    }
    call.audioHandle = handle.value();
    // Must run before the join is sent: the answer usually comes as a session event, and without a
    // poller awaitTransaction would wait in vain.
    startPoller(call);
    // Opened by the first entry that gets this far and kept, so the local port stays the same over
    // reconnects and is announced once.
    if (!call.audioLink) {
        auto link = media::RtpLink::open(call.serverHost);
        if (!link) {
            log_.line("no audio link: {}", link.error());
            refusal = RtcError::MediaEngine;
            return Entry::Refused;
        }
        call.audioLink = std::move(link).value();
        if (options_.audioPortOpened)
            options_.audioPortOpened(call.audioLink->localPort());
    }
    // Our uid is the member id, which lets peerJoined recognise our own entry in the room's lists.
    nlohmann::json join = {
        {"request", "join"},
        {"room", call.room},
        {"id", call.uid},
        {"pin", call.pin},
        {"display", call.display},
        {"muted", false},
        // The bridge holds 3 packets (60 ms) of a member before mixing it, not its default 6: speech stays under
        // the 150 ms a conversation tolerates.
        {"prebuffer", 3},
        // The mix comes as our own sound goes, voice at 32 kbit/s: the server's encoder would pick about 51 for
        // 48 kHz mono, which costs each member more to decode for nothing a voice call gains.
        {"bitrate", 32000},
        {"rtp",
         {{"ip", call.audioLink->localAddress()}, {"port", call.audioLink->localPort()}, {"payload_type", 111}}}};
    auto answer = call.api->message(call.session, call.audioHandle, join);
    if (!answer) {
        // A failure to reach the server may pass and is retried; an error the server itself gave
        // is a refusal.
        const JanusError& error = answer.error();
        log_.line("join not taken: {} {}", error.code, error.message);
        if (error.transport())
            return Entry::Unreachable;
        refusal = refusalOf(error);
        return Entry::Refused;
    }
    // Acknowledged: the answer comes as an event of the session.
    auto reply =
        answer.value().data ? std::move(answer.value().data) : awaitTransaction(call, answer.value().transaction);
    if (!reply) {
        log_.line("join unanswered");
        return Entry::Unreachable;
    }
    // An answer that arrived can still carry the plugin's refusal, such as a wrong pin.
    if (auto failure = JanusApi::pluginError(*reply)) {
        log_.line("join refused: {} {}", failure->code, failure->message);
        refusal = refusalOf(*failure);
        return Entry::Refused;
    }
    const auto rtp = reply->find("rtp");
    if (stringIn(*reply, "audiobridge") != "joined" || rtp == reply->end() || !rtp->is_object()) {
        log_.line("join answered without a media address");
        return Entry::Unreachable;
    }
    const auto port = integerIn(*rtp, "port");
    const std::string ip = stringIn(*rtp, "ip");
    // The range is checked before the cast to 16 bits, which would turn 65541 into 5.
    if (!port || *port <= 0 || *port > 65535 || ip.empty()) {
        log_.line("join answered with a bad media address");
        return Entry::Unreachable;
    }
    // Done at each entry, since a new session may be given another address or port.
    call.audioLink->setPeer(ip, static_cast<uint16_t>(*port), true);
    if (!call.audio) {
        media::AudioChannel::Options audio;
        audio.input = options_.audioInput;
        // Automatic picks the sound device only if the run loop keeps real time and a device was
        // found; under a manual clock it stays off.
        audio.device = options_.output == JanusEngineOptions::Output::Device ||
                       (options_.output == JanusEngineOptions::Output::Automatic &&
                        !RunLoop::main().clock().isManual() && CaptureAudioInput::deviceAvailable());
        audio.played = options_.playedAudio;
        audio.ssrc = randomSsrc();
        auto channel = media::AudioChannel::start(*call.audioLink, std::move(audio));
        if (!channel) {
            log_.line("audio pipelines failed: {}", channel.error());
            refusal = RtcError::MediaEngine;
            return Entry::Refused;
        }
        call.audio = std::move(channel).value();
    }
    // tick leaves the mute flag alone during a loss, so a change made meanwhile is applied here.
    call.audio->setMuted(muteAudio_);
    call.inRoom = true;
    // All deadlines start afresh from this entry, and the current reading becomes the base, so
    // packets from before a loss do not count in the next quality figure.
    call.enteredAt = media::steadySeconds();
    call.nextKeepAlive = call.enteredAt + kKeepAliveInterval;
    call.nextQuality = call.enteredAt + options_.qualityInterval;
    call.lastStats = call.audioLink->stats();
    call.videoPublished = false;
    call.videoForwarded = false;
    call.videoAsk = 0;
    log_.line("in room {} as {}", call.room, call.uid);
    // Only collected here. The caller announces them after it has reported the join itself.
    call.present.clear();
    const auto participants = reply->find("participants");
    if (participants != reply->end() && participants->is_array())
        for (const auto& participant : *participants)
            if (auto peer = participant.is_object() ? integerIn(participant, "id") : std::nullopt)
                call.present.push_back(*peer);
    return Entry::Joined;
}

// Must follow the report of the join or rejoin. Members known from before a loss are filtered out
// by peerJoined.
void JanusRtcEngine::announcePresent(Call& call) {
    for (int64_t peer : call.present)
        peerJoined(call, peer);
    call.present.clear();
}

// Reports a member once, however many lists name them. With uid 7 and peers {9}, a list of 7, 9
// and 12 announces only 12: 7 is ourselves and 9 is already in the set.
void JanusRtcEngine::peerJoined(Call& call, int64_t peer) {
    if (peer == call.uid || !call.peers.insert(peer).second)
        return;
    log_.line("peer {} joined", peer);
    framePeer_ = peer;
    firstFrameSeen_ = false;
    // Asked again for the newcomer: the service keeps one forward per feed, so a repeat costs nothing.
    call.videoForwarded = false;
    deliver([peer](RtcEngineEvents& events) { events.rtcEngineUserJoined(peer); });
}

// Ends the session and clears what belonged to it, but keeps links, pipelines and peers for a
// rejoin. It can be called again without harm, because the ids are then 0. Only the final exit is
// polite: after a loss a leave request would be of little use.
void JanusRtcEngine::exitRoom(Call& call, bool polite) {
    // Best effort: the server forgets a session that goes quiet anyway.
    // The video publisher stays until the service replaces it or shuts the call's rooms.
    if (polite && call.session && call.inRoom)
        (void)call.api->message(call.session, call.audioHandle, {{"request", "leave"}});
    // Before the session is destroyed, or the poll would fail on it and queue a loss.
    stopPoller();
    if (call.session)
        (void)call.api->destroySession(call.session);
    call.session = call.audioHandle = 0;
    call.inRoom = false;
    call.videoPublished = false;
    call.videoForwarded = false;
    // Makes videoAnswered drop the answer to any ask still out.
    call.videoAsk = 0;
}

// Only the first report of a loss counts, so one warning goes out however many signs of it follow.
void JanusRtcEngine::lose(Call& call, const std::string& why) {
    if (call.lossStarted > 0)
        return;
    log_.line("connection lost: {}", why);
    call.lossStarted = media::steadySeconds();
    // Due at once: the first retry comes with the next tick, and later ones are spaced by
    // retryInterval.
    call.nextRetry = call.lossStarted;
    exitRoom(call, false);
    deliver([](RtcEngineEvents& events) { events.rtcEngineWarning(RtcWarning::ConnectionLost); });
}

void JanusRtcEngine::askToPublish(Call& call) {
    // Both links are opened before asking, because askToForward needs the local port of videoIn.
    // One that opened before the other failed is kept for the next try.
    for (auto* link : {&call.videoOut, &call.videoIn}) {
        if (*link)
            continue;
        auto opened = media::RtpLink::open(call.serverHost);
        if (!opened) {
            log_.line("no video links: {}", opened.error());
            return;
        }
        *link = std::move(opened).value();
    }
    if (!options_.videoService) {
        if (!std::exchange(call.videoServiceMissing, true))
            log_.line("no video service: the video stays here");
        return;
    }
    // Numbered and timed before the ask goes out, so that the answer can be matched and a missing
    // one noticed.
    call.videoAsk = ++videoAsks_;
    call.videoAskedAt = media::steadySeconds();
    // mutex_ must not be held here: if the service answers within the call, post takes it.
    options_.videoService->publish(
        call.room, [weak = weak_from_this(), ask = call.videoAsk](Result<JanusVideoService::Address> answer) {
            auto self = weak.lock();
            if (!self)
                return;
            // Shaped like a server event, with its kind under "janus", so handle can sort both
            // from one inbox. The ask number goes along for the match.
            nlohmann::json event = {{"janus", "video-published"}, {"ask", ask}};
            if (answer)
                event.update({{"ip", answer.value().ip}, {"port", answer.value().port}});
            else
                event["refused"] = answer.error();
            self->post(std::move(event));
        });
}

// Called only once the video is published, which implies that the service exists and videoIn is
// open.
void JanusRtcEngine::askToForward(Call& call) {
    call.videoAsk = ++videoAsks_;
    call.videoAskedAt = media::steadySeconds();
    options_.videoService->forward(call.room, call.videoIn->localPort(),
                                   [weak = weak_from_this(), ask = call.videoAsk](Result<bool> answer) {
                                       auto self = weak.lock();
                                       if (!self)
                                           return;
                                       // "flows" tells whether the peer's video is on its way;
                                       // false is not a refusal, and the ask is repeated later.
                                       nlohmann::json event = {{"janus", "video-forwarded"}, {"ask", ask}};
                                       if (answer)
                                           event["flows"] = answer.value();
                                       else
                                           event["refused"] = answer.error();
                                       self->post(std::move(event));
                                   });
}

void JanusRtcEngine::videoAnswered(Call& call, const nlohmann::json& answer) {
    // If ask 3 timed out and ask 4 is out, the answer to 3 is dropped here and 4 goes on waiting.
    const auto ask = answer.find("ask");
    if (call.videoAsk == 0 || ask == answer.end() || *ask != nlohmann::json(call.videoAsk))
        return; // an answer to an ask given up, or to an entry that is over
    // Cleared whatever the answer says, which lets tick ask again after a refusal or an unusable
    // address.
    call.videoAsk = 0;
    const bool published = stringIn(answer, "janus") == "video-published";
    if (answer.contains("refused")) {
        log_.line("video {} refused: {}", published ? "publisher" : "forward", stringIn(answer, "refused"));
        return;
    }
    if (!published) {
        // Without a flow videoForwarded stays false, and tick asks again once nextForward is
        // reached.
        if (answer.value("flows", false)) {
            call.videoForwarded = true;
            log_.line("peer video forwarded");
        }
        return;
    }
    const auto port = integerIn(answer, "port");
    const std::string ip = stringIn(answer, "ip");
    if (!port || *port <= 0 || *port > 65535 || ip.empty()) {
        log_.line("video publisher without a media address");
        return;
    }
    call.videoOut->setPeer(ip, static_cast<uint16_t>(*port), true);
    // A forwarder sends from a port of its own: only the server's address is checked.
    call.videoIn->setPeer(call.serverHost, 0, false);
    call.videoPublished = true;
    // The peer's video is asked for at once.
    call.nextForward = 0;
    // After a rejoin the running pipelines are kept and only the links' addresses above change.
    if (!call.video) {
        media::VideoChannel::Options video;
        video.uid = call.uid;
        // Automatic means a camera only where /dev/video0 exists.
        video.camera =
            options_.camera == JanusEngineOptions::Camera::Device ||
            (options_.camera == JanusEngineOptions::Camera::Automatic && std::filesystem::exists("/dev/video0"));
        // Held weakly, so the pipeline's callbacks do not keep the engine alive.
        video.local = [weak = weak_from_this()](const media::FrameView& frame) {
            if (auto self = weak.lock())
                self->showFrame(true, frame);
        };
        video.remote = [weak = weak_from_this()](const media::FrameView& frame) {
            if (auto self = weak.lock())
                self->showFrame(false, frame);
        };
        auto channel = media::VideoChannel::start(*call.videoOut, *call.videoIn, std::move(video));
        if (!channel) {
            log_.line("video pipelines failed: {}", channel.error());
            return;
        }
        call.video = std::move(channel).value();
    }
    // Sends only if video is both enabled and not muted.
    call.video->setSending(videoWanted_ && !muteVideo_);
    log_.line("publishing video in room {}", call.room);
}

// Sorts one event from the inbox: the end of the session, an answer of the video service, or news
// of the audio room. Core events without plugin data are ignored.
void JanusRtcEngine::handle(Call& call, const nlohmann::json& event) {
    const std::string kind = stringIn(event, "janus");
    if (kind == "poll-failed" || kind == "timeout") {
        const auto code = integerIn(event, "code");
        lose(call, kind == "timeout"                 ? "session timed out"
                   : code && *code == kNoSuchSession ? "session unknown to the server"
                                                     : "event poll failed: " + stringIn(event, "reason"));
        return;
    }
    if (kind == "video-published" || kind == "video-forwarded") {
        videoAnswered(call, event);
        return;
    }
    const auto* data = pluginDataOf(event);
    if (!data)
        return;
    const std::string what = stringIn(*data, "audiobridge");
    if (what == "destroyed") {
        lose(call, "room destroyed");
        return;
    }
    // Newcomers and changes to known members may both come as such a list; peerJoined sorts out
    // who is new.
    const auto participants = data->find("participants");
    if (participants != data->end() && participants->is_array())
        for (const auto& participant : *participants)
            if (auto peer = participant.is_object() ? integerIn(participant, "id") : std::nullopt)
                peerJoined(call, *peer);
    if (auto leaving = integerIn(*data, "leaving")) {
        const int64_t peer = *leaving;
        // Our own id is not in the set, so our own leaving is not reported as a peer's.
        if (call.peers.erase(peer)) {
            // If others remain, tick asks for a forward again; with no peers left it does not.
            call.videoForwarded = false;
            log_.line("peer {} left", peer);
            deliver([peer](RtcEngineEvents& events) { events.rtcEngineUserOffline(peer); });
        }
    }
}

// Has two modes: during a loss it retries or gives up, and in the room it checks the media, keeps
// the session alive, reports quality and moves the video on. It must run without mutex_ held. A
// returned time that has already passed makes the loop come back at once.
double JanusRtcEngine::tick(Call& call) {
    const double now = media::steadySeconds();
    const double idle = now + kLongestSleep;
    if (call.lossStarted > 0) {
        // Counted from the start of the loss, not from the last retry: lost at 100 with a period
        // of 60, it ends at 160.
        const double givingUp = call.lossStarted + lostPeriod_;
        if (now >= givingUp) {
            log_.line("gave up after {} s", lostPeriod_.load());
            call.gaveUp = true;
            call.audio.reset();
            call.video.reset();
            deliver([](RtcEngineEvents& events) { events.rtcEngineConnectionLost(); });
            return idle;
        }
        if (now < call.nextRetry)
            return std::min(call.nextRetry, givingUp);
        // Counted from the start of the attempt. With an interval of 5 s, one begun at 100 that
        // fails at 112 is followed by the next without a pause.
        call.nextRetry = now + options_.retryInterval;
        RtcError refusal = RtcError::JoinRejected;
        exitRoom(call, false);
        // The refusal is not looked at: once retries have begun, even a refused join is tried
        // again until the period ends.
        if (enter(call, refusal) != Entry::Joined) {
            exitRoom(call, false);
            return std::min(call.nextRetry, givingUp);
        }
        // Cleared before anything is reported, as this marks the call as connected again.
        call.lossStarted = 0;
        const int64_t uid = call.uid;
        if (!call.everJoined) {
            call.everJoined = true;
            if (call.joined)
                call.joined(call.channel, uid);
        } else {
            log_.line("rejoined room {}", call.room);
            deliver([uid](RtcEngineEvents& events) { events.rtcEngineRejoined(uid); });
        }
        announcePresent(call);
        // Due at once, so the room's own timed work starts without a sleep.
        return now;
    }
    if (!call.inRoom)
        return idle;
    if (call.audio)
        call.audio->setMuted(muteAudio_);
    const auto stats = call.audioLink->stats();
    // The link outlives a loss, so its last arrival may be old. Entered at 200 with a last packet
    // at 150, the silence is counted from 200; otherwise a rejoin would be lost again at once.
    const double heard = std::max(stats.lastArrival, call.enteredAt);
    if (now - heard > options_.mediaTimeout) {
        lose(call, "no media from the server");
        return now;
    }
    if (now >= call.nextKeepAlive) {
        call.nextKeepAlive = now + kKeepAliveInterval;
        // A refused keep-alive counts as a loss, like a failed poll.
        if (auto kept = call.api->keepAlive(call.session); !kept) {
            lose(call, "keep-alive refused: " + kept.error().message);
            return now;
        }
    }
    if (now >= call.nextQuality) {
        call.nextQuality = now + options_.qualityInterval;
        // Measured over the time since the last report; the last argument tells whether any packet
        // has come on this link.
        const int quality = qualityOf(call.lastStats, stats, stats.packets > 0);
        call.lastStats = stats;
        deliver([quality](RtcEngineEvents& events) { events.rtcEngineNetworkQuality(quality); });
    }
    // Media that stop are noticed just after the time-out has passed, not before.
    double due = std::min({idle, heard + options_.mediaTimeout + kPastDue, call.nextKeepAlive, call.nextQuality});
    // Applied at each tick, so a changed video setting takes effect as soon as wake has roused the
    // thread.
    if (call.video)
        call.video->setSending(videoWanted_ && !muteVideo_);
    // Given up, so that another ask can follow; an answer still to come no longer matches.
    if (call.videoAsk && now - call.videoAskedAt > kJoinTimeout) {
        log_.line("the video service did not answer");
        call.videoAsk = 0;
    }
    // One ask at a time: until it is answered or times out, neither publishing nor forwarding is
    // asked for.
    if (call.videoAsk)
        return std::min(due, call.videoAskedAt + kJoinTimeout + kPastDue);
    // The two exclude each other: publishing comes first, and a forward is wanted only after it
    // and with a peer in the room.
    const bool publish = videoWanted_ && !call.videoPublished;
    const bool forward = call.videoPublished && !call.videoForwarded && !call.peers.empty();
    if (!publish && !forward)
        return due;
    if (now < call.nextForward)
        return std::min(due, call.nextForward);
    // Set before asking, so a quick refusal does not lead to asks in a tight loop.
    call.nextForward = now + options_.retryInterval;
    if (publish)
        askToPublish(call);
    else
        askToForward(call);
    // With an ask out, the next wake is its time-out, and the answer itself wakes the thread
    // through the inbox. If none went out, for want of a link or service, it is the next try.
    return std::min(due, call.videoAsk ? call.videoAskedAt + kJoinTimeout + kPastDue : call.nextForward);
}

// Body of the call thread: one attempt to enter, then a loop of events and ticks until leaving_ is
// set, then the clean-up. The call's state is touched by this thread alone, so it needs no lock.
void JanusRtcEngine::run(Call& call) {
    call.api = std::make_unique<JanusApi>(options_.serverUrl, policy_);
    // The host part of the server's address: media go to the same machine.
    const std::string& url = options_.serverUrl;
    // The scheme is skipped first, since its colon would otherwise end the host. For
    // "host:8088/janus" the start is 0 and the colon at 4 ends it, giving "host".
    const size_t hostStart = url.find("://") == std::string::npos ? 0 : url.find("://") + 3;
    size_t hostEnd = url.find_first_of(":/", hostStart);
    call.serverHost = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    log_.line("joining room {} as {}", call.room, call.uid);
    RtcError refusal = RtcError::JoinRejected;
    switch (enter(call, refusal)) {
    case Entry::Joined:
        call.everJoined = true;
        if (call.joined)
            call.joined(call.channel, call.uid);
        announcePresent(call);
        break;
    // Final: the error is reported and the thread idles until the call is left.
    case Entry::Refused:
        exitRoom(call, false);
        deliver([refusal](RtcEngineEvents& events) { events.rtcEngineError(refusal); });
        call.gaveUp = true;
        break;
    case Entry::Unreachable:
        // Marks the call as lost although it was never in the room, so tick does the retries and a
        // later success still calls joined.
        lose(call, "server unreachable at join");
        break;
    }
    // Asleep until the next thing due, an event or a change of the engine's settings: a call's steady state
    // wakes this thread about once a second, not ten times.
    double due = media::steadySeconds();
    std::unique_lock lock(mutex_);
    while (!leaving_) {
        // The condition is tested under the lock before sleeping, so an event or a poke that came
        // during the last round is not slept through.
        const double wait = due - media::steadySeconds();
        if (wait > 0)
            cv_.wait_for(lock, std::chrono::duration<double>(wait),
                         [this] { return leaving_ || poked_ || !inbox_.empty(); });
        if (leaving_)
            break;
        // Cleared before the work, so a setting changed during it brings another round.
        poked_ = false;
        std::deque<nlohmann::json> events;
        // Takes the whole batch, so the poller can go on filling the inbox while it is handled.
        events.swap(inbox_);
        // handle and tick may take the mutex themselves, or join the poller, which needs it to
        // finish.
        lock.unlock();
        if (!call.gaveUp) {
            for (const auto& event : events) {
                handle(call, event);
                if (call.lossStarted > 0)
                    break; // what the lost session said no longer matters
            }
            due = tick(call);
        } else {
            due = media::steadySeconds() + kLongestSleep;
        }
        lock.lock();
    }
    lock.unlock();
    log_.line("leaving room {}", call.room);
    exitRoom(call, true);
    // The channels were started on the links, so they are taken down before them.
    call.video.reset();
    call.audio.reset();
    call.videoIn.reset();
    call.videoOut.reset();
    call.audioLink.reset();
}

// Called by the pipelines for local and remote frames alike. Frames without pixels are ignored and
// do not count as the first.
void JanusRtcEngine::showFrame(bool local, const media::FrameView& frame) {
    if (!frame.pixels)
        return;
    if (!local) {
        // Before the first-frame check, so a muted frame does not use up the event: it comes with
        // the first frame after unmuting.
        if (muteRemoteVideo_)
            return;
        // The exchange lets one frame only see false, even if several arrive together. The event
        // does not depend on a sink being set.
        if (!firstFrameSeen_.exchange(true)) {
            const int64_t peer = framePeer_;
            log_.line("first video frame of {}", peer);
            deliver([peer](RtcEngineEvents& events) { events.rtcEngineFirstRemoteVideoFrame(peer); });
        }
    }
    std::shared_ptr<VideoFrameSink> sink;
    {
        // The pointer is copied under the lock and used outside it: a slow sink does not block the
        // setters, and one replaced meanwhile lives until its frame is done.
        std::lock_guard lock(sinkMutex_);
        sink = local ? localSink_ : remoteSink_;
    }
    // The pixels are the pipeline's: copied only for a sink that keeps them.
    if (sink) {
        // Four bytes a pixel with no padding between rows: 640 by 360 gives 921600. The cast comes
        // first, so the product is worked out in size_t.
        const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 4;
        sink->videoFrame(VideoFrame{frame.width, frame.height, {frame.pixels, frame.pixels + bytes}});
    }
}

} // namespace

JanusRtcEngineFactory::JanusRtcEngineFactory(JanusEngineOptions options) : options_(std::move(options)) {
    // An address given in the options wins; the setting fills in only an empty one.
    const auto& settings = Settings::shared();
    if (options_.serverUrl.empty())
        options_.serverUrl = settings.string("rtc_janus_url");
    // Looked up here, on the main run loop, so the call thread only ever reads the answer.
    if (options_.output == JanusEngineOptions::Output::Automatic && !RunLoop::main().clock().isManual())
        CaptureAudioInput::deviceAvailable();
}

JanusRtcEngineFactory::~JanusRtcEngineFactory() = default;

// Made at the first request and shared afterwards, so transfer settings are read once. There is no
// lock here: calls must not overlap.
std::shared_ptr<RtcEngine> JanusRtcEngineFactory::sharedEngine() {
    if (!engine_)
        engine_ = std::make_shared<JanusRtcEngine>(options_, CurlTransferPolicy::fromSettings());
    return engine_;
}

std::string JanusRtcEngineFactory::version() const {
    guint major = 0, minor = 0, micro = 0, nano = 0;
    gst_version(&major, &minor, &micro, &nano);
    // The nano part is fetched because gst_version takes four pointers, but it is left out of the
    // text.
    return fmt::format("janus-rtp 1.0 (GStreamer {}.{}.{})", major, minor, micro);
}

} // namespace platform::rtc

namespace platform::rtc {

namespace {

class JanusRtcEngineLibrary final : public JanusEngineLibrary {
public:
    // Each call makes a factory of its own, and with it a separate engine.
    std::shared_ptr<RtcEngineFactory> makeFactory(JanusEngineOptions options) override {
        return std::make_shared<JanusRtcEngineFactory>(std::move(options));
    }
};

} // namespace

} // namespace platform::rtc

// The library's one entry (platform::rtc::JanusEngineLibrary::kEntry).
extern "C" __attribute__((visibility("default"))) platform::rtc::JanusEngineLibrary* moravin_janus_engine_library() {
    // Built at the first call and kept until the process ends. The caller gets a plain pointer it
    // does not own and must not delete.
    static platform::rtc::JanusRtcEngineLibrary library;
    return &library;
}
