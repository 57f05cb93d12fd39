/*
 * Tests a photo library kept as a plain folder of files. The fixture builds the library over a
 * sandbox folder; a test writes crafted files there, often with chosen file times, fetches assets,
 * and hands those to requestImage or requestImageData to see what comes back. An asset is a
 * description taken at listing time, so some tests change or remove the file in between.
 * Synchronous requests are read right after the call, the others after a wait, and where no answer
 * is expected the workers are drained first and the loop after them.
 */
#include "platform/kits/PhotoLibrary.h"
#include "platform/Dispatch.h"
#include "platform/MainLoopChecker.h"
#include "platform/PendingWork.h"
#include "platform/kits/Permissions.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::PermissionKind;
using platform::PermissionStatus;
using platform::PhotoAssetRef;
using platform::PhotoFetchOptions;
using platform::PhotoMediaType;
using namespace testing_support;

constexpr int64_t k2019 = 1546300800; // 2019-01-01 UTC
// 2021-01-01 UTC, 731 days after k2019. File times are set to such values so that the newest-first
// order does not hang on when a test wrote its files.
constexpr int64_t k2021 = 1609459200;

// A big-endian EXIF payload from directories laid out one after another from offset 8, then the texts.
// An entry's value names a directory by its index (Points), a text by its index (Text), or is the value.
struct Tiff {
    enum class Value { Plain, Points, Text };
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        // A plain value fills the four bytes big-endian, so a SHORT has to be shifted into the
        // upper half by the caller.
        uint32_t value;
        Value kind = Value::Plain;
    };
    std::vector<std::vector<Entry>> directories;
    std::vector<std::string> texts;

    // Places are worked out in a first pass and bytes written in a second, because an entry may
    // point at a directory or text that comes later. With two directories of two entries, the
    // first starts at 8 and takes 2 + 24 + 4 = 30 bytes, the second starts at 38 and the texts at
    // 68; a first text of 19 characters and its closing zero puts the second text at 88.
    std::string payload() const {
        std::vector<uint32_t> at;
        uint32_t offset = 8;
        for (const auto& directory : directories) {
            at.push_back(offset);
            offset += 2 + 12 * static_cast<uint32_t>(directory.size()) + 4;
        }
        std::vector<uint32_t> textAt;
        for (const auto& text : texts) {
            textAt.push_back(offset);
            offset += static_cast<uint32_t>(text.size()) + 1;
        }
        // The length is given because the literal holds zero bytes. The first six bytes lie
        // outside the offsets, which count from MM; the eight-byte header from there on is why the
        // first directory sits at 8.
        std::string out("Exif\0\0MM\0\x2a\0\0\0\x08", 14);
        auto put16 = [&out](uint32_t v) {
            out += char(v >> 8 & 0xFF);
            out += char(v & 0xFF);
        };
        auto put32 = [&](uint32_t v) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        };
        for (const auto& directory : directories) {
            put16(static_cast<uint32_t>(directory.size()));
            for (const auto& entry : directory) {
                put16(entry.tag), put16(entry.type), put32(entry.count);
                put32(entry.kind == Value::Points ? at.at(entry.value)
                      : entry.kind == Value::Text ? textAt.at(entry.value)
                                                  : entry.value);
            }
            // No next directory: the others are reached through pointer entries alone.
            put32(0);
        }
        for (const auto& text : texts)
            out += text + std::string(1, '\0');
        return out;
    }
};

class PhotoLibraryTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        folder = sandboxRoot() / "PhotoLibrary";
        library = installPhotoLibrary(folder);
    }

    PhotoFetchOptions imagesNewestFirst() const {
        PhotoFetchOptions options;
        options.mediaType = PhotoMediaType::Image;
        options.sort = PhotoFetchOptions::Sort::CreationDateDescending;
        return options;
    }

    // Turns assets back into file names by computing the identifier of each file in the folder and
    // comparing. The order of the assets is kept, and one whose file is gone adds no name.
    std::vector<std::string> names(const std::vector<PhotoAssetRef>& assets) const {
        std::vector<std::string> out;
        for (const auto& asset : assets)
            for (const auto& entry : fs::directory_iterator(folder))
                if (platform::PhotoLibrary::localIdentifierForFileName(entry.path().filename().string()) ==
                    asset->localIdentifier)
                    out.push_back(entry.path().filename().string());
        return out;
    }

    std::string jpeg(int width = 16, int height = 8, ExifBlock exif = {}) const {
        return jpegWithExif(quarteredImage(width, height), exif);
    }

    fs::path folder;
    std::shared_ptr<platform::PhotoLibrary> library;
};

TEST_F(PhotoLibraryTest, ListsStillImagesNewestFirstAndFindsThemByKeyAndAddress) {
    // File times and EXIF dates disagree here: by file time taken2020 would lead the pictures and
    // taken2022 would fall to the end beside old.png.
    writeFile(folder / "taken2022.jpg", jpeg(16, 8, {.dateTime = "2022:06:01 10:00:00"}), fileTimeAt(k2019));
    writeFile(folder / "taken2020.jpg", jpeg(16, 8, {.dateTime = "2020:06:01 10:00:00"}), fileTimeAt(k2021 + 86400));
    writeFile(folder / "nodate.jpg", jpeg(), fileTimeAt(k2021));
    writeFile(folder / "old.png", quarteredImage(4, 4)->pngData().value(), fileTimeAt(k2019));
    writeFile(folder / "clip.mp4",
              std::string("\0\0\0\x18"
                          "ftypmp42\0\0\0\0mp42isom",
                          24),
              fileTimeAt(k2021 + 99999));
    writeFile(folder / "notes.txt", "not a picture");

    const auto images = library->fetchAssets(imagesNewestFirst());
    // The EXIF date wins over the file time; the video and the text are not listed.
    EXPECT_EQ(names(images), (std::vector<std::string>{"taken2022.jpg", "nodate.jpg", "taken2020.jpg", "old.png"}));
    // Without a media type the video is listed too: four pictures and the clip make five, and the
    // text file stays out.
    EXPECT_EQ(library->fetchAssets({}).size(), 5u);

    // By key: in the order asked, once each, unknown keys left out.
    const auto byKey = library->fetchAssetsWithLocalIdentifiers(
        {images[2]->localIdentifier, "nothing", images[0]->localIdentifier, images[2]->localIdentifier});
    ASSERT_EQ(byKey.size(), 2u);
    EXPECT_TRUE(byKey[0]->isSameItem(*images[2]));
    EXPECT_TRUE(byKey[1]->isSameItem(*images[0]));

    // By the assets-library address; addresses of another form or a broken id name nothing.
    const auto byUrl = library->fetchAssetsWithALAssetURLs({images[3]->assetURL()});
    ASSERT_EQ(byUrl.size(), 1u);
    EXPECT_TRUE(byUrl[0]->isSameItem(*images[3]));
    EXPECT_EQ(images[3]->fileExtension, "PNG");
    for (const std::string url : {"assets-library://asset/asset.JPG?id=../../etc&ext=JPG", "file:///etc/passwd",
                                  "assets-library://asset/asset.JPG", ""})
        EXPECT_TRUE(library->fetchAssetsWithALAssetURLs({url}).empty()) << url;
}

TEST_F(PhotoLibraryTest, EmptyMissingOrDeniedLibrariesListNothing) {
    struct Case {
        const char* name;
        bool withPicture;
        bool removeFolder;
        PermissionStatus status;
    };
    const Case cases[] = {
        {"empty", false, false, PermissionStatus::Authorized},
        {"no folder", false, true, PermissionStatus::Authorized},
        {"denied", true, false, PermissionStatus::Denied},
        {"restricted", true, false, PermissionStatus::Restricted},
        {"never asked", true, false, PermissionStatus::NotDetermined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        // The picture is written and the folder removed after the library is built, so it is the
        // fetch itself that meets them. In the last three cases a sound picture is there, and the
        // permission alone keeps it off the list.
        library = installPhotoLibrary(folder, c.status);
        if (c.withPicture)
            writeFile(folder / "a.jpg", jpeg());
        if (c.removeFolder)
            fs::remove_all(folder);
        const auto listed = library->fetchAssets(imagesNewestFirst());
        EXPECT_TRUE(listed.empty());
    }
}

TEST_F(PhotoLibraryTest, ListsWhatIsSoundAndSkipsTheRest) {
    const std::string sound = jpeg();
    // A signature, a header and an end with no pixel data between them. 0x7530 is 30000, and at
    // four bytes a pixel the decoded picture would take 3.6 billion bytes, so it has to be turned
    // down without making room for it.
    std::string hugePng = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    hugePng += std::string("\0\0\x75\x30\0\0\x75\x30\x08\x06\0\0\0\0\0\0\0", 17); // 30000 × 30000
    hugePng += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // The offset lies near the top of 32 bits. With the 20 bytes of the date added it wraps round
    // to 4, so a bounds check on a 32-bit sum would let it pass.
    ExifBlock hostileDate{.dateTime = "2022:06:01 10:00:00", .dateOffsetOverride = 0xFFFFFFF0u};
    ExifBlock hostileCount{.orientation = 6, .entryCountOverride = 0xFFFF};
    // The frame header claims 8944 × 8944 over the scan of a 16 × 8 picture: 80 megapixels in a few hundred bytes.
    std::string bomb = sound;
    const size_t frame = bomb.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // FF C0 opens the frame header; two bytes of length and one of precision follow, so height and
    // width start five bytes in. 0x22F0 is 8944, which makes 79,995,136 pixels.
    bomb.replace(frame + 5, 4, "\x22\xF0\x22\xF0");

    struct Case {
        const char* name;
        std::string fileName;
        std::string bytes;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"text", "readme.jpg", "hello", false},
        {"empty file", "empty.jpg", "", false},
        {"truncated jpeg", "cut.jpg", sound.substr(0, sound.size() / 2), false},
        {"jpeg without its end", "noend.jpg", sound.substr(0, sound.size() - 2), false},
        {"30000 x 30000 png header", "huge.png", hugePng, false},
        {"8944 x 8944 jpeg header", "bomb.jpg", bomb, false},
        {"png without its end", "cut.png", quarteredImage(4, 4)->pngData().value().substr(0, 40), false},
        {"exif date offset beyond the block", "date.jpg", jpeg(16, 8, hostileDate), true},
        {"exif entry count beyond the block", "count.jpg", jpeg(16, 8, hostileCount), true},
        {"exif that is garbage", "garbage.jpg", withApp1(sound, std::string("Exif\0\0", 6) + std::string(300, '\xFF')),
         true},
        {"name that is not UTF-8", "\xff\xfe\x80.jpg", sound, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeFile(folder / "sound.jpg", sound, fileTimeAt(k2019));
        writeFile(folder / c.fileName, c.bytes, fileTimeAt(k2021));
        const auto listed = library->fetchAssets(imagesNewestFirst());
        // The sound picture of 2019 has to be listed whatever lies beside it, so the count is 1 or
        // 2. The case's own file is dated 2021 and therefore stands first when it is listed.
        ASSERT_EQ(listed.size(), c.listed ? 2u : 1u);
        if (!c.listed)
            continue;
        // Hostile EXIF is ignored: the file time stands and the picture decodes.
        EXPECT_EQ(listed[0]->creationDate, double(k2021));
        std::optional<std::string> data;
        library->requestImageData(listed[0], platform::PhotoImageRequestOptions{.synchronous = true},
                                  [&data](std::optional<std::string> d, ui::ImageOrientation) { data = std::move(d); });
        ASSERT_TRUE(data);
        EXPECT_TRUE(platform::PhotoLibrary::imageFromData(*data, listed[0]->orientation));
    }

    // A link and a folder are not items, whatever they are called.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The link leads to a sound picture outside the folder, so it is left out for being a link and
    // not for its contents.
    writeFile(sandboxRoot() / "outside.jpg", sound);
    fs::create_symlink(sandboxRoot() / "outside.jpg", folder / "link.jpg");
    fs::create_directories(folder / "dir.jpg");
    EXPECT_TRUE(library->fetchAssets({}).empty());
}

TEST_F(PhotoLibraryTest, EveryExifOrientationComesOutUpright) {
    using Corners = std::vector<ui::Rgba8>; // top left, top right, bottom left, bottom right as shown
    // Unturned, the corners are red, green, blue, white. Value 6 asks for a quarter turn
    // clockwise: bottom left comes to top left, top left to top right, giving blue, red, white,
    // green.
    const std::vector<std::pair<int, Corners>> cases = {
        {1, {kRed, kGreen, kBlue, kWhite}}, {2, {kGreen, kRed, kWhite, kBlue}}, {3, {kWhite, kBlue, kGreen, kRed}},
        {4, {kBlue, kWhite, kRed, kGreen}}, {5, {kRed, kBlue, kGreen, kWhite}}, {6, {kBlue, kRed, kWhite, kGreen}},
        {7, {kWhite, kGreen, kBlue, kRed}}, {8, {kGreen, kWhite, kRed, kBlue}},
    };
    for (const auto& [exif, corners] : cases) {
        SCOPED_TRACE(exif);
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeFile(folder / "p.jpg", jpeg(32, 16, {.orientation = exif}));
        const auto listed = library->fetchAssets({});
        ASSERT_EQ(listed.size(), 1u);
        // Values 5 to 8 exchange the sides, so the stored 32 × 16 is listed and delivered as 16 ×
        // 32.
        const bool swaps = exif >= 5;
        EXPECT_EQ(listed[0]->pixelWidth, swaps ? 16 : 32);
        EXPECT_EQ(listed[0]->pixelHeight, swaps ? 32 : 16);

        ui::ImageRef image;
        // A target of {0, 0} brings the full size, and a synchronous request has answered by the
        // time the call returns.
        library->requestImage(listed[0], {0, 0}, platform::PhotoImageContentMode::AspectFit,
                              platform::PhotoImageRequestOptions{.synchronous = true},
                              [&image](const ui::ImageRef& delivered, bool) { image = delivered; });
        ASSERT_TRUE(image);
        // Up together with the right corners means the pixels themselves were turned; a turn left
        // to the viewer would show in this value.
        ASSERT_EQ(image->imageOrientation(), ui::ImageOrientation::Up);
        const int w = image->pixelWidth(), h = image->pixelHeight();
        ASSERT_EQ(w, swaps ? 16 : 32);
        ASSERT_EQ(h, swaps ? 32 : 16);
        // Sampled one pixel in from the corners and matched to the nearest colour, because JPEG
        // does not keep colours exact.
        const Corners shown = {
            nearestQuarterColour(*image->pixelAt(1, 1)), nearestQuarterColour(*image->pixelAt(w - 2, 1)),
            nearestQuarterColour(*image->pixelAt(1, h - 2)), nearestQuarterColour(*image->pixelAt(w - 2, h - 2))};
        EXPECT_EQ(shown, corners);
    }
}

TEST_F(PhotoLibraryTest, OneExifReaderForListAndDecoderAndAHostileBlockIsLeftUnread) {
    using Kind = Tiff::Value;
    constexpr uint16_t kShort = 3, kLong = 4, kAscii = 2;
    constexpr uint16_t kOrientation = 0x0112, kExifPointer = 0x8769, kGpsPointer = 0x8825;
    const uint32_t right = 6u << 16; // a SHORT sits in the first half of the value field
    // The first directory holds orientation 6 and a pointer to directory 1; that one holds the
    // date and its zone. 12:00 at +08:00 is 04:00 UTC, hence 1559361600 in the cases. The counts
    // 20 and 7 include each text's closing zero.
    Tiff sound{{{{kOrientation, kShort, 1, right}, {kExifPointer, kLong, 1, 1, Kind::Points}},
                {{0x9003, kAscii, 20, 0, Kind::Text}, {0x9011, kAscii, 7, 1, Kind::Text}}},
               {"2019:06:01 12:00:00", "+08:00"}};
    // An orientation of no values, or of so many that their size wraps to nothing: libexif keeps neither.
    Tiff noValues{{{{kOrientation, kShort, 0, right}}}};
    // 0x80000000 values of two bytes make 2^32 bytes, which is 0 in 32 bits.
    Tiff wrapping{{{{kOrientation, kShort, 0x80000000u, right}}}};
    // An entry of a format no one knows beside a sound orientation: skipped, as libexif skips it.
    Tiff unknownFormat{{{{0x010F, 1039, 4, 0}, {kOrientation, kShort, 1, right}}}};
    // Directories pointing at each other a hundred times each: some hundred million steps for libexif.
    Tiff hostile;
    hostile.directories.resize(3);
    hostile.directories[0].push_back({kOrientation, kShort, 1, right});
    // Directory 0 points at 1, 1 at 2 and 2 back at 1, so a reader that follows the pointers faces
    // a hundred times more at each step: 100, 10,000, 1,000,000, 100,000,000. The orientation 6 in
    // directory 0 is sound, yet Up is expected, as a block like this is dropped whole.
    for (int i = 0; i < 100; ++i) {
        hostile.directories[0].push_back({kExifPointer, kLong, 1, 1, Kind::Points});
        hostile.directories[1].push_back({kGpsPointer, kLong, 1, 2, Kind::Points});
        hostile.directories[2].push_back({kExifPointer, kLong, 1, 1, Kind::Points});
    }
    struct Case {
        const char* name;
        std::string payload;
        ui::ImageOrientation orientation;
        std::optional<double> taken;
    };
    const Case cases[] = {
        {"sound", sound.payload(), ui::ImageOrientation::Right, 1559361600.0}, // 04:00 UTC
        {"no values", noValues.payload(), ui::ImageOrientation::Up, std::nullopt},
        {"wrapping count", wrapping.payload(), ui::ImageOrientation::Up, std::nullopt},
        {"unknown format", unknownFormat.payload(), ui::ImageOrientation::Right, std::nullopt},
        {"hostile", hostile.payload(), ui::ImageOrientation::Up, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string bytes = withApp1(jpeg(32, 16), c.payload);
        writeFile(folder / "p.jpg", bytes, fileTimeAt(k2021));
        const auto listed = library->fetchAssets({});
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0]->orientation, c.orientation);
        EXPECT_EQ(listed[0]->creationDate, c.taken.value_or(k2021));
        // The decoder reads the same block the same way.
        auto decoded = ui::Image::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->imageOrientation(), c.orientation);
    }
}

TEST_F(PhotoLibraryTest, AsynchronousRequestDeliversASmallerPictureThenTheFinalOneOnTheMainLoop) {
    writeFile(folder / "p.jpg", jpeg(64, 32));
    const auto listed = library->fetchAssets({});
    ASSERT_EQ(listed.size(), 1u);

    struct Delivery {
        int width;
        bool degraded;
        bool onMain;
    };
    std::vector<Delivery> deliveries;
    library->requestImage(
        listed[0], {32, 32}, platform::PhotoImageContentMode::AspectFill, std::nullopt,
        [&deliveries](const ui::ImageRef& image, bool degraded) {
            ASSERT_TRUE(image);
            deliveries.push_back({image->pixelWidth(), degraded, platform::MainLoopChecker::calledOnMainLoop()});
        });
    EXPECT_TRUE(deliveries.empty()); // never inside the call
    ASSERT_TRUE(loop().runUntil([&] { return deliveries.size() == 2; }));
    // Two answers have come, but a third could still be on its way. Finishing the workers and then
    // emptying the loop brings it out before the count is checked again.
    library->waitForPendingWork();
    runUntilIdle();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_TRUE(deliveries[0].degraded);
    EXPECT_FALSE(deliveries[1].degraded);
    EXPECT_LT(deliveries[0].width, deliveries[1].width);
    // The larger of 32/64 and 32/32 sets the scale for a fill, so 64 × 32 stays as it is; a fit
    // would have come to 32 × 16.
    EXPECT_EQ(deliveries[1].width, 64); // aspect fill of 32 × 32 from 64 × 32
    EXPECT_TRUE(deliveries[0].onMain && deliveries[1].onMain);

    // The file gone between the fetch and the request: no answer at all, never an empty one.
    fs::remove(folder / "p.jpg");
    int calls = 0;
    library->requestImage(listed[0], {32, 32}, platform::PhotoImageContentMode::AspectFill, std::nullopt,
                          [&calls](const ui::ImageRef&, bool) { ++calls; });
    // Silence proves something only once the worker is done and then whatever it posted to the
    // loop has run, in that order.
    library->waitForPendingWork();
    runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(PhotoLibraryTest, ImageDataIsAnsweredOnAWorkerSoAWaitingThreadCannotBlockIt) {
    const std::string bytes = jpeg(16, 8, {.orientation = 6});
    writeFile(folder / "p.jpg", bytes);
    const auto listed = library->fetchAssets({});
    ASSERT_EQ(listed.size(), 1u);
    platform::DispatchSemaphore answered(0);
    std::optional<std::string> data;
    // Starts as the wrong value, so the check below fails unless the callback sets it.
    bool onMain = true;
    ui::ImageOrientation orientation{};
    library->requestImageData(listed[0], std::nullopt, [&](std::optional<std::string> d, ui::ImageOrientation o) {
        data = std::move(d);
        orientation = o;
        onMain = platform::MainLoopChecker::calledOnMainLoop();
        // Signalled last, so the values above are written before the waiting thread reads them.
        answered.signal();
    });
    answered.wait(); // on the main loop's own thread: the answer must not need this loop
    EXPECT_FALSE(onMain);
    // The file's bytes come back untouched, with the turn told apart from them; nothing is rotated
    // here.
    EXPECT_EQ(data, bytes);
    EXPECT_EQ(orientation, ui::Image::orientationFromExif(6));
}

TEST_F(PhotoLibraryTest, SavedPictureIsTheNewestItemAndItsAddressFindsIt) {
    writeFile(folder / "old.jpg", jpeg(), fileTimeAt(k2019));
    const std::string bytes = jpeg(20, 10);
    std::optional<std::string> url;
    std::optional<platform::PhotoLibraryError> error;
    int calls = 0;
    library->writeImageDataToSavedPhotosAlbum(bytes, [&](auto u, auto e) {
        ++calls;
        url = u;
        error = e;
    });
    ASSERT_TRUE(loop().runUntil([&] { return calls > 0; }));
    ASSERT_TRUE(url) << (error ? error->message : "");
    EXPECT_FALSE(error);

    const auto listed = library->fetchAssets(imagesNewestFirst());
    ASSERT_EQ(listed.size(), 2u);
    const auto found = library->fetchAssetsWithALAssetURLs({*url});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->isSameItem(*listed[0]));
    EXPECT_EQ(found[0]->pixelWidth, 20);
    std::optional<std::string> stored;
    library->requestImageData(found[0], platform::PhotoImageRequestOptions{.synchronous = true},
                              [&stored](std::optional<std::string> d, ui::ImageOrientation) { stored = d; });
    EXPECT_EQ(stored, bytes); // the bytes as given
    // Dated by the wall clock, not by the run loop's (a manual one here, as in a walk).
    const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(found[0]->creationDate, wall, 60);
    // The two clocks lie over an hour apart, so a date within a minute of the wall clock cannot
    // have come from the loop.
    EXPECT_GT(std::fabs(found[0]->creationDate - loop().now()), 3600);
}

TEST_F(PhotoLibraryTest, APictureChangedSinceItWasListedKeepsItsOwnShape) {
    writeFile(folder / "p.jpg", jpeg(64, 32));
    const auto listed = library->fetchAssets({});
    ASSERT_EQ(listed.size(), 1u);
    writeFile(folder / "p.jpg", jpeg(32, 64));
    for (const ui::Size target : {ui::Size{0, 0}, ui::Size{16, 16}}) {
        ui::ImageRef image;
        library->requestImage(listed[0], target, platform::PhotoImageContentMode::AspectFit,
                              platform::PhotoImageRequestOptions{.synchronous = true},
                              [&image](const ui::ImageRef& delivered, bool) { image = delivered; });
        ASSERT_TRUE(image);
        // The asset still says 64 × 32 while the file is now 32 × 64. At {0, 0} the picture comes
        // as 32 × 64; fitted into 16 × 16 the scale is 16/64, giving 8 × 16. A size worked out
        // from the listed shape would break the one-to-two ratio.
        EXPECT_EQ(image->pixelWidth() * 2, image->pixelHeight()) << target.width;
    }
}

TEST_F(PhotoLibraryTest, ALookUpByIdentifierReadsTheFolderOnlyWhenItChanged) {
    for (int i = 0; i < 30; ++i)
        writeFile(folder / ("p" + std::to_string(i) + ".jpg"), jpeg(), fileTimeAt(k2019 + i));
    // An identifier follows from the file name alone, so one can be made for a file that was never
    // listed or does not exist.
    const auto identifier = [](const std::string& name) {
        return platform::PhotoLibrary::localIdentifierForFileName(name);
    };
    const auto lookUp = [&](const std::string& name) {
        const auto found = library->fetchAssetsWithLocalIdentifiers({identifier(name)});
        return found.empty() ? nullptr : found.front();
    };
    ASSERT_EQ(library->fetchAssets({}).size(), 30u);
    // A folder changed within the second before it was read is read again; an older one is believed.
    fs::last_write_time(folder, fileTimeAt(k2019));
    ASSERT_TRUE(lookUp("p3.jpg"));
    // Counted after one look-up, since the changed folder time may cost that one a read. The
    // twenty look-ups that follow must add none.
    const size_t reads = library->folderReads();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(lookUp("p" + std::to_string(i) + ".jpg"));
    EXPECT_EQ(library->folderReads(), reads);

    // A file written over in place leaves the folder as it was; the file itself is looked at again.
    writeFile(folder / "p3.jpg", jpeg(16, 8, {.orientation = 6}), fileTimeAt(k2021));
    // The identifier depends on the name, so the rewritten file is found under the old one, now
    // with its new orientation and date, though the folder is not read again.
    auto changed = lookUp("p3.jpg");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->orientation, ui::ImageOrientation::Right);
    EXPECT_EQ(changed->creationDate, double(k2021));
    EXPECT_EQ(library->folderReads(), reads);

    // A new name or a name gone changes the folder.
    writeFile(folder / "new.jpg", jpeg());
    EXPECT_TRUE(lookUp("new.jpg"));
    fs::remove(folder / "p5.jpg");
    EXPECT_FALSE(lookUp("p5.jpg"));
    EXPECT_FALSE(lookUp("never.jpg"));
    EXPECT_GT(library->folderReads(), reads);
    // Thirty at the start, new.jpg added and p5.jpg removed: thirty again.
    EXPECT_EQ(library->fetchAssets({}).size(), 30u);
}

TEST_F(PhotoLibraryTest, AnAsynchronousFetchReadsTheFolderOnAWorkerAndAnswersOnTheMainLoop) {
    writeFile(folder / "a.jpg", jpeg(), fileTimeAt(k2019));
    writeFile(folder / "b.jpg", jpeg(), fileTimeAt(k2021));
    // Both workers held: a fetch made on the main loop would answer all the same.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto listed = library->fetchAssets({});
    ASSERT_EQ(listed.size(), 2u);
    // Image data is answered on a worker, so each of these callbacks holds one until the release.
    // The asset they need was listed beforehand.
    for (int i = 0; i < 2; ++i)
        library->requestImageData(listed[0], std::nullopt,
                                  [released](std::optional<std::string>, ui::ImageOrientation) { released.wait(); });
    std::optional<std::vector<PhotoAssetRef>> answer;
    library->fetchAssetsAsync(imagesNewestFirst(), [&answer](std::vector<PhotoAssetRef> assets) {
        EXPECT_TRUE(platform::MainLoopChecker::calledOnMainLoop());
        answer = std::move(assets);
    });
    // Whatever the main loop would do of it is done once it is idle.
    runUntilIdle();
    // With the workers held and the loop idle, an answer here could only have come from a fetch
    // made on the main loop. The work still counts as pending.
    EXPECT_FALSE(answer.has_value());
    EXPECT_GT(platform::PendingWork::count(), 0u);
    release.set_value();
    ASSERT_TRUE(loop().runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(names(*answer), (std::vector<std::string>{"b.jpg", "a.jpg"}));
    // Waits for the work to be counted out, so that no worker is still busy with the library when
    // the fixture goes.
    ASSERT_TRUE(loop().runUntil([] { return platform::PendingWork::count() == 0; }));
}

TEST_F(PhotoLibraryTest, SaveFailsWithTheLibrarysCodes) {
    struct Case {
        const char* name;
        PermissionStatus status;
        // Matters for NotDetermined, where saving brings up the prompt; the cases with a settled
        // status leave it empty.
        std::optional<bool> answer; // at the prompt
        std::string bytes;
        std::optional<int> code; // nothing: saved
    };
    const std::string sound = jpeg();
    // A GIF signature with no picture behind it and no bytes at all give the same code; a standing
    // denial and a refusal at the prompt share the other.
    const std::vector<Case> cases = {
        {"not a picture", PermissionStatus::Authorized, std::nullopt, "GIF89a",
         platform::kPhotoLibraryDataEncodingError},
        {"no data", PermissionStatus::Authorized, std::nullopt, "", platform::kPhotoLibraryDataEncodingError},
        {"denied", PermissionStatus::Denied, std::nullopt, sound, platform::kPhotoLibraryAccessDeniedError},
        {"refused at the prompt", PermissionStatus::NotDetermined, false, sound,
         platform::kPhotoLibraryAccessDeniedError},
        {"granted at the prompt", PermissionStatus::NotDetermined, true, sound, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto permissions = platform::PermissionsStandIn::installed();
        permissions->setAuthorizationStatus(PermissionKind::PhotoLibrary, c.status);
        permissions->setAnswerWhenAsked(PermissionKind::PhotoLibrary, c.answer);
        int calls = 0;
        std::optional<std::string> url;
        std::optional<platform::PhotoLibraryError> error;
        library->writeImageDataToSavedPhotosAlbum(c.bytes, [&](auto u, auto e) {
            ++calls;
            url = u;
            error = e;
        });
        EXPECT_EQ(calls, 0); // always later
        ASSERT_TRUE(loop().runUntil([&] { return calls > 0; }));
        // Runs on after the first answer, so that a second call would show in the count.
        runUntilIdle();
        EXPECT_EQ(calls, 1);
        // One or the other: an address when saved, an error when not. In the next check an absent
        // error becomes an empty optional, which equals the code of the saved case.
        EXPECT_EQ(url.has_value(), !c.code.has_value());
        EXPECT_EQ(error ? std::optional<int>(error->code) : std::nullopt, c.code);
    }
}

} // namespace
