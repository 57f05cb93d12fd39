/*
 * Carries a call's sound and pictures as RTP over UDP, with GStreamer doing the coding and the
 * jitter buffering. Outgoing media goes from a pump thread (or the camera) into a sending
 * Pipeline, whose appsink callback hands packets to RtpLink::send(). Incoming datagrams are read
 * on the link's own thread, filtered and counted in take(), then pushed into a receiving Pipeline
 * whose callback delivers samples or frames. These stages hold raw pointers to one another, so a
 * channel starts them from the consuming end and stops them from the feeding end: pump, link
 * thread, then pipelines.
 */
#include "RtpMedia.h"

#include "platform/media/TestPattern.h"

#include <SDL.h>
#include <arpa/inet.h>
#include <cairo.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <linux/futex.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

namespace platform::rtc::media {

namespace {

// A dotted address is parsed directly, so it costs no lookup; a name goes through getaddrinfo(),
// which can block, and the first IPv4 result is used.
std::optional<in_addr> resolveV4(const std::string& host) {
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address;
}

// Network order, built byte by byte, so neither alignment nor the host's byte order matters: 0x12
// 0x34 gives 0x1234.
uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t readU32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

} // namespace

// The check runs once per process and its outcome sticks: `missing` is written only inside
// call_once, so later callers read it without a lock, and a failure is reported again on each
// call.
Result<void> initialise() {
    static std::once_flag once;
    static std::string missing;
    std::call_once(once, [] {
        GError* started = nullptr;
        if (!gst_init_check(nullptr, nullptr, &started)) {
            GErrorPtr error(started);
            missing = error ? error->message : "GStreamer would not start";
            return;
        }
        for (const char* element :
             {"appsink", "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay", "rtpjitterbuffer", "vp8enc", "vp8dec",
              "rtpvp8pay", "rtpvp8depay", "audioconvert", "audioresample", "videoconvert"}) {
            // Only the factory is looked up, nothing is created; the first absent element ends the
            // check and is the one named.
            if (!GstElementFactoryPtr(gst_element_factory_find(element))) {
                missing = fmt::format("GStreamer element {} is missing", element);
                return;
            }
        }
    });
    if (!missing.empty())
        return failure(missing);
    return {};
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the pacer waits on the atomic's own word");

// Returns true when the time has come and false once stop() was called, even if that was before
// this call; the pumps use false to leave their loops. A time already past returns without
// sleeping.
bool Pacer::sleepUntil(std::chrono::steady_clock::time_point due) {
    // The steady clock is CLOCK_MONOTONIC, the clock of a bitset wait's absolute time-out.
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    // Splits nanoseconds into the two fields: 2,500,000,000 becomes 2 s and 500,000,000 ns.
    const timespec at{static_cast<time_t>(since / 1'000'000'000), static_cast<long>(since % 1'000'000'000)};
    auto* word = reinterpret_cast<uint32_t*>(&stopped_);
    while (!stopped()) {
        // The kernel sleeps only while the word still holds 0. A stop() that lands between the
        // loop's check and this call therefore makes it return at once instead of losing the
        // wake-up.
        if (syscall(SYS_futex, word, FUTEX_WAIT_BITSET_PRIVATE, 0u, &at, nullptr, FUTEX_BITSET_MATCH_ANY) != 0 &&
            errno == ETIMEDOUT)
            break;
        // Woken by stop(), or a signal: the word and the clock say which.
        if (std::chrono::steady_clock::now() >= due)
            break;
    }
    return !stopped();
}

void Pacer::stop() {
    // The word must change before the wake: a waiter woken first would read 0 and go back to
    // sleep.
    stopped_ = 1;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&stopped_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace platform::rtc::media

namespace platform::rtc {

// Grades the interval between two snapshots of one link: 0 when nothing ever arrived, 1 the best,
// 6 when the interval brought no packets or passes the last step. The counters are cumulative and
// unsigned, so `previous` must be the earlier snapshot. Jitter is a running average and is taken
// from `now` as it stands.
int qualityOf(const ReceiveStats& previous, const ReceiveStats& now, bool everReceived) {
    if (!everReceived)
        return 0;
    const uint64_t received = now.packets - previous.packets;
    if (received == 0)
        return 6;
    // If the highest sequence number did not advance, the packets were late or repeated and count
    // as no loss. Otherwise 100 expected and 95 received give a loss of 0.05. Duplicates can push
    // received above expected, which the next line also treats as no loss.
    const uint64_t expected = now.expected > previous.expected ? now.expected - previous.expected : received;
    const double loss = expected > received ? static_cast<double>(expected - received) / expected : 0.0;
    const double jitterMs = now.jitterSeconds * 1000;
    // Thresholds of what a listener notices: under 1 % loss and 20 ms jitter is clean, 30 % loss is broken speech.
    struct Step {
        double loss, jitterMs;
        int quality;
    };
    constexpr Step steps[] = {{0.01, 20, 1}, {0.03, 40, 2}, {0.08, 80, 3}, {0.15, 150, 4}, {0.30, 300, 5}};
    // Both values must lie below the same step, so the worse one decides: a loss of 0.05 with 10
    // ms of jitter misses the first two steps and gives 3. The limits are exclusive, so a loss of
    // exactly 0.01 already falls to the second step.
    for (const auto& step : steps)
        if (loss < step.loss && jitterMs < step.jitterMs)
            return step.quality;
    return 6;
}

} // namespace platform::rtc

namespace platform::rtc::media {

// ---- the link

Result<std::unique_ptr<RtpLink>> RtpLink::open(const std::string& serverHost) {
    // The link comes back bound but idle: no thread runs until start(), and nothing can be sent or
    // accepted until setPeer() has succeeded.
    const auto server = resolveV4(serverHost);
    if (!server)
        return failure("media server host does not resolve");
    std::unique_ptr<RtpLink> link(new RtpLink());
    // The local address is the one the system routes toward the server: a connect that sends nothing.
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = *server;
    target.sin_port = htons(9);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (probe < 0 || connect(probe, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        if (probe >= 0)
            close(probe);
        return failure("no route to the media server");
    }
    close(probe);
    // Blocking: the link's thread sleeps in the receive (sends never wait, see send()).
    link->fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The probe's port is cleared and its address kept, so bind() picks a free port on the same
    // interface; the getsockname() after it reads back which one.
    local.sin_port = 0;
    if (link->fd_ < 0 || bind(link->fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(link->fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return failure(fmt::format("no media socket: {}", std::strerror(errno)));
    }
    link->self_ = local;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    link->localAddress_ = text;
    link->localPort_ = ntohs(local.sin_port);
    // A burst of a flood waits here rather than being lost to a small default buffer; beyond it the kernel drops.
    const int buffer = 1 << 20;
    // The result is not checked because this is a request the kernel may cap; the link works with
    // a smaller buffer too.
    setsockopt(link->fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // stop() wakes the receive with a datagram to itself; should that one be lost, the receive still returns
    // within a second.
    const timeval backstop{1, 0};
    setsockopt(link->fd_, SOL_SOCKET, SO_RCVTIMEO, &backstop, sizeof backstop);
    return link;
}

// The thread is joined before the descriptor is closed; otherwise it could go on receiving from a
// number the system has already given to another file.
RtpLink::~RtpLink() {
    stop();
    if (fd_ >= 0)
        close(fd_);
}

// The name is resolved before the lock is taken, so a slow lookup does not hold up send(), take()
// or stats(). If it fails, havePeer_ is cleared, and the link neither sends nor accepts until a
// later call succeeds.
void RtpLink::setPeer(const std::string& host, uint16_t port, bool exactPort, uint32_t ssrc) {
    const auto address = resolveV4(host);
    std::lock_guard lock(mutex_);
    havePeer_ = address.has_value();
    if (!address)
        return;
    peer_ = {};
    peer_.sin_family = AF_INET;
    peer_.sin_addr = *address;
    peer_.sin_port = htons(port);
    // With exactPort false, packets are accepted from any port at the peer's address, while
    // sending still goes to `port`. An ssrc of 0 accepts any source.
    exactPort_ = exactPort;
    ssrc_ = ssrc;
}

// The peer is copied under the lock and the system call made outside it. Returns false without a
// usable peer or when the socket would have to wait: the packet is dropped, not queued, so a
// pipeline thread is not held up by the network.
bool RtpLink::send(const uint8_t* data, size_t size) {
    sockaddr_in peer{};
    {
        std::lock_guard lock(mutex_);
        if (!havePeer_ || peer_.sin_port == 0)
            return false;
        peer = peer_;
    }
    return sendto(fd_, data, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&peer), sizeof peer) ==
           static_cast<ssize_t>(size);
}

void RtpLink::start(Handler handler) {
    // The old thread must be gone before handler_ is replaced, since the receive thread reads it
    // without the lock.
    stop();
    handler_ = std::move(handler);
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void RtpLink::stop() {
    // Makes repeated calls harmless. The handler itself must not call stop(), because it runs on
    // the thread joined below.
    if (!thread_.joinable())
        return;
    // Cleared before the wake-up is sent, so the woken thread finds the flag down, leaves its
    // batch loop and does not count the empty datagram as rejected.
    running_ = false;
    sendto(fd_, nullptr, 0, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&self_), sizeof self_);
    thread_.join();
    // What waits, the wake-up among it, is not for a later start().
    uint8_t drain[kMaxDatagram + 1];
    // An empty datagram reads as 0, so only a negative result means that the queue is drained.
    while (recv(fd_, drain, sizeof drain, MSG_DONTWAIT) >= 0) {
    }
}

ReceiveStats RtpLink::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

// Reads the sequence number at byte 2 and the time stamp at byte 4 without checking the length;
// take() has already made sure of the 12-byte header.
void RtpLink::account(const uint8_t* data, size_t size) {
    // Called with the mutex held, for a packet already accepted.
    (void)size;
    const uint16_t seq = readU16(data + 2);
    const uint32_t timestamp = readU32(data + 4);
    const double arrival = steadySeconds();
    ++stats_.packets;
    if (!seenFirst_) {
        seenFirst_ = true;
        baseSeq_ = seq;
        maxSeq_ = seq;
    } else {
        // Extend the 16-bit number by the step nearest the highest one seen.
        const auto delta = static_cast<int16_t>(static_cast<uint16_t>(seq - static_cast<uint16_t>(maxSeq_)));
        if (delta > 0)
            maxSeq_ += static_cast<uint32_t>(delta);
    }
    // Counts the first and the highest number both: 100 to 109 is 10 expected packets.
    stats_.expected = maxSeq_ - baseSeq_ + 1;
    // Jitter in seconds at the clock rate of Opus and VP8 alike (48 kHz and 90 kHz): the transit differences are
    // taken in the packet's own units, so only the conversion needs the rate.
    const double rate = (data[1] & 0x7f) == 96 ? 90000.0 : 48000.0;
    // The sender's clock starts at an unknown point, so this value means nothing by itself; only
    // its change from one packet to the next does.
    const double transit = arrival - timestamp / rate;
    if (stats_.lastArrival > 0) {
        double d = std::fabs(transit - lastTransit_);
        if (d > 10) // a time stamp wrap or a new source
            d = 0;
        // A running average that moves a sixteenth of the way each time: from 0, a difference of
        // 16 ms gives 1 ms, and a second one gives 1.9375 ms.
        stats_.jitterSeconds += (d - stats_.jitterSeconds) / 16;
    }
    lastTransit_ = transit;
    stats_.lastArrival = arrival;
}

void RtpLink::run() {
    // What waits is taken in batches, so a flood costs one wake-up per batch and a quiet link one per packet.
    constexpr unsigned kBatch = 32;
    std::vector<uint8_t> buffers(kBatch * (kMaxDatagram + 1));
    std::array<sockaddr_in, kBatch> from{};
    std::array<iovec, kBatch> pieces{};
    std::array<mmsghdr, kBatch> messages{};
    while (running_) {
        // The headers are filled in afresh each round because the kernel writes the address
        // length, flags and size back into them.
        for (unsigned i = 0; i < kBatch; ++i) {
            // One byte past the MTU, so a datagram that is too large shows as such rather than cut.
            pieces[i] = {buffers.data() + i * (kMaxDatagram + 1), kMaxDatagram + 1};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof from[i];
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // Waits for the first datagram only, then adds whatever is already queued, up to the batch
        // size.
        const int got = recvmmsg(fd_, messages.data(), kBatch, MSG_WAITFORONE, nullptr);
        if (got <= 0)
            continue; // the backstop's timeout or a signal: look at running_ again
        // running_ is checked for each packet too, so stop() need not wait for the rest of a full
        // batch to be handled.
        for (int i = 0; i < got && running_; ++i) {
            // A cut datagram is given a length above kMaxDatagram, which take() refuses.
            if (messages[i].msg_hdr.msg_flags & MSG_TRUNC)
                messages[i].msg_len = kMaxDatagram + 1;
            take(static_cast<const uint8_t*>(pieces[i].iov_base), messages[i].msg_len, from[i]);
        }
    }
}

// The decision and the counting happen under the lock, the handler runs after it is released: the
// handler pushes into a pipeline, and holding the lock that long would block send() and stats().
void RtpLink::take(const uint8_t* buffer, size_t size, const sockaddr_in& from) {
    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        const bool fromServer = havePeer_ && from.sin_addr.s_addr == peer_.sin_addr.s_addr &&
                                (!exactPort_ || from.sin_port == peer_.sin_port);
        // The top two bits of an RTP packet hold version 2, so a first byte of 0x80 passes. An
        // RTCP sender report has type 200, which reads as 72 once the marker bit is masked off.
        // Since the marker is ignored, plain payload types 72 to 76 are refused as well.
        const bool rtp = size >= 12 && size <= kMaxDatagram && (buffer[0] >> 6) == 2 &&
                         // RTCP shares the port on some servers: payload types 72-76 with the marker bit
                         ((buffer[1] & 0x7f) < 72 || (buffer[1] & 0x7f) > 76);
        // The length is tested again because this line is evaluated even when `rtp` is false; on a
        // short datagram bytes 8 to 11 would be left over from an earlier one.
        const bool source = ssrc_ == 0 || (size >= 12 && readU32(buffer + 8) == ssrc_);
        accepted = fromServer && rtp && source;
        if (accepted)
            account(buffer, size);
        else
            ++stats_.rejected;
    }
    if (accepted && handler_)
        handler_(buffer, size);
}

// ---- pipelines

Result<std::unique_ptr<Pipeline>> Pipeline::make(const std::string& description) {
    GError* parsed = nullptr;
    // The parser can return an element and an error together, for a description it understood only
    // in part; the check below treats that as failure too, and both are released by their owners.
    GstElementPtr element(gst_parse_launch(description.c_str(), &parsed));
    GErrorPtr error(parsed);
    if (!element || error)
        return failure(error ? std::string(error->message) : std::string("pipeline would not build"));
    std::unique_ptr<Pipeline> pipeline(new Pipeline());
    pipeline->pipeline_ = std::move(element);
    return pipeline;
}

// Going to the NULL state ends the streaming threads, so no callback is still using an entry of
// sinks_ when the members are destroyed. The feed pad belongs to no element, so the pipeline's
// state change does not reach it and it is deactivated separately.
Pipeline::~Pipeline() {
    if (pipeline_)
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    if (feed_)
        gst_pad_set_active(feed_.get(), FALSE);
}

// An unknown name is ignored without an error, so it must match a name= in the description. Both
// channels register before play(), so that the first sample already finds its callback.
void Pipeline::onSample(const std::string& name, Sink sink) {
    GstElementPtr element(gst_bin_get_by_name(GST_BIN(pipeline_.get()), name.c_str()));
    if (!element)
        return;
    // Each callback lives in its own allocation because its address goes to GStreamer as the user
    // pointer and must not move when sinks_ grows.
    sinks_.push_back(std::make_unique<Sink>(std::move(sink)));
    GstAppSinkCallbacks callbacks{};
    // Runs on a streaming thread of the pipeline. The bytes are valid only until the unmap, so a
    // sink that wants to keep them has to copy them.
    callbacks.new_sample = [](GstAppSink* appsink, gpointer user) -> GstFlowReturn {
        GstSamplePtr sample(gst_app_sink_pull_sample(appsink));
        if (!sample)
            return GST_FLOW_OK;
        if (GstBuffer* buffer = gst_sample_get_buffer(sample.get())) {
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                (*static_cast<Sink*>(user))(map.data, map.size, GST_ELEMENT(appsink));
                gst_buffer_unmap(buffer, &map);
            }
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(element.get()), &callbacks, sinks_.back().get(), nullptr);
}

namespace {

// The input pad answers for a live source that adds no latency; the rest as any pad would.
gboolean feedQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        // The arguments mean live, no minimum latency and no upper limit.
        gst_query_set_latency(query, TRUE, 0, GST_CLOCK_TIME_NONE);
        return TRUE;
    }
    return gst_pad_query_default(pad, parent, query);
}

} // namespace

Result<void> Pipeline::attachFeed(const std::string& name, const std::string& capsText) {
    GstElementPtr element(gst_bin_get_by_name(GST_BIN(pipeline_.get()), name.c_str()));
    // An unknown element gives a null pad here, so the one check below covers a wrong name, a
    // missing input and unreadable caps.
    GstPadPtr sink(element ? gst_element_get_static_pad(element.get(), "sink") : nullptr);
    GstCapsPtr caps(gst_caps_from_string(capsText.c_str()));
    if (!sink || !caps)
        return failure(fmt::format("pipeline has no input at {}", name));
    // A new pad carries a floating reference; sinking it makes this pointer the owner.
    GstPadPtr pad(GST_PAD(gst_object_ref_sink(gst_pad_new("feed", GST_PAD_SRC))));
    gst_pad_set_query_function(pad.get(), feedQuery);
    gst_pad_use_fixed_caps(pad.get());
    // The pad must be active, or it refuses events and buffers. feed_ is set only after the link
    // succeeds, so push() keeps returning false when this fails.
    if (!gst_pad_set_active(pad.get(), TRUE) || gst_pad_link(pad.get(), sink.get()) != GST_PAD_LINK_OK)
        return failure(fmt::format("pipeline input at {} would not link", name));
    feed_ = std::move(pad);
    feedCaps_ = std::move(caps);
    return {};
}

// With an empty `feed` the pipeline has a source of its own and nothing can be pushed into it.
// Otherwise the pad is attached before the state change and its opening events are sent after it.
Result<void> Pipeline::play(const std::string& feed, const std::string& caps) {
    if (!feed.empty())
        MV_TRY(attachFeed(feed, caps));
    // Waits up to five seconds for the change to finish. Only an outright failure is an error; a
    // change still in progress after that counts as playing.
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
        gst_element_get_state(pipeline_.get(), nullptr, nullptr, 5 * GST_SECOND) == GST_STATE_CHANGE_FAILURE)
        return failure(error().value_or("pipeline would not play"));
    // The clock and base time are settled by the move to PLAYING, so they are read after it;
    // pushBuffer() derives arrival times from them.
    clock_.reset(gst_element_get_clock(pipeline_.get()));
    baseTime_ = gst_element_get_base_time(pipeline_.get());
    if (feed_) {
        // Sent once the elements take them; the pad holds them for the first buffer as well.
        const std::string stream = fmt::format("feed-{}", static_cast<const void*>(this));
        // GStreamer requires this order before the first buffer: stream start, caps, segment. The
        // default segment starts at 0, so a buffer's time stamp is also its running time.
        gst_pad_push_event(feed_.get(), gst_event_new_stream_start(stream.c_str()));
        gst_pad_push_event(feed_.get(), gst_event_new_caps(feedCaps_.get()));
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(feed_.get(), gst_event_new_segment(&segment));
    }
    return {};
}

// The bytes are copied, because callers reuse their memory as soon as this returns: the link's
// receive buffers for the next batch, the audio pump's samples for the next frame.
bool Pipeline::push(const uint8_t* data, size_t size, std::optional<uint64_t> pts) {
    if (!feed_)
        return false;
    return pushBuffer(gst_buffer_new_memdup(data, size), pts);
}

// Lets the caller write straight into the buffer, which saves copying a whole picture. `fill` runs
// before this returns, so it may capture locals by reference.
bool Pipeline::push(size_t size, const std::function<void(uint8_t*)>& fill, std::optional<uint64_t> pts) {
    if (!feed_)
        return false;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (buffer)
            gst_buffer_unref(buffer);
        return false;
    }
    fill(map.data);
    // Must come before the push, after which the buffer belongs to the elements downstream.
    gst_buffer_unmap(buffer, &map);
    return pushBuffer(buffer, pts);
}

// Consumes the buffer whether or not the push succeeds, so callers must not release it. Pumped
// media brings its own time stamp; received packets come without one and are stamped on arrival.
bool Pipeline::pushBuffer(GstBuffer* buffer, std::optional<uint64_t> pts) {
    if (pts) {
        GST_BUFFER_PTS(buffer) = *pts;
    } else if (clock_) {
        // Its arrival in the pipeline's running time, as a network source stamps it: the jitter buffer's
        // measure of when a packet came.
        const GstClockTime now = gst_clock_get_time(clock_.get());
        // With the clock at 1005 s and a base time of 1000 s the stamp is 5 s. The comparison
        // keeps the unsigned difference from wrapping if the clock reads earlier than the base.
        GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer) = now > baseTime_ ? now - baseTime_ : 0;
    }
    // The pad takes the buffer over.
    return gst_pad_push(feed_.get(), buffer) == GST_FLOW_OK;
}

// Empties the bus of errors but returns only the first; the rest are discarded, so a second call
// reports only what has come since.
std::optional<std::string> Pipeline::error() {
    GstBusPtr bus(gst_element_get_bus(pipeline_.get()));
    std::optional<std::string> text;
    while (GstMessagePtr message{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)}) {
        if (!text) {
            GError* parsed = nullptr;
            gst_message_parse_error(message.get(), &parsed, nullptr);
            GErrorPtr error(parsed);
            text = error ? error->message : "pipeline error";
        }
    }
    return text;
}

// ---- audio

namespace {

std::string audioSendDescription(const AudioChannel::Options& options) {
    // The element names are what play() and onSample() look up. The appsink's sync=false hands
    // packets out as soon as they are made, and async=false lets the pipeline reach PLAYING before
    // any sound has been pushed. The 20 ms frame matches the step of the pump.
    return fmt::format("opusenc name=src bitrate=32000 frame-size=20 audio-type=voice complexity=3 "
                       "! rtpopuspay pt={} ssrc={} ! appsink name=rtp sync=false async=false",
                       options.payloadType, options.ssrc);
}

std::string audioSendCaps() {
    // Describes exactly the bytes that pump() pushes: 16-bit mono at kRate.
    return fmt::format("audio/x-raw,format=S16LE,rate={},channels=1,layout=interleaved", AudioChannel::kRate);
}

std::string audioReceiveDescription(const AudioChannel::Options& options) {
    // The jitter buffer never holds more than its latency, so memory stays bounded whatever arrives.
    return fmt::format("rtpjitterbuffer name=rtp latency={} drop-on-latency=true ! rtpopusdepay ! opusdec plc=true "
                       // opusdec decodes straight to the rate and channels asked for
                       "! audio/x-raw,format=S16LE,rate={},channels=1 ! appsink name=pcm sync=false async=false",
                       options.jitterMs, AudioChannel::kRate);
}

std::string audioReceiveCaps(const AudioChannel::Options& options) {
    // Opus over RTP is clocked at 48 kHz whatever rate the sound is decoded to, so kRate has no
    // place here.
    return fmt::format("application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS,payload={}",
                       options.payloadType);
}

} // namespace

// Each stage is made ready before anything feeds it: sound input, callbacks, pipelines, link
// thread and last the pump. An early return destroys the half-built channel, whose destructor
// copes with parts that were never started. The link is held by raw pointer and must outlive the
// channel.
Result<std::unique_ptr<AudioChannel>> AudioChannel::start(RtpLink& link, Options options) {
    std::unique_ptr<AudioChannel> channel(new AudioChannel());
    channel->options_ = std::move(options);
    channel->link_ = &link;
    MV_TRY_ASSIGN(channel->send_, Pipeline::make(audioSendDescription(channel->options_)));
    MV_TRY_ASSIGN(channel->receive_, Pipeline::make(audioReceiveDescription(channel->options_)));
    channel->input_ = channel->options_.input ? channel->options_.input() : AudioRecorder::makeDefaultInput();
    std::string reason;
    if (!channel->input_ || !channel->input_->start({kRate, 1}, reason))
        return failure(reason.empty() ? std::string("no sound input") : reason);
    if (channel->options_.device) {
        // No callback is set, which is what allows play() to use SDL's queue.
        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 480;
        SDL_AudioSpec have{};
        if (SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            channel->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        // SDL opens a device paused, so it has to be set going.
        if (channel->device_ != 0)
            SDL_PauseAudioDevice(channel->device_, 0);
        else
            spdlog::info("rtc: no sound device ({}); the call plays into the null sink", SDL_GetError());
    }
    RtpLink* out = &link;
    // Runs on the sending pipeline's thread. The result of send() is ignored: a packet that cannot
    // go now is lost, as on any network.
    channel->send_->onSample("rtp", [out](const uint8_t* data, size_t size, GstElement*) { out->send(data, size); });
    AudioChannel* self = channel.get();
    channel->receive_->onSample("pcm", [self](const uint8_t* data, size_t size, GstElement*) {
        self->play(reinterpret_cast<const int16_t*>(data), size / sizeof(int16_t));
    });
    MV_TRY(channel->send_->play("src", audioSendCaps()));
    MV_TRY(channel->receive_->play("rtp", audioReceiveCaps(channel->options_)));
    Pipeline* receive = channel->receive_.get();
    link.start([receive](const uint8_t* data, size_t size) { receive->push(data, size); });
    channel->pump_ = std::thread([self] { self->pump(); });
    return channel;
}

// The pump goes first because it uses input_ and send_. The link is stopped before receive_ is
// released, since its handler pushes into that pipeline. The device is closed last, because the
// receiving pipeline's callback queues sound on it until that pipeline is gone.
AudioChannel::~AudioChannel() {
    pacer_.stop();
    if (pump_.joinable())
        pump_.join();
    if (link_)
        link_->stop();
    send_.reset();
    receive_.reset();
    if (input_)
        input_->stop();
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
}

void AudioChannel::play(const int16_t* samples, size_t count) {
    if (device_ != 0) {
        // Never more than 200 ms waiting at the device: a stalled device must not grow the queue.
        if (SDL_GetQueuedAudioSize(device_) < kRate / 5 * sizeof(int16_t))
            SDL_QueueAudio(device_, samples, static_cast<Uint32>(count * sizeof(int16_t)));
    }
    if (options_.played)
        options_.played(samples, count);
}

void AudioChannel::pump() {
    // Paced by the steady clock: the input hands out what `elapsed` seconds hold, the encoder takes 20 ms frames.
    const auto started = std::chrono::steady_clock::now();
    std::vector<int16_t> samples;
    uint64_t sent = 0;
    auto next = started;
    while (true) {
        // The deadline advances from the previous deadline, not from now, so late wake-ups do not
        // add up to drift; after a delay the next waits return at once until the pump has caught
        // up.
        next += std::chrono::milliseconds(20);
        if (!pacer_.sleepUntil(next))
            break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        input_->take(elapsed, samples);
        while (samples.size() >= kFrameSamples) {
            // Muting replaces the samples instead of skipping the frame: the input is still
            // drained, so no old sound comes out on unmuting, and the stream's timing goes on
            // unbroken.
            if (muted_)
                std::fill(samples.begin(), samples.begin() + kFrameSamples, int16_t{0});
            // Time follows the count of frames, not the clock: frame 50 is stamped 1,000,000,000
            // ns, one second. This holds only while kFrameSamples is 20 ms of sound.
            const uint64_t pts = sent * 20'000'000ULL;
            send_->push(reinterpret_cast<const uint8_t*>(samples.data()), kFrameSamples * sizeof(int16_t), pts);
            samples.erase(samples.begin(), samples.begin() + kFrameSamples);
            ++sent;
        }
        // A device that stalled and then hands out seconds at once is not sent as a burst of old sound.
        if (samples.size() > static_cast<size_t>(kRate))
            samples.clear();
    }
}

// ---- video

namespace {

std::string videoSendDescription(const VideoChannel::Options& options) {
    // The test pattern comes in at the tee; the camera is a source of the pipeline's own.
    const std::string head = options.camera
                                 ? fmt::format("v4l2src ! videoconvert ! videoscale ! videorate "
                                               "! video/x-raw,format=BGRA,width={},height={},framerate={}/1 ! ",
                                               VideoChannel::kWidth, VideoChannel::kHeight, VideoChannel::kFps)
                                 : std::string();
    // Each branch of the tee has its own queue and so its own thread; leaky queues discard the
    // oldest frames, so a slow encoder or preview does not stall the other. The bounded key frame
    // distance lets a receiver that joined late or lost data recover, and lag-in-frames=0 keeps
    // the encoder from holding frames back.
    return head + fmt::format("tee name=t t. ! queue max-size-buffers=2 leaky=downstream ! videoconvert "
                              "! vp8enc deadline=1 cpu-used=8 target-bitrate=600000 keyframe-max-dist=30 "
                              "error-resilient=partitions lag-in-frames=0 "
                              "! rtpvp8pay pt={} ssrc={} mtu=1200 ! appsink name=rtp sync=false async=false "
                              "t. ! queue max-size-buffers=1 leaky=downstream ! appsink name=preview sync=false "
                              "async=false max-buffers=1 drop=true",
                              options.payloadType, options.ssrc);
}

std::string videoSendCaps() {
    // Must agree with the kWidth * kHeight * 4 bytes that pump() pushes for each picture.
    return fmt::format("video/x-raw,format=BGRA,width={},height={},framerate={}/1", VideoChannel::kWidth,
                       VideoChannel::kHeight, VideoChannel::kFps);
}

std::string videoReceiveDescription() {
    // The sink keeps at most two decoded pictures and drops the older ones, so a slow consumer
    // sees recent frames rather than a growing delay.
    return "rtpjitterbuffer name=rtp latency=80 drop-on-latency=true ! rtpvp8depay request-keyframe=true "
           "! vp8dec ! videoconvert ! video/x-raw,format=BGRA "
           "! appsink name=frames sync=false async=false max-buffers=2 drop=true";
}

std::string videoReceiveCaps(const VideoChannel::Options& options) {
    return fmt::format("application/x-rtp,media=video,clock-rate=90000,encoding-name=VP8,payload={}",
                       options.payloadType);
}

// The size is read from the caps with each sample, because a remote sender can change it during a
// call. The view borrows the mapped memory, so it is valid only during the callback.
FrameView viewOf(const uint8_t* data, size_t size, GstElement* sink) {
    FrameView frame;
    GstPadPtr pad(gst_element_get_static_pad(sink, "sink"));
    if (GstCapsPtr caps{pad ? gst_pad_get_current_caps(pad.get()) : nullptr}) {
        const GstStructure* shape = gst_caps_get_structure(caps.get(), 0);
        gst_structure_get_int(shape, "width", &frame.width);
        gst_structure_get_int(shape, "height", &frame.height);
    }
    // Rejects missing caps and buffers too short for the stated size, either of which yields an
    // empty view: 640 by 480 needs 1,228,800 bytes. The cast widens the product before it can
    // overflow an int.
    if (frame.width <= 0 || frame.height <= 0 || size < static_cast<size_t>(frame.width) * frame.height * 4)
        return {};
    frame.pixels = data;
    return frame;
}

// The test pattern's picture with the member's id and the wall time written over it.
void drawPattern(uint8_t* pixels, int index, int64_t uid) {
    const int w = VideoChannel::kWidth, h = VideoChannel::kHeight;
    constexpr int kLoop = 150; // the square crosses in ten seconds
    // The picture repeats every 150 frames, so frame 160 looks like frame 10.
    test_pattern::drawBgra(pixels, w, h, index % kLoop, kLoop);
    // Cairo draws in the caller's memory without a copy. Its ARGB32 is a native 32-bit word, which
    // on a little-endian machine lies in memory as B, G, R, A, the layout the caps announce.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_t* cr = cairo_create(surface);
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &parts);
    const std::string text = fmt::format("{}  {}", uid, clock);
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 36);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // A black band behind the text keeps it readable wherever the pattern is bright.
    cairo_rectangle(cr, 0, h / 2.0 - 30, w, 44);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 20, h / 2.0 + 4);
    cairo_show_text(cr, text.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

} // namespace

// Only receiveLink gets a thread here; sendLink is used just for send(), which needs none. Both
// are held by raw pointer and must outlive the channel.
Result<std::unique_ptr<VideoChannel>> VideoChannel::start(RtpLink& sendLink, RtpLink& receiveLink, Options options) {
    std::unique_ptr<VideoChannel> channel(new VideoChannel());
    channel->options_ = std::move(options);
    channel->sendLink_ = &sendLink;
    channel->receiveLink_ = &receiveLink;
    MV_TRY_ASSIGN(channel->send_, Pipeline::make(videoSendDescription(channel->options_)));
    MV_TRY_ASSIGN(channel->receive_, Pipeline::make(videoReceiveDescription()));
    VideoChannel* self = channel.get();
    channel->send_->onSample("rtp", [self](const uint8_t* data, size_t size, GstElement*) {
        // Tested here as well as in pump(), because a camera pipeline keeps producing while
        // sending is off; its preview goes on and only the packets are withheld.
        if (self->sending_)
            self->sendLink_->send(data, size);
    });
    channel->send_->onSample("preview", [self](const uint8_t* data, size_t size, GstElement* sink) {
        if (self->options_.local)
            self->options_.local(viewOf(data, size, sink));
    });
    channel->receive_->onSample("frames", [self](const uint8_t* data, size_t size, GstElement* sink) {
        if (self->options_.remote)
            self->options_.remote(viewOf(data, size, sink));
    });
    // The camera feeds its own pipeline, so it needs neither an input pad nor the pump started
    // below.
    if (channel->options_.camera)
        MV_TRY(channel->send_->play());
    else
        MV_TRY(channel->send_->play("t", videoSendCaps()));
    MV_TRY(channel->receive_->play("rtp", videoReceiveCaps(channel->options_)));
    Pipeline* receive = channel->receive_.get();
    receiveLink.start([receive](const uint8_t* data, size_t size) { receive->push(data, size); });
    if (!channel->options_.camera)
        channel->pump_ = std::thread([self] { self->pump(); });
    return channel;
}

// The pump and the link's thread are ended before the pipelines they push into are released.
// sendLink_ is left running as it was, since this channel did not start it.
VideoChannel::~VideoChannel() {
    pacer_.stop();
    if (pump_.joinable())
        pump_.join();
    if (receiveLink_)
        receiveLink_->stop();
    send_.reset();
    receive_.reset();
}

void VideoChannel::pump() {
    constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;
    const auto period = std::chrono::microseconds(1'000'000 / kFps);
    auto next = std::chrono::steady_clock::now();
    uint64_t index = 0;
    while (true) {
        next += period;
        if (!pacer_.sleepUntil(next))
            break;
        // While sending is off the deadlines move on but the index does not, so there is no burst
        // afterwards and the time stamps continue from the last frame without a gap.
        if (!sending_)
            continue;
        // The stamp is the index times a whole-nanosecond frame length: at 15 frames a second that
        // is 66,666,666 ns, so frame 30 gets 1,999,999,980.
        send_->push(
            kBytes, [&](uint8_t* pixels) { drawPattern(pixels, static_cast<int>(index), options_.uid); },
            index * (1'000'000'000ULL / kFps));
        ++index;
    }
}

} // namespace platform::rtc::media
