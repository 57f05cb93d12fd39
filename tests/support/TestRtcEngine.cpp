/*
 * Simulates real-time engines that meet in one process. Operations are journalled by record();
 * joins and leaves are then posted to the main run loop, where takeJoin() and takeLeave() change
 * the hub's member lists, and changes of video state go through the hub's updateVideo(). Events
 * come back through emit(), also on the main run loop, while the joined and done callbacks run on
 * the engine's own queue. Engines and hub refer to each other weakly; the factory holds both, so
 * neither keeps the other alive in a cycle.
 */
#include "support/TestRtcEngine.h"

#include "platform/WeakCall.h"
#include "ui/ViewFrameSink.h"

#include <algorithm>
#include <fstream>
#include <utility>

namespace testing_support {

using platform::rtc::RtcEngineEvents;
using platform::rtc::RtcVideoCanvas;

namespace {

// Keys and channels are bytes from a service: text that is not UTF-8 is shown mended rather than thrown at.
std::string dumpReplacing(const nlohmann::json& value) {
    // The indent of -1 keeps the JSON on one line, so a call takes exactly one line of the log
    // file.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The view is told only as present or not, since a pointer would make the journal's texts differ
// from run to run.
nlohmann::json canvasArguments(const RtcVideoCanvas& canvas) {
    return {{"uid", canvas.uid}, {"view", viewOf(canvas) != nullptr}, {"renderMode", canvas.renderMode}};
}

// What the engine writes to its log file: the call without any key, as a real engine's log may be uploaded.
std::string logLine(const TestRtcCall& call) {
    // Works on a copy: the journal keeps the real key for tests to compare, and only the file gets
    // the stars.
    auto arguments = call.arguments;
    if (arguments.is_object() && arguments.contains("key"))
        arguments["key"] = "***";
    return call.operation + " " + dumpReplacing(arguments);
}

} // namespace

std::shared_ptr<ui::View> viewOf(const RtcVideoCanvas& canvas) {
    // The cast gives null for a canvas without a sink and for a sink of another type, so both end
    // as no view, as does a view already destroyed.
    const auto* sink = dynamic_cast<const ui::ViewFrameSink*>(canvas.sink.get());
    return sink ? sink->view().lock() : nullptr;
}

std::string TestRtcCall::text() const {
    return operation + " " + dumpReplacing(arguments);
}

// ---- Engine ----

TestRtcEngine::TestRtcEngine(std::shared_ptr<TestRtcHub> hub, std::string name)
    : hub_(std::move(hub)), name_(std::move(name)), thread_(platform::DispatchQueue::serial("TestRtcEngine." + name_)) {
}

TestRtcEngine::~TestRtcEngine() {
    if (lostTimer_)
        lostTimer_->invalidate();
}

void TestRtcEngine::record(std::string operation, nlohmann::json arguments, std::weak_ptr<ui::View> view) {
    TestRtcCall call{std::move(operation), std::move(arguments), std::move(view),
                     platform::RunLoop::main().isCurrent()};
    // The observer is copied under the lock and called after it is released: it may then call
    // journal() or setCallObserver(), which take the same non-recursive mutex and would deadlock
    // otherwise.
    std::function<void(const TestRtcCall&)> observer;
    {
        std::lock_guard lock(journalMutex_);
        if (!logFile_.empty()) {
            // Opened and closed for each call, so the line has been handed to the file before the
            // observer runs. Writing under the lock keeps file and journal in the same order.
            std::ofstream out(logFile_, std::ios::app);
            out << logLine(call) << "\n";
        }
        journal_.push_back(call);
        observer = callObserver_;
    }
    if (observer)
        observer(call);
}

std::vector<TestRtcCall> TestRtcEngine::journal() const {
    std::lock_guard lock(journalMutex_);
    return journal_;
}

std::vector<std::string> TestRtcEngine::journalTexts() const {
    std::vector<std::string> texts;
    for (const auto& call : journal())
        texts.push_back(call.text());
    return texts;
}

std::vector<std::string> TestRtcEngine::journalTexts(const std::string& operation) const {
    std::vector<std::string> texts;
    for (const auto& call : journal())
        if (call.operation == operation)
            texts.push_back(call.text());
    return texts;
}

void TestRtcEngine::clearJournal() {
    std::lock_guard lock(journalMutex_);
    journal_.clear();
}

void TestRtcEngine::setCallObserver(std::function<void(const TestRtcCall&)> observer) {
    std::lock_guard lock(journalMutex_);
    callObserver_ = std::move(observer);
}

void TestRtcEngine::emit(std::function<void(RtcEngineEvents&)> event) {
    // The receiver is captured now, so one set before delivery does not get this event. The engine
    // itself is not captured, so the event can still arrive after the engine is gone.
    platform::postToMain([receiver = receiver_, event = std::move(event)] {
        if (auto target = receiver.lock())
            event(*target);
    });
}

void TestRtcEngine::setEventReceiver(std::weak_ptr<RtcEngineEvents> receiver, const std::string& key) {
    // The key is only journalled here; the hub checks the one given to joinChannel().
    record("setEventReceiver", {{"key", key}});
    receiver_ = std::move(receiver);
}

int TestRtcEngine::setLogFile(const std::string& path) {
    {
        // The path is set before the call is recorded, so the new file begins with this very call.
        // The lock must end first, because record() takes it again.
        std::lock_guard lock(journalMutex_);
        logFile_ = path;
    }
    record("setLogFile", {{"path", path}});
    return 0;
}

int TestRtcEngine::setLogFilter(int filter) {
    record("setLogFilter", {{"filter", filter}});
    return 0;
}

int TestRtcEngine::setParameters(const std::string& json) {
    record("setParameters", {{"json", json}});
    // With exceptions off, malformed text parses to a discarded value, which is no object and so
    // returns -2 like an array or a number would.
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_object())
        return -2;
    // The period comes in milliseconds: 4000 becomes 4 seconds. A negative or non-numeric one is
    // ignored and the call still returns 0. A lost timer already running keeps its old period.
    auto period = parsed.find("rtc.connection_lost_period");
    if (period != parsed.end() && period->is_number() && period->get<double>() >= 0)
        connectionLostPeriod_ = period->get<double>() / 1000;
    return 0;
}

int TestRtcEngine::setupLocalVideo(const RtcVideoCanvas& canvas) {
    record("setupLocalVideo", canvasArguments(canvas), viewOf(canvas));
    localCanvas_ = canvas;
    return 0;
}

int TestRtcEngine::setupRemoteVideo(const RtcVideoCanvas& canvas) {
    record("setupRemoteVideo", canvasArguments(canvas), viewOf(canvas));
    // A later canvas for the same uid replaces the earlier one. One without a sink is stored as
    // well, so remoteCanvas() returns it rather than nothing.
    remoteCanvases_[canvas.uid] = canvas;
    return 0;
}

std::optional<RtcVideoCanvas> TestRtcEngine::remoteCanvas(int64_t uid) const {
    auto it = remoteCanvases_.find(uid);
    if (it == remoteCanvases_.end())
        return std::nullopt;
    return it->second;
}

int TestRtcEngine::muteLocalVideoStream(bool mute) {
    record("muteLocalVideoStream", {{"mute", mute}});
    // The flag must change before updateVideo(), which reads it through sendsVideo(). Outside a
    // channel only the flag is kept, and it counts once the hub admits the engine.
    localVideoMuted_ = mute;
    if (auto hub = hub_.lock(); hub && channel_)
        hub->updateVideo(*channel_);
    return 0;
}

int TestRtcEngine::muteAllRemoteVideoStreams(bool mute) {
    record("muteAllRemoteVideoStreams", {{"mute", mute}});
    // Stops only what this engine receives; the other members still get its own video.
    remoteVideoMuted_ = mute;
    if (auto hub = hub_.lock(); hub && channel_)
        hub->updateVideo(*channel_);
    return 0;
}

int TestRtcEngine::muteLocalAudioStream(bool mute) {
    record("muteLocalAudioStream", {{"mute", mute}});
    localAudioMuted_ = mute;
    return 0;
}

int TestRtcEngine::enableVideo() {
    record("enableVideo", nlohmann::json::object());
    videoEnabled_ = true;
    if (auto hub = hub_.lock(); hub && channel_)
        hub->updateVideo(*channel_);
    return 0;
}

int TestRtcEngine::disableVideo() {
    record("disableVideo", nlohmann::json::object());
    // Cuts both directions, since sendsVideo() and receivesVideo() each require it. Enabling it
    // again makes first frames be announced anew.
    videoEnabled_ = false;
    if (auto hub = hub_.lock(); hub && channel_)
        hub->updateVideo(*channel_);
    return 0;
}

int TestRtcEngine::setEnableSpeakerphone(bool on) {
    record("setEnableSpeakerphone", {{"on", on}});
    speakerphone_ = on;
    return 0;
}

int TestRtcEngine::switchCamera() {
    record("switchCamera", nlohmann::json::object());
    frontCamera_ = !frontCamera_;
    return 0;
}

int TestRtcEngine::joinChannel(const std::string& key, const std::string& channel, const std::string& info, int64_t uid,
                               std::function<void(const std::string&, int64_t)> joined) {
    // The 0 returned below means only that the request was posted: a refused join shows later as
    // an error event, not as a result.
    record("joinChannel", {{"key", key}, {"channel", channel}, {"info", info}, {"uid", uid}});
    // Whatever thread asked, the hub takes the join on the main run loop, as a server answers in its own time.
    platform::postToMain(
        platform::weakCall(weak_from_this(), [key, channel, uid, joined = std::move(joined)](TestRtcEngine& self) {
            self.takeJoin(key, channel, uid, joined);
        }));
    return 0;
}

int TestRtcEngine::leaveChannel(std::function<void()> done) {
    record("leaveChannel", nlohmann::json::object());
    platform::postToMain(platform::weakCall(
        weak_from_this(), [done = std::move(done)](TestRtcEngine& self) mutable { self.takeLeave(std::move(done)); }));
    return 0;
}

void TestRtcEngine::takeJoin(const std::string& key, const std::string& channel, int64_t uid,
                             std::function<void(const std::string&, int64_t)> joined) {
    auto hub = hub_.lock();
    if (!hub)
        return;
    // Comes before the key check, so a scripted failure is used up even by a join whose key is
    // wrong. Neither refusal touches the generation or the present membership, so an earlier
    // delayed join still goes through.
    if (failNextJoin_) {
        // Copied out first, because reset() destroys the stored error.
        const auto error = *failNextJoin_;
        failNextJoin_.reset();
        emit([error](RtcEngineEvents& events) { events.rtcEngineError(error); });
        return;
    }
    auto wanted = hub->keys_.find(channel);
    if (wanted != hub->keys_.end() && wanted->second != key) {
        emit([](RtcEngineEvents& events) { events.rtcEngineError(platform::rtc::RtcError::InvalidKey); });
        return;
    }
    // Example: a delayed join takes generation 1, then a leave raises the counter to 2; when the
    // delay ends, 1 no longer matches and the join is dropped without running joined. A newer join
    // drops an older one the same way.
    const uint64_t generation = ++joinGeneration_;
    auto admit = [channel, uid, generation, joined = std::move(joined)](TestRtcEngine& self) {
        auto hub = self.hub_.lock();
        if (!hub || generation != self.joinGeneration_)
            return;
        // The hub may have chosen the uid, so joined is given the one returned here and not the
        // one asked for.
        int64_t taken = hub->admit(self, channel, uid);
        self.thread_->async([joined, channel, taken] { joined(channel, taken); });
    };
    if (joinDelay_ > 0)
        platform::RunLoop::main().dispatchAfter(joinDelay_, platform::weakCall(weak_from_this(), std::move(admit)));
    else
        admit(*this);
}

void TestRtcEngine::takeLeave(std::function<void()> done) {
    // Raised even when the engine is in no channel, as a join may still be waiting out its delay.
    ++joinGeneration_;
    if (auto hub = hub_.lock())
        hub->remove(*this);
    interrupted_ = false;
    // Without this, the connection-lost event would still come after the channel was left.
    if (lostTimer_) {
        lostTimer_->invalidate();
        lostTimer_.reset();
    }
    // Captures the queue rather than the engine, so done can run even if the engine is destroyed
    // during the delay. Only this callback is delayed; the membership has already ended above.
    auto finish = [thread = thread_, done = std::move(done)]() mutable {
        thread->async([done = std::move(done)] {
            if (done)
                done();
        });
    };
    if (leaveDelay_ > 0)
        platform::RunLoop::main().dispatchAfter(leaveDelay_, std::move(finish));
    else
        finish();
}

void TestRtcEngine::startLostTimer() {
    // Replaces a running timer, so that a new interruption waits its full period and reports the
    // loss once.
    if (lostTimer_)
        lostTimer_->invalidate();
    lostTimer_ = platform::RunLoop::main().scheduleTimer(
        connectionLostPeriod_, false,
        platform::weakCall(weak_from_this(),
                           [](TestRtcEngine& self, platform::Timer&) {
                               // interrupted_ stays set after the loss, which is what lets a late
                               // restore() still rejoin.
                               self.lostTimer_.reset();
                               self.emit([](RtcEngineEvents& events) { events.rtcEngineConnectionLost(); });
                           }),
        platform::RunLoopMode::Common);
}

void TestRtcEngine::interrupt() {
    // A second call while interrupted does not restart the wait. The engine stays in the hub's
    // list, so the other members notice nothing.
    if (!channel_ || interrupted_)
        return;
    interrupted_ = true;
    emit([](RtcEngineEvents& events) { events.rtcEngineWarning(platform::rtc::RtcWarning::ConnectionLost); });
    startLostTimer();
}

void TestRtcEngine::restore() {
    // A member put out by dropMember() is interrupted but has no channel, so it stops here. With
    // the default period of 10, a restore at 4 seconds gives warning and rejoined; at 12 it gives
    // warning, lost and rejoined.
    if (!interrupted_ || !channel_)
        return;
    interrupted_ = false;
    if (lostTimer_) {
        lostTimer_->invalidate();
        lostTimer_.reset();
    }
    emit([uid = uid_](RtcEngineEvents& events) { events.rtcEngineRejoined(uid); });
}

void TestRtcEngine::sendWarning(platform::rtc::RtcWarning warning) {
    emit([warning](RtcEngineEvents& events) { events.rtcEngineWarning(warning); });
}

void TestRtcEngine::sendError(platform::rtc::RtcError error) {
    emit([error](RtcEngineEvents& events) { events.rtcEngineError(error); });
}

// ---- Hub ----

TestRtcHub::~TestRtcHub() {
    if (qualityTimer_)
        qualityTimer_->invalidate();
}

std::vector<int64_t> TestRtcHub::members(const std::string& channel) const {
    std::vector<int64_t> uids;
    auto it = channels_.find(channel);
    if (it != channels_.end())
        for (const auto& member : it->second)
            uids.push_back(member.uid);
    return uids;
}

// Leaves out members whose engine is destroyed. The result is a copy that keeps its engines alive,
// so callers may change channels_ while they walk it.
std::vector<std::shared_ptr<TestRtcEngine>> TestRtcHub::engines(const std::string& channel) const {
    std::vector<std::shared_ptr<TestRtcEngine>> found;
    auto it = channels_.find(channel);
    if (it != channels_.end())
        for (const auto& member : it->second)
            if (auto engine = member.engine.lock())
                found.push_back(engine);
    return found;
}

int64_t TestRtcHub::admit(TestRtcEngine& engine, const std::string& channel, int64_t uid) {
    // Leaving first keeps an engine in at most one channel, also when it joins the same one again.
    remove(engine);
    // Zero asks the hub to choose: the first such join gets 100000, the next 100001.
    if (uid == 0)
        uid = nextUid_++;
    // Runs before the newcomer is listed, so it is not told of itself. If 7 is present and 9
    // joins, 7 hears of 9 and 9 hears of 7.
    for (const auto& other : engines(channel)) {
        other->emit([uid](RtcEngineEvents& events) { events.rtcEngineUserJoined(uid); });
        engine.emit([uid = other->uid_](RtcEngineEvents& events) { events.rtcEngineUserJoined(uid); });
    }
    channels_[channel].push_back({uid, engine.weak_from_this()});
    // Both must be set before updateVideo(): without a channel the engine counts as neither
    // sending nor receiving, and its uid is what the others' first-frame events carry.
    engine.channel_ = channel;
    engine.uid_ = uid;
    updateVideo(channel);
    // One timer serves all channels; it starts with the first member, and remove() stops it when
    // the last channel empties.
    if (!qualityTimer_)
        qualityTimer_ = platform::RunLoop::main().scheduleTimer(
            kQualityInterval, true,
            platform::weakCall(weak_from_this(), [](TestRtcHub& self, platform::Timer&) { self.reportQuality(); }),
            platform::RunLoopMode::Common);
    return uid;
}

void TestRtcHub::remove(TestRtcEngine& engine) {
    if (!engine.channel_)
        return;
    // A copy, since the engine's own string is destroyed by the reset below while the name is
    // still needed.
    const std::string channel = *engine.channel_;
    auto& members = channels_[channel];
    // Also sweeps out entries whose engine was destroyed without leaving.
    std::erase_if(members, [&](const Member& member) {
        auto held = member.engine.lock();
        return !held || held.get() == &engine;
    });
    engine.channel_.reset();
    engine.framesShown_.clear();
    // Forgetting the uid lets a member who returns have its first frame announced again. No event
    // tells the others of the departure.
    for (const auto& other : engines(channel))
        other->framesShown_.erase(engine.uid_);
    // The reference to the list dies with this erase, so nothing may use it afterwards.
    if (members.empty())
        channels_.erase(channel);
    if (channels_.empty() && qualityTimer_) {
        qualityTimer_->invalidate();
        qualityTimer_.reset();
    }
}

void TestRtcHub::dropMember(const std::string& channel, int64_t uid) {
    for (const auto& engine : engines(channel)) {
        if (engine->uid_ != uid)
            continue;
        // Removing comes first and clears the channel; interrupt() would then do nothing, so the
        // steps below set the flag, warn and start the timer themselves.
        remove(*engine);
        engine->interrupted_ = true;
        engine->emit(
            [](RtcEngineEvents& events) { events.rtcEngineWarning(platform::rtc::RtcWarning::ConnectionLost); });
        engine->startLostTimer();
        return;
    }
}

void TestRtcHub::updateVideo(const std::string& channel) {
    auto members = engines(channel);
    for (const auto& receiver : members) {
        for (const auto& sender : members) {
            if (sender == receiver)
                continue;
            // Each ordered pair is judged by itself, so A may see B while B does not see A.
            // Erasing the uid makes the next flow count as new.
            if (!(sender->sendsVideo() && receiver->receivesVideo())) {
                receiver->framesShown_.erase(sender->uid_);
                continue;
            }
            // insert() reports true only for a uid not yet there, so repeated updates give one
            // event per flow: mute and unmute a sender, and its receivers hear of a first frame a
            // second time.
            if (receiver->framesShown_.insert(sender->uid_).second)
                receiver->emit(
                    [uid = sender->uid_](RtcEngineEvents& events) { events.rtcEngineFirstRemoteVideoFrame(uid); });
        }
    }
}

void TestRtcHub::reportQuality() {
    for (const auto& entry : channels_) {
        for (const auto& engine : engines(entry.first)) {
            // A lost connection overrides the scripted quality. A dropped member is in no channel
            // and gets no reports at all.
            int quality = engine->interrupted_ ? TestRtcEngine::kQualityDown : engine->quality_;
            // Events are posted, not run here, so no receiver can change channels_ during this
            // walk.
            engine->emit([quality](RtcEngineEvents& events) { events.rtcEngineNetworkQuality(quality); });
        }
    }
}

// ---- Factory ----

std::shared_ptr<platform::rtc::RtcEngine> TestRtcEngineFactory::sharedEngine() {
    // Counts the calls that find an engine already made as well.
    ++sharedEngineCalls_;
    // Made on first use and then kept as long as the factory. It must be owned by a shared_ptr,
    // since the engine hands out weak references to itself for its posted work.
    if (!engine_)
        engine_ = std::make_shared<TestRtcEngine>(hub_, name_);
    return engine_;
}

} // namespace testing_support
