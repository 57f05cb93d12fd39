/*
 * Checks the path a camera's pictures take into a live stream: conversion to a 640x480 planar YUV
 * frame, pacing by time stamps, opening a V4L2 device, and a capture that shows a test pattern
 * when its camera gives nothing usable. The converter and pacer tests feed in pictures painted or
 * numbered by hand and look at what comes out. The capture tests run the real engine on the real
 * clock, most of them with a scripted camera handed over in its options, and judge it by the
 * picture in a preview view. The last test also publishes to a local RTMP server and plays the
 * stream back.
 */
#include "support/PlatformTest.h"
#include "support/RtmpServer.h"

#include "DemoStreaming.h"

#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/live/FfmpegLiveEngines.h"
#include "platform/live/LiveCamera.h"
#include "platform/media/AudioRecorder.h"

#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/View.h"
#include "ui/ViewFrameSink.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

namespace {

using namespace platform::live;

// A picture of `format` whose every pixel is the BGRA colour `paint` gives for its column.
CameraPicture pictureOf(AVPixelFormat format, int width, int height, const std::function<uint32_t(int x)>& paint) {
    // The cast widens the product before it could overflow an int. Rows are packed without
    // padding, which is what the stride of width * 4 further down tells swscale.
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = paint(x);
            std::memcpy(&bgra[(static_cast<size_t>(y) * width + x) * 4], &c, 4);
        }
    CameraPicture picture = makeCameraPicture();
    picture->format = format;
    picture->width = width;
    picture->height = height;
    // Format, width and height must be set before this call, because it sizes the planes from
    // them. With 0 FFmpeg picks the row alignment itself, so a linesize may be longer than the
    // row's pixels.
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    // Both sides have the same size, so this only changes the pixel format and every painted
    // column stays where it was.
    SwsContext* sws =
        sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, format, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* source[1] = {bgra.data()};
    const int stride[1] = {width * 4};
    sws_scale(sws, source, stride, 0, height, picture->data, picture->linesize);
    sws_freeContext(sws);
    return picture;
}

// BGRA words, little-endian: blue in the low byte.
constexpr uint32_t kRed = 0xffff0000;
constexpr uint32_t kBlue = 0xff0000ff;

struct Yuv {
    int y, u, v;
};
// Reads one pixel of a planar 4:2:0 frame, whose colour planes have half the width and half the
// height: (320, 240) takes its luma at (320, 240) and its colour at (160, 120). Rows are stepped
// by linesize and not by width, since they may be padded.
Yuv yuvAt(const AVFrame& f, int x, int y) {
    return {f.data[0][y * f.linesize[0] + x], f.data[1][(y / 2) * f.linesize[1] + x / 2],
            f.data[2][(y / 2) * f.linesize[2] + x / 2]};
}
bool isRed(Yuv c) {
    // Red in the encoder's limited range: about 81, 90, 240.
    return std::abs(c.y - 81) < 8 && std::abs(c.u - 90) < 8 && std::abs(c.v - 240) < 8;
}

TEST(CameraPictureConverter, TurnsCameraPicturesOfAnySizeAndFormatIntoTheEncodersAndCutsTheSides) {
    struct Case {
        const char* name;
        AVPixelFormat format;
        int width, height;
    };
    const Case cases[] = {
        {"720p packed YUYV", AV_PIX_FMT_YUYV422, 1280, 720},
        {"MJPEG-decoded full range", AV_PIX_FMT_YUVJ422P, 320, 240},
        {"NV12", AV_PIX_FMT_NV12, 640, 480},
        {"odd sides", AV_PIX_FMT_YUV420P, 641, 479},
        {"tall", AV_PIX_FMT_BGR24, 240, 320},
        {"tiny grey", AV_PIX_FMT_GRAY8, 2, 2},
    };
    // One converter serves all cases in turn, so each step to the next case also tests a change of
    // size and format in mid-stream.
    CameraPictureConverter converter(640, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wider than 4:3, multiplied out to stay in whole numbers: 1280 * 3 = 3840 is more than
        // 720 * 4 = 2880, while 320 * 3 and 240 * 4 are both 960, which is not wide.
        const bool wide = c.width * 3 > c.height * 4;
        // Blue where the cut takes the sides away, red within.
        const int margin = wide ? (c.width - c.height * 4 / 3) / 2 : 0;
        // The blue ends one column before the cut, at column 158 of 1280, which leaves some slack
        // at the edge, where scaling and shared colour samples mix neighbouring columns.
        auto in = pictureOf(c.format, c.width, c.height,
                            [&](int x) { return x < margin - 1 || c.format == AV_PIX_FMT_GRAY8 ? kBlue : kRed; });
        ASSERT_TRUE(in);
        auto out = converter.convert(*in);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(out->width, 640);
        EXPECT_EQ(out->height, 480);
        // Grey has no colour to compare, so this case checks only the format and the size of the
        // result.
        if (c.format == AV_PIX_FMT_GRAY8)
            continue;
        EXPECT_TRUE(isRed(yuvAt(*out, 320, 240))) << yuvAt(*out, 320, 240).v;
        // Had the whole 1280 columns been squeezed into 640, output column 1 would come from about
        // source column 2, which is blue. At 641x479 no column is blue, so there this proves
        // little.
        if (wide)
            EXPECT_TRUE(isRed(yuvAt(*out, 1, 240))) << "the sides are cut, not squeezed in";
    }
}

// Each case takes a good picture and spoils what it claims about itself; the converter must answer
// null instead of reading planes that are not there.
TEST(CameraPictureConverter, PicturesNoCameraMakesGiveNothingAndNoAllocation) {
    CameraPictureConverter converter(640, 480);
    auto good = pictureOf(AV_PIX_FMT_YUYV422, 1280, 720, [](int) { return kRed; });
    struct Case {
        const char* name;
        std::function<void(AVFrame&)> spoil;
    };
    const Case cases[] = {
        {"no size", [](AVFrame& f) { f.width = f.height = 0; }},
        {"absurd size", [](AVFrame& f) { f.width = f.height = 100000; }},
        {"negative", [](AVFrame& f) { f.width = -1280; }},
        // Grown without new buffers: the planes would run past them.
        {"bigger than its buffers", [](AVFrame& f) { f.height = 2160, f.width = 3840; }},
        {"no such format", [](AVFrame& f) { f.format = 100000; }},
        {"a hardware format", [](AVFrame& f) { f.format = AV_PIX_FMT_VAAPI; }},
        {"a palette", [](AVFrame& f) { f.format = AV_PIX_FMT_PAL8; }},
        {"no plane", [](AVFrame& f) { f.data[0] = nullptr; }},
        {"short rows", [](AVFrame& f) { f.linesize[0] = 16; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraPicture spoilt = makeCameraPicture();
        // The new frame shares the good picture's buffers but has its own size, format, linesize
        // and plane pointers. A spoiler therefore changes only this frame, and the good picture
        // serves the next case unharmed.
        ASSERT_GE(av_frame_ref(spoilt.get(), good.get()), 0);
        c.spoil(*spoilt);
        EXPECT_FALSE(converter.convert(*spoilt));
    }
    // A camera that changes its size between pictures is followed.
    for (auto [w, h] : {std::pair{1280, 720}, {320, 240}, {1280, 720}, {640, 480}}) {
        // This is the converter that has just refused the spoilt pictures, so a refusal must leave
        // it working. The list also returns to 1280x720 after 320x240, so going back to an earlier
        // size is covered.
        auto in = pictureOf(AV_PIX_FMT_YUYV422, w, h, [](int) { return kRed; });
        auto out = converter.convert(*in);
        ASSERT_TRUE(out) << w << "x" << h;
        EXPECT_TRUE(isRed(yuvAt(*out, 320, 240)));
    }
}

// A picture without any buffers. Its pts is only a tag by which the pacer test recognises which
// picture it got back.
CameraPicture numbered(int64_t n) {
    CameraPicture p = makeCameraPicture();
    p->pts = n;
    return p;
}

// push() takes a picture, the camera's stamp for it and the time it arrived; pick() takes the
// present time and gives the newest picture that is due, again and again until a newer one is.
TEST(CameraPicturePacer, DropsAFasterCamerasPicturesAndRepeatsASlowerOnesByTheirTimes) {
    struct Case {
        const char* name;
        double cameraFps;
        double stampBase;
        std::vector<int64_t> published; // at 15 a second, from the first picture's arrival
    };
    // Pick i happens i / 15 s after the first picture. At 30 a second picture 2i is due by then,
    // at 15 picture i, and at 5 each picture serves three picks. The differing stamp bases must
    // make no difference.
    const Case cases[] = {
        {"30 a second", 30, 1000, {0, 2, 4, 6, 8, 10}},
        {"15 a second", 15, 0, {0, 1, 2, 3, 4, 5}},
        {"5 a second", 5, 77.25, {0, 0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraPicturePacer pacer(64);
        // The camera's pictures arrive a little late, in a burst, as a driver hands them over.
        for (int n = 0; n < 60; ++n)
            pacer.push(numbered(n), c.stampBase + n / c.cameraFps, 10 + (n == 0 ? 0 : n / c.cameraFps + 0.01));
        std::vector<int64_t> published;
        for (int i = 0; i < 6; ++i) {
            // The extra millisecond keeps rounding from putting a pick just before a picture that
            // is due at that very moment.
            auto p = pacer.pick(10 + i / 15.0 + 0.001);
            // -1 stands for no picture, which none of the cases expects.
            published.push_back(p ? p->pts : -1);
        }
        EXPECT_EQ(published, c.published);
    }
    CameraPicturePacer pacer;
    EXPECT_FALSE(pacer.pick(5)) << "nothing before the first picture";
    // This ties the camera's 50 s to the arrival at 5 s, so the next picture, stamped 50.1, is due
    // at 5.1.
    pacer.push(numbered(1), 50, 5);
    pacer.push(numbered(2), 50.1, 5.1);
    // The camera's clock starts again: its pictures count from their arrival, not from 50 s.
    pacer.push(numbered(3), 0.5, 5.2);
    EXPECT_EQ(pacer.pick(5.2)->pts, 3);
    // A clock far ahead is counted afresh too, and a picture never waits past a second.
    pacer.push(numbered(4), 9000, 5.3);
    EXPECT_EQ(pacer.pick(5.3)->pts, 4);
    EXPECT_EQ(pacer.pick(6)->pts, 4) << "repeated while nothing newer came";
    // Pictures 1 and 2 were passed over at 5.2 in favour of 3 without ever having been picked.
    EXPECT_GE(pacer.dropped(), 1);
    // A null picture and a stamp that is not a number must both be ignored: a second later the
    // pacer still repeats picture 4.
    pacer.push(nullptr, 9001, 6);
    pacer.push(numbered(5), std::nan(""), 6);
    EXPECT_EQ(pacer.pick(7)->pts, 4);
}

TEST(V4l2CameraSource, OpensOnlyACameraDevice) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "video0";
    // A plain file with a device's name shows that the name alone is not enough.
    std::ofstream(file) << "not a camera";
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {(dir.path() / "missing").string(), "no camera"},
        {file.string(), "not a camera device"},
        {dir.path().string(), "not a camera device"},
        {"", "no camera"},
        // A character device that is no camera: the V4L2 input turns it down.
        {"/dev/null", "/dev/null"},
    };
    for (const Case& c : cases) {
        // A source is made even for a path that cannot work; the trouble is told by open(), as an
        // error text.
        auto source = makeV4l2CameraSource(c.path, 640, 480, 15);
        auto opened = source->open();
        ASSERT_FALSE(opened) << c.path;
        EXPECT_NE(opened.error().find(c.reason), std::string::npos) << c.path << ": " << opened.error();
    }
}

// A camera of the test's making: pictures at its rate by the real clock, of the size `sizeAt` gives the n-th.
class ScriptedCamera final : public LiveVideoSource {
public:
    // Left as it is, a script is a healthy 1280x720 camera at 30 pictures a second, and a test
    // changes only what should go wrong. A negative count switches that kind of trouble off.
    struct Script {
        AVPixelFormat format = AV_PIX_FMT_YUYV422;
        std::function<std::pair<int, int>(int n)> sizeAt = [](int) { return std::pair{1280, 720}; };
        double fps = 30;
        int failAfter = -1;   // pictures, then a failure
        int silentAfter = -1; // pictures, then nothing more and no failure
        bool opens = true;
    };
    explicit ScriptedCamera(Script script) : s_(std::move(script)) {}
    platform::Result<void> open() override {
        start_ = std::chrono::steady_clock::now();
        if (!s_.opens)
            return platform::failure("the scripted camera does not open");
        return {};
    }
    // Does not wait: until picture n is due, n / fps seconds after open(), it returns an empty
    // Reading and the caller has to ask again. At 30 a second the picture with index 3 comes no
    // earlier than 0.1 s. The failure is checked first, so it comes on the next read without
    // waiting for a due time.
    platform::Result<Reading> read(AVFrame* into) override {
        if (s_.failAfter >= 0 && sent_ >= s_.failAfter)
            return platform::failure("the scripted camera broke");
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // A camera gone silent gives the same answer as one whose next picture is not due yet, so
        // a caller can tell them apart only by how long it lasts.
        if ((s_.silentAfter >= 0 && sent_ >= s_.silentAfter) || now < sent_ / s_.fps)
            return Reading{};
        const auto [w, h] = s_.sizeAt(sent_);
        into->format = s_.format;
        // A claim no camera makes is carried by a small picture.
        const bool believable = w >= 2 && h >= 2 && w <= 4096 && h <= 4096;
        // The buffers are allocated for this size, so a claim of 100000x100000 arrives with planes
        // for 16x16 and costs the test no memory.
        into->width = believable ? w : 16;
        into->height = believable ? h : 16;
        if (av_frame_get_buffer(into, 0) < 0)
            return platform::failure("no picture buffer");
        // Mid grey in any YUV format.
        for (int p = 0; p < 4 && into->buf[p]; ++p)
            std::memset(into->buf[p]->data, 128, into->buf[p]->size);
        // What the picture claims, which may be more than it has.
        into->width = w;
        into->height = h;
        // The stamps start at 500 s, so only their distance from each other, 1 / fps, tells the
        // receiver anything.
        const double seconds = 500 + sent_ / s_.fps;
        ++sent_;
        return Reading{true, seconds};
    }

private:
    Script s_;
    // Set by open(), which has to come before the first read(), as all due times count from here.
    std::chrono::steady_clock::time_point start_;
    // Pictures handed out so far, and so also the index of the next one for its size, its due time
    // and both limits of the script.
    int sent_ = 0;
};

// Runs the real capture engine and judges it from outside, by the picture that ends up in a
// preview view.
class LiveCameraCaptureTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        // The base goes first, so that the run loop put in place below is the one the test runs
        // with.
        PlatformTest::SetUp();
        // The capture runs in real time.
        platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    }
    // Waits by running the main run loop instead of sleeping, so that work queued on it gets done
    // meanwhile. False means the time ran out first.
    bool waitFor(const std::function<bool()>& done, double seconds) {
        return platform::RunLoop::main().runUntil(done, seconds);
    }
    // A generated tone replaces the microphone, so no sound device is needed. The video source
    // stays unset: a test adds its own camera or leaves the choice to the live_camera_device
    // setting.
    static FfmpegCaptureOptions options() {
        FfmpegCaptureOptions o;
        o.audioInput = [] { return std::make_unique<platform::ToneAudioInput>(440); };
        return o;
    }
    // What the preview shows: the pattern (its clock reads back), a camera's grey, or nothing yet.
    static std::string showing(const std::shared_ptr<ui::View>& view) {
        const auto image = view->layer().contents();
        if (!image)
            return "nothing";
        cairo_surface_t* surface = image->surface();
        // Cairo wants pending drawing flushed before the pixel memory is read directly.
        cairo_surface_flush(surface);
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        // The pattern is looked for first, so that a grey spot in its middle is not taken for a
        // camera.
        if (patternClockMillis(cairo_image_surface_get_data(surface), w, h, cairo_image_surface_get_stride(surface)))
            return "pattern";
        // The scripted camera's luma of 128 becomes about (128 - 16) * 255 / 219 = 130 when
        // limited range is expanded, well within the 20 allowed. A pixel that cannot be read
        // counts as other.
        const auto middle = image->pixelAt(w / 2, h / 2);
        return middle && std::abs(middle->r - 128) < 20 && std::abs(middle->g - 128) < 20 ? "camera" : "other";
    }
    // Starts a preview only and never the stream, so nothing has to answer at the address. A null
    // capture is passed on for the test to assert.
    std::shared_ptr<LiveCapture> previewing(FfmpegLiveCaptureEngine& engine, const std::shared_ptr<ui::View>& view) {
        auto capture = engine.makeCapture("rtmp://127.0.0.1:1/live/live_1?key=x", LiveStreamParameters{});
        if (capture)
            capture->startPreview(ui::ViewFrameSink::make(view, ui::ContentsGravity::ResizeAspectFill));
        return capture;
    }
};

TEST_F(LiveCameraCaptureTest, WithoutACameraDeviceThePatternIsShown) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "video0";
    std::ofstream(file) << "not a camera";
    for (const std::string& device :
         {(dir.path() / "video9").string(), file.string(), std::string("/dev/null"), std::string("pattern")}) {
        SCOPED_TRACE(device);
        // No video source is given in the options, so the engine depends on this setting; it is in
        // place before the engine is made.
        platform::Settings::shared().set("live_camera_device", device);
        FfmpegLiveCaptureEngine engine(options());
        auto view = ui::View::create();
        auto capture = previewing(engine, view);
        ASSERT_TRUE(capture);
        EXPECT_TRUE(waitFor([&] { return showing(view) == "pattern"; }, 5)) << showing(view);
    }
}

TEST_F(LiveCameraCaptureTest, ACameraThatFailsGivesWayToThePattern) {
    using Script = ScriptedCamera::Script;
    struct Case {
        const char* name;
        Script script;
        // False for a script that never delivers a usable picture, where waiting for the camera
        // would only run into the time limit.
        bool showsCamera;
    };
    // Thirty pictures are one second of a working camera, enough for the preview to show it before
    // it breaks or falls silent.
    Script breaks;
    breaks.failAfter = 30;
    Script falls_silent;
    falls_silent.silentAfter = 30;
    Script never_opens;
    never_opens.opens = false;
    // Half a second of good pictures, then sizes that no buffer backs. These must count as a
    // failing camera although read() keeps succeeding.
    Script absurd;
    absurd.sizeAt = [](int n) { return n < 15 ? std::pair{1280, 720} : std::pair{100000, 100000}; };
    Script none;
    none.sizeAt = [](int) { return std::pair{0, 0}; };
    // The size alternates with every picture, and one of the two has odd sides. The camera must
    // show nevertheless, until it breaks after 60 pictures, or two seconds.
    Script changing;
    changing.format = AV_PIX_FMT_YUV420P;
    changing.failAfter = 60;
    changing.sizeAt = [](int n) { return n % 2 ? std::pair{320, 240} : std::pair{1281, 721}; };
    const Case cases[] = {
        {"breaks", breaks, true},
        {"falls silent", falls_silent, true},
        {"never opens", never_opens, false},
        {"absurd sizes", absurd, true},
        {"no size", none, false},
        {"changes size", changing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options();
        // The factory holds its own copy of the script, and each call makes a new camera that
        // counts from its first picture.
        o.videoSource = [script = c.script] { return std::make_unique<ScriptedCamera>(script); };
        FfmpegLiveCaptureEngine engine(o);
        auto view = ui::View::create();
        auto capture = previewing(engine, view);
        ASSERT_TRUE(capture);
        if (c.showsCamera)
            EXPECT_TRUE(waitFor([&] { return showing(view) == "camera"; }, 3)) << showing(view);
        // The limit is longer here because a silent camera reports no failure and is noticed only
        // by the time that passes.
        EXPECT_TRUE(waitFor([&] { return showing(view) == "pattern"; }, 20)) << showing(view);
    }
}

// Counts what the capture reports. Errors do not come through this interface but through the
// handler the test installs, which adds to the same object. The counters are atomic so that it
// does not matter which thread reports.
class CameraCaptureEvents final : public LiveCaptureEvents {
public:
    void liveCaptureDidStart() override { ++started; }
    void liveCaptureDidFinish() override { ++finished; }
    void liveCaptureBadNetwork() override {}
    std::atomic<int> started{0}, finished{0}, errors{0};
};

class CameraViewerEvents final : public LivePlayerEvents {
public:
    void livePlayerPrepared() override {}
    void livePlayerLoadStateChanged(LivePlayerLoadState) override {}
    void livePlayerPlaybackStateChanged(LivePlaybackState) override {}
    void livePlayerHardwareDecoderOpened() override {}
    void livePlayerFirstVideoFrameShown() override { ++firstFrame; }
    void livePlayerFinished(LivePlayerFinishReason, LiveErrorRef) override {}
    void livePlayerReleaseFinished() override { ++released; }
    std::atomic<int> firstFrame{0}, released{0};
};

TEST_F(LiveCameraCaptureTest, TheCameraIsPublishedAndThePatternTakesOverWhenItBreaksWithoutAnError) {
    // The order matters: the stream's addresses need the server's port, the check needs the
    // stream, and the server is started last, with the check's URL.
    testing_support::RtmpServer server(testing_support::RtmpServer::Sharing::RunsIfAny);
    auto stream = std::make_shared<demo::DemoLiveStream>(
        demo::DemoLiveStreamConfig{"127.0.0.1", server.port(), server.application()});
    demo::DemoPublishCheck check(stream);
    ASSERT_TRUE(check.start());
    const std::string failure = server.start(check.url());
    ASSERT_TRUE(failure.empty()) << failure;

    // A 720p camera at 30 pictures a second that breaks after four seconds.
    ScriptedCamera::Script script;
    script.failAfter = 120;
    auto o = options();
    o.videoSource = [script] { return std::make_unique<ScriptedCamera>(script); };
    FfmpegLiveCaptureEngine engine(o);
    auto anchor = std::make_shared<CameraCaptureEvents>();
    auto publisher = engine.makeCapture(stream->publishUrl(11), LiveStreamParameters{});
    ASSERT_TRUE(publisher);
    // Receiver and error handler are set before the start, so that no early event or error is
    // missed.
    publisher->setEventReceiver(anchor);
    publisher->setErrorHandler([anchor](LiveErrorRef) { ++anchor->errors; });
    LiveErrorRef error;
    ASSERT_TRUE(publisher->startLiveStream(error));
    ASSERT_TRUE(waitFor([&] { return anchor->started > 0; }, 10));

    // Guards the list below, since pictures may be handed over on another thread than the one that
    // waits for them.
    std::mutex mutex;
    std::vector<std::string> seen; // what each decoded picture shows, changes only
    std::atomic<bool> otherSize{false};
    FfmpegPlayerOptions playerOptions;
    playerOptions.output = FfmpegPlayerOptions::Output::Null;
    playerOptions.onFrame = [&](const uint8_t* bgra, int width, int height) {
        // Another size is only noted, because the pixel looked at below is worked out for 640x480.
        // The flag is checked at the end.
        if (width != 640 || height != 480) {
            otherSize = true;
            return;
        }
        // The pixel at (320, 240): (240 * 640 + 320) * 4 = byte 615680. Index 1 from there is its
        // green.
        const uint8_t* middle = bgra + (static_cast<size_t>(240) * width + 320) * 4;
        const std::string what = patternClockMillis(bgra, width, height, width * 4) ? "pattern"
                                 : std::abs(middle[1] - 128) < 20                   ? "camera"
                                                                                    : "other";
        std::lock_guard lock(mutex);
        if (seen.empty() || seen.back() != what)
            seen.push_back(what);
    };
    FfmpegLivePlayerEngine players(playerOptions);
    auto player = players.makePlayer(stream->playUrl(11, 1));
    ASSERT_TRUE(player);
    auto viewer = std::make_shared<CameraViewerEvents>();
    player->setEventReceiver(viewer);
    player->setBuffering(LivePlayerBuffering::Smooth);
    player->setShouldAutoplay(true);
    player->prepareToPlay();
    auto saw = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        return std::find(seen.begin(), seen.end(), what) != seen.end();
    };
    // Real encoding and playing under ASan: a loaded machine takes well over the usual dozen seconds.
    EXPECT_TRUE(waitFor([&] { return saw("pattern"); }, 90));
    {
        std::lock_guard lock(mutex);
        // Only changes are recorded, so the exact list also rules out any other picture in between
        // and a return from the pattern to the camera.
        EXPECT_EQ(seen, (std::vector<std::string>{"camera", "pattern"}));
    }
    EXPECT_FALSE(otherSize);
    EXPECT_EQ(anchor->errors, 0) << "a broken camera is no broken stream";
    EXPECT_EQ(viewer->firstFrame, 1);
    publisher->stopLiveStream();
    EXPECT_TRUE(waitFor([&] { return anchor->finished > 0; }, 10));
    // The picture callback refers to locals of this test, so the player's release is awaited
    // before they go out of scope.
    player->shutdown();
    EXPECT_TRUE(waitFor([&] { return viewer->released > 0; }, 10));
}

} // namespace
