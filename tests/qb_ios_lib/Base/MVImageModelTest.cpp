/*
 * Checks an image model in its two JSON forms, its rule for local pictures, its equality and its
 * reading from the photo library. The server form nests thumbnail and original, while the disk
 * form is flat and drops the service paths. The original address carries most of the logic: it
 * decides whether a model is local, whether two are equal and which library picture is read. The
 * library tests work on files written to a sandbox folder.
 */
#include "Base/Models/MVImageModel.h"
#include "Funtion/Photos/QBLAsset.h"

#include "platform/kits/PhotoLibrary.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using namespace testing_support;

// Adds nothing to its base, so any difference in equality comes from the class alone.
class SubImage : public QBModelOf<SubImage, MVImageModel, "SubImage"> {};

// "tiny" maps to the thumb fields and "origin" to the ori fields; the original has no size in this
// form.
const json kServerForm = {{"tiny", {{"w", 120}, {"h", 90}, {"url", "http://t/1.jpg"}, {"uri", "t1"}}},
                          {"origin", {{"url", "http://o/1.jpg"}, {"uri", "o1"}}}};

class MVImageModelTest : public PlatformTest {};

TEST_F(MVImageModelTest, ServerFormReadsAndWritesTheNestedMembers) {
    auto model = MVImageModel::modelFromResponseJSONDictionary(kServerForm);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->thumbWidth, 120);
    EXPECT_EQ(model->thumbHeight, 90);
    EXPECT_EQ(model->thumbUrl, "http://t/1.jpg");
    EXPECT_EQ(model->thumbUri, "t1");
    EXPECT_EQ(model->oriUrl, "http://o/1.jpg");
    EXPECT_EQ(model->oriUri, "o1");
    EXPECT_FALSE(model->isLocal());
    // Comparing the whole object also catches extra or missing keys in the output.
    EXPECT_EQ(model->responseJSONDictionary(), kServerForm);
}

TEST_F(MVImageModelTest, DiskFormHasFourKeysAndKeepsFieldsForWhatIsMissingOrMistyped) {
    auto model = MVImageModel::modelFromResponseJSONDictionary(kServerForm);
    const auto disk = model->propertyJSONDictionary();
    // The disk form is optional, so it has to be checked before it is dereferenced below.
    ASSERT_TRUE(disk);
    EXPECT_EQ(
        *disk,
        (json{{"thumbWidth", 120}, {"thumbHeight", 90}, {"thumbUrl", "http://t/1.jpg"}, {"oriUrl", "http://o/1.jpg"}}));

    auto restored = MVImageModel::modelFromPropertyJSONDictionary(*disk);
    EXPECT_EQ(restored->thumbWidth, 120);
    EXPECT_EQ(restored->oriUrl, "http://o/1.jpg");
    EXPECT_FALSE(restored->thumbUri); // no paths on the service after a round trip through disk
    EXPECT_FALSE(restored->oriUri);

    // Each key is judged by itself: text for a width and a number for an address are skipped and
    // the old values stay, while the valid height of 45 is taken from the same object.
    restored->mergeValuesFromPropertyJSONDictionary({{"thumbWidth", "wide"}, {"oriUrl", 7}, {"thumbHeight", 45}});
    EXPECT_EQ(restored->thumbWidth, 120);
    EXPECT_EQ(restored->oriUrl, "http://o/1.jpg");
    EXPECT_EQ(restored->thumbHeight, 45);
}

TEST_F(MVImageModelTest, LocalModelsAndWhatCountsAsLocal) {
    // A single local address fills both thumbnail and original; without a size the width stays 0.
    auto sized = MVImageModel::initWithLocalUrl(std::string("KEY/L0/001"), 30, 20);
    EXPECT_EQ(sized->thumbUrl, "KEY/L0/001");
    EXPECT_EQ(sized->oriUrl, "KEY/L0/001");
    EXPECT_EQ(sized->thumbWidth, 30);
    EXPECT_EQ(sized->thumbHeight, 20);
    EXPECT_FALSE(sized->thumbUri);
    EXPECT_EQ(MVImageModel::initWithLocalUrl(std::string("K"))->thumbWidth, 0);

    // A missing or empty address counts as local, and the scheme is compared with case, so the
    // upper-case form is local too.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"http://o/1.jpg", false}, {"https://o/1.jpg", false}, // an address on the service all the same
        {"KEY/L0/001", true},      {"", true},
        {std::nullopt, true},      {"HTTP://o/1.jpg", true},
    };
    for (const auto& [url, local] : cases) {
        auto model = MVImageModel::create();
        model->oriUrl = url;
        EXPECT_EQ(model->isLocal(), local) << url.value_or("(none)");
    }

    // A remote model reads nothing from the library.
    auto remote = MVImageModel::modelFromResponseJSONDictionary(kServerForm);
    EXPECT_FALSE(remote->localOriginalImage());
    EXPECT_FALSE(remote->localThumbImageWithSize({10, 10}));
    EXPECT_FALSE(remote->localAsset());
}

TEST_F(MVImageModelTest, EqualityIsTheOriginalAddressWithinExactlyOneClass) {
    auto a = MVImageModel::initWithLocalUrl(std::string("K1"), 10, 10);
    // Same address but another size: the two are equal and must therefore share a hash, or hashed
    // containers would treat them as different.
    auto b = MVImageModel::initWithLocalUrl(std::string("K1"), 99, 99);
    auto other = MVImageModel::initWithLocalUrl(std::string("K2"));
    auto sub = SubImage::create();
    sub->oriUrl = "K1";
    auto none = MVImageModel::create();
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*other));
    // Checked in both directions, because equality has to be symmetric between base and subclass.
    EXPECT_FALSE(a->isEqual(*sub));
    EXPECT_FALSE(sub->isEqual(*a));
    EXPECT_TRUE(none->isEqual(*none)); // the same object
    // Two separate models without an address are not equal, so models with no picture yet do not
    // collapse into one.
    EXPECT_FALSE(none->isEqual(*MVImageModel::create()));
}

TEST_F(MVImageModelTest, ModelsOfPickedPhotosReadTheirPicturesFromTheLibrary) {
    // An empty selection gives no value, not an empty list, so callers must test the result before
    // using it.
    EXPECT_FALSE(MVImageModel::imageModelsWithLocalAssets(std::vector<std::shared_ptr<QBLAsset>>{}));

    const auto folder = sandboxRoot() / "PhotoLibrary";
    auto library = installPhotoLibrary(folder);
    // The later file time puts a.jpg first in the descending fetch, so it becomes models[0]. Its
    // pixels are stored as 40 x 20, and orientation 6 means a quarter turn, which gives 20 x 40
    // when upright.
    writeFile(folder / "a.jpg", jpegWithExif(quarteredImage(40, 20), {.orientation = 6}), fileTimeAt(1600000000));
    writeFile(folder / "b.jpg", jpegWithExif(quarteredImage(8, 8), {}), fileTimeAt(1500000000));
    std::vector<std::shared_ptr<QBLAsset>> picked;
    for (const auto& asset : library->fetchAssets({.sort = platform::PhotoFetchOptions::Sort::CreationDateDescending}))
        picked.push_back(QBLAsset::initWithAsset(asset));
    ASSERT_EQ(picked.size(), 2u);

    const auto models = MVImageModel::imageModelsWithLocalAssets(picked);
    ASSERT_TRUE(models);
    ASSERT_EQ(models->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Models come in the order of the picked assets and carry the library address in both
        // fields; the size is left at 0.
        EXPECT_EQ((*models)[i]->oriUrl, picked[i]->localUrl());
        EXPECT_EQ((*models)[i]->thumbUrl, picked[i]->localUrl());
        EXPECT_EQ((*models)[i]->thumbWidth, 0);
        EXPECT_TRUE((*models)[i]->isLocal());
    }
    const auto& first = (*models)[0];
    EXPECT_TRUE(first->localAsset()->isEqual(*picked[0]));
    auto original = first->localOriginalImage();
    ASSERT_TRUE(original);
    EXPECT_EQ(original->imageOrientation(), ui::ImageOrientation::Up);
    EXPECT_EQ(original->pixelWidth(), 20); // turned upright
    EXPECT_EQ(original->pixelHeight(), 40);
    auto thumb = first->localThumbImageWithSize({10, 10});
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixelWidth(), 10);

    // Deleted from the library: nothing, and an empty wrapper.
    std::filesystem::remove(folder / "a.jpg");
    // The model keeps an address, not the picture, so each read goes back to the library and can
    // fail later. localAsset() still returns a wrapper then, and its asset() has to be checked.
    EXPECT_FALSE(first->localOriginalImage());
    EXPECT_FALSE(first->localAsset()->asset());
}

} // namespace
