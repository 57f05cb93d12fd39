/*
 * Plays one short AAC clip over HTTP and HTTPS through FfmpegMediaEngine and checks how each
 * delivery ends: played through, failed with an exact message, or released early. Well-formed
 * replies come from FakeService; malformed ones come from RawServer, which answers on its own
 * thread with whatever bytes a script returns. Three of the four tests make an item, give it to a
 * player, run the main loop until the status leaves Unknown, then compare the outcome. Playback
 * advances in virtual time while sockets need real time, so playToOutcome alternates between the
 * two.
 */
#include "platform/media/MediaTestFiles.h"
#include "support/FakeService.h"
#include "support/PlatformTest.h"

#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "platform/media/FfmpegMediaEngine.h"
#include "platform/media/MediaPlayer.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::FfmpegMediaEngine;
using platform::MediaItem;
using platform::MediaPlayer;
using testing_support::FakeReply;
using testing_support::FakeService;

// A loopback HTTP server that answers every connection with raw bytes the test writes, for replies no proper
// server sends: a lying length, a body cut short, a reply that stops mid-way.
class RawServer {
public:
    // Answers the request text; `hold` keeps the connection open after the bytes until the server stops.
    using Script = std::function<std::string(const std::string& request, bool& hold)>;

    // The port stays zero, so the kernel picks a free one and getsockname reads it back for url().
    // Listening starts before the constructor returns, so a client that connects at once waits in
    // the backlog even if serve() has not reached accept yet.
    explicit RawServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    // The shutdown wakes a blocked accept, and stop_ ends the loop when the thread is busy with a
    // client instead. The members must outlive the thread, since serve() uses script_ and stop_,
    // hence the join here.
    ~RawServer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    // Clients are answered one after another. A held connection is put in a list rather than
    // waited on, so the next client is still accepted; the list is closed when the loop ends.
    void serve() {
        std::vector<int> held;
        while (!stop_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                break;
            std::string request;
            char buffer[4096];
            // The request headers end at a blank line and may arrive in several pieces. If the
            // client leaves first, the script is still called with what came in.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            bool hold = false;
            const std::string reply = script_(request, hold);
            size_t sent = 0;
            while (sent < reply.size()) {
                // send may take just part of the reply, so the loop goes on from the bytes already
                // sent. MSG_NOSIGNAL makes writing to a departed client return an error instead of
                // raising SIGPIPE, which would end the test process.
                const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            if (hold)
                held.push_back(client);
            else
                ::close(client);
        }
        for (int client : held)
            ::close(client);
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor's thread writes it while serve() reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The length is the caller's claim and is not tied to any body: header(50000) alone announces
// 50000 bytes and delivers none.
std::string header(int64_t length, const char* type = "audio/aac") {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) + "\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
}

class MediaWebSourceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        clip = media_test::readAll(media_test::writeTone(dir.path() / "clip.aac", 3));
        ASSERT_FALSE(clip.empty());
        // RawServer speaks plain HTTP, so its URLs need this setting. TearDown clears the override
        // so that it does not reach later tests.
        platform::Settings::shared().set("allow_plain_http", true);
    }
    void TearDown() override {
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // The null sink means no sound device is needed. A test that waits for a stall passes a short
    // timeout; the others keep 20 seconds, longer than their replies should take.
    std::shared_ptr<FfmpegMediaEngine> makeEngine(double stallTimeout = 20) {
        FfmpegMediaEngine::Options options;
        options.output = FfmpegMediaEngine::Output::NullSink;
        options.stallTimeoutSeconds = stallTimeout;
        return std::make_shared<FfmpegMediaEngine>(options);
    }

    // Plays the item in virtual time, giving the network real time between steps, until it fails or ends.
    std::string playToOutcome(const std::shared_ptr<MediaItem>& item, const std::shared_ptr<MediaPlayer>& player) {
        bool ended = false;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            MediaItem::DidPlayToEndTimeNotification, item.get(), [&](const auto&) { ended = true; });
        player->play();
        // The loop is bounded so that a hang becomes "no outcome" rather than a stuck test: 2000
        // steps of 0.05 cover 100 seconds of virtual time, far more than the 3-second clip.
        for (int i = 0; i < 2000 && !ended && item->status() != MediaItem::Status::Failed; ++i) {
            advance(0.05);
            loop().runUntil([&] { return ended || item->status() == MediaItem::Status::Failed; }, 0.01);
        }
        if (ended)
            return "ended";
        return item->error() ? item->error()->localizedDescription : "no outcome";
    }

    testing_support::TempDir dir;
    std::string clip;
};

TEST_F(MediaWebSourceTest, HttpsClipPlaysUnderTheCaSettingAndReportsWhatLoaded) {
    FakeService service(FakeService::Transport::Tls);
    service.on("/files/clip.aac", FakeReply::bytes(clip, "audio/aac"));
    platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
    auto item = MediaItem::itemWithURL(service.url("/files/clip.aac"), makeEngine());
    auto player = MediaPlayer::playerWithItem(item);
    // A failure also leaves Unknown, so the next line still has to tell ready from failed.
    ASSERT_TRUE(loop().runUntil([&] { return item->status() != MediaItem::Status::Unknown; }, 20));
    ASSERT_EQ(item->status(), MediaItem::Status::ReadyToPlay) << item->error()->localizedDescription;
    EXPECT_GT(item->durationSeconds(), 2.5);
    EXPECT_EQ(playToOutcome(item, player), "ended");
    ASSERT_FALSE(item->loadedTimeRanges().empty());
    // Having played to the end, the item should report its whole length as loaded, in the first
    // range.
    EXPECT_NEAR(item->loadedTimeRanges()[0].duration, item->durationSeconds(), 0.15);
}

TEST_F(MediaWebSourceTest, UntrustedPeersRefusedRedirectsAndErrorStatusesFail) {
    FakeService trusted(FakeService::Transport::Tls);
    FakeService unknownCa(FakeService::Transport::TlsUnknownCa);
    FakeService plain(FakeService::Transport::Plain);
    plain.on("/clip.aac", FakeReply::bytes(clip, "audio/aac"));
    trusted.on("/to-plain", FakeReply::text("moved").withStatus(302).withHeader("Location", plain.url("/clip.aac")));
    trusted.on("/missing", FakeReply::text("no such clip").withStatus(404));
    unknownCa.on("/clip.aac", FakeReply::bytes(clip, "audio/aac"));
    platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
    // Turns off what SetUp allowed, so that the redirect from HTTPS to plain HTTP is refused.
    platform::Settings::shared().set("allow_plain_http", false);
    struct Case {
        std::string url;
        const char* reason;
    };
    const Case cases[] = {
        {unknownCa.url("/clip.aac"), "The certificate for this server is invalid."},
        {trusted.url("/to-plain"), "unsupported URL"},
        {trusted.url("/missing"), "The server answered with status 404."},
    };
    auto engine = makeEngine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto item = MediaItem::itemWithURL(c.url, engine);
        auto player = MediaPlayer::playerWithItem(item);
        ASSERT_TRUE(loop().runUntil([&] { return item->status() != MediaItem::Status::Unknown; }, 20));
        EXPECT_EQ(item->status(), MediaItem::Status::Failed);
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->localizedDescription, c.reason);
    }
    // The redirect target would have served the clip. A count of zero shows that the refusal came
    // before any request reached it, not after a download.
    EXPECT_EQ(plain.requestCount(), 0u);
}

TEST_F(MediaWebSourceTest, HostileServersEndAsFailuresNeverHangs) {
    struct Case {
        const char* name;
        RawServer::Script script;
        const char* reason;
    };
    const std::string& bytes = clip;
    const Case cases[] = {
        {"two gigabytes announced",
         [&](const std::string&, bool&) { return header(2LL << 30) + bytes.substr(0, 1000); },
         "The media file is too large."},
        {"closes after the headers", [&](const std::string&, bool&) { return header(50000); },
         "The network connection was lost."},
        {"closes mid-stream",
         [&](const std::string&, bool&) {
             // The full length is announced but half the bytes follow, so the early close cannot
             // pass for a normal end.
             return header(static_cast<int64_t>(bytes.size())) + bytes.substr(0, bytes.size() / 2);
         },
         "The network connection was lost."},
        {"stalls mid-stream",
         [&](const std::string&, bool& hold) {
             // The same bytes as in the case before, but the connection stays open. The client
             // sees silence instead of a close, and so a different message is expected.
             hold = true;
             return header(static_cast<int64_t>(bytes.size())) + bytes.substr(0, bytes.size() / 2);
         },
         "The request timed out."},
        {"stalls before the body",
         [&](const std::string&, bool& hold) {
             hold = true;
             // There is no blank line, so the response headers never finish.
             return std::string("HTTP/1.1 200 OK\r\n");
         },
         "The request timed out."},
        {"html instead of sound",
         [&](const std::string&, bool&) {
             const std::string page = "<html><body>not sound</body></html>";
             // The length matches the page, so the transfer itself succeeds and it is the content
             // that must be rejected.
             return header(static_cast<int64_t>(page.size()), "text/html") + page;
         },
         "The media is not audio in a format that can be played."},
    };
    // Half a second keeps the two stalling cases short and well inside the wait limit of 20 below.
    auto engine = makeEngine(0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(c.script);
        auto item = MediaItem::itemWithURL(server.url("/clip.aac"), engine);
        auto player = MediaPlayer::playerWithItem(item);
        ASSERT_TRUE(loop().runUntil([&] { return item->status() != MediaItem::Status::Unknown; }, 20));
        // Half a clip can be enough to become ready, in which case the failure shows up during
        // playback. Either route must end with the same message.
        if (item->status() == MediaItem::Status::ReadyToPlay) {
            EXPECT_EQ(playToOutcome(item, player), c.reason);
        } else {
            EXPECT_EQ(item->error() ? item->error()->localizedDescription : "", c.reason);
        }
        player.reset();
        item.reset(); // ends the decoding thread while the server still holds the connection
    }
}

TEST_F(MediaWebSourceTest, ReleasingAnItemWhoseServerStallsReturnsAtOnce) {
    RawServer server([](const std::string&, bool& hold) {
        hold = true;
        // Complete headers promise 100000 bytes and none follow, so a reader has nothing to do but
        // wait.
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    });
    auto item = MediaItem::itemWithURL(server.url("/clip.aac"), makeEngine());
    auto player = MediaPlayer::playerWithItem(item);
    const auto before = std::chrono::steady_clock::now();
    player.reset();
    item.reset();
    // The engine's stall timeout is 20 seconds here, so finishing within 2 shows that the release
    // interrupts the pending read instead of waiting for it to time out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

} // namespace
