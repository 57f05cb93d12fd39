/*
 * Exercises the large file uploader from end to end against a scripted service. An upload first
 * sends a sample digest; if the service knows the sample, a full digest can settle the matter
 * without sending the file, otherwise the file goes in one request or, when large, in numbered
 * blocks between an init and a complete call. Progress through the blocks is kept in a shared
 * cache keyed by path, which is how a later upload resumes. Tests script the replies, call start
 * with an UploadOutcome, wait for an ending, and then compare the request log with the file's
 * bytes. Later tests put a re-encoding step in front, using a fake encoder they control by hand.
 */
#include "Base/QBHttpRequest/Upload/MVLargeFileUploader.h"
#include "Base/QBAdditions/QBFileAdditions.h"
#include "Base/QBHttpRequest/Upload/MVUploadVideoCache.h"
#include "requests/RequestFixture.h"

#include "platform/Md5.h"
#include "platform/Sandbox.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <fstream>

namespace request_tests {
namespace {

using testing_support::FakeReply;

constexpr int64_t kMiB = 1048576;

// Successes and failures are counted rather than flagged, so a callback that fires twice is
// noticed. The uploader's callbacks keep a reference to this object, so it must outlive the
// upload.
struct UploadOutcome {
    int successes = 0;
    int failures = 0;
    std::optional<MVUploadResult> result;
    std::optional<UploadError> error;
    std::vector<std::pair<int64_t, int64_t>> progress;
    int calls() const { return successes + failures; }
};

// A file whose bytes depend on their offset, so a block read from the wrong place shows.
std::string patterned(int64_t size, int seed = 0) {
    std::string bytes(static_cast<size_t>(size), '\0');
    // The pattern repeats after 251 bytes, which does not divide a block evenly, so neighbouring
    // blocks differ. With seed 0, block 0 starts with 0, while block 1 starts at offset 1048576,
    // which is 149 modulo 251, and 149 * 7 modulo 251 gives 39. Another seed shifts the value at
    // each offset.
    for (int64_t i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((i * 7 + seed) % 251);
    return bytes;
}

class MVLargeFileUploaderTest : public RequestTest {
protected:
    // Writing the same name again replaces the content but returns the same path, which the resume
    // test relies on because upload records are keyed by path. The temporary stream closes at the
    // end of its statement, so the bytes are on disk before the path is returned.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = platform::Sandbox::tmp() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // The optional configure step runs before uploadFile, since settings such as shouldCompress
    // and the encoder factory have to be in place when the upload begins. The caller keeps the
    // returned uploader alive while it waits.
    std::shared_ptr<MVLargeFileUploader> start(const std::string& path, UploadOutcome& outcome,
                                               std::function<void(MVLargeFileUploader&)> configure = {}) {
        auto uploader = std::make_shared<MVLargeFileUploader>();
        uploader->uploadProgressBlock = [&outcome](int64_t total, int64_t sent) {
            outcome.progress.emplace_back(total, sent);
        };
        if (configure)
            configure(*uploader);
        uploader->uploadFile(
            path, "moravin_live_upvideo",
            [&outcome](const std::optional<MVUploadResult>& result) {
                ++outcome.successes;
                outcome.result = result;
            },
            [&outcome](const UploadError& error) {
                ++outcome.failures;
                outcome.error = error;
            });
        return uploader;
    }

    // After the first ending the loop is drained, so a second callback or a stray request would
    // still be recorded before the test checks its counts.
    void waitFor(const UploadOutcome& outcome) {
        ASSERT_TRUE(loop().runUntil([&] { return outcome.calls() > 0; }));
        runUntilIdle();
    }

    // Answering 1 leads the uploader on to the full digest check; answering 0 makes it skip that
    // check and send the file.
    void serveSample(bool same) {
        service->on(apiPath("upload/samplecheck"), FakeReply::envelope({{"issame", same ? 1 : 0}}));
    }
    // The block size is taken as raw JSON so that tests can offer numbers, decimal text or
    // nonsense.
    void serveBlocks(const nlohmann::json& bsize, int64_t uploadId = 42) {
        service->on(apiPath("upload/blockinit"), FakeReply::envelope({{"uploadid", uploadId}, {"bsize", bsize}}));
        service->on(apiPath("upload/blockdata"), FakeReply::envelope());
        service->on(apiPath("upload/blockcomplete"), FakeReply::envelope({{"uri", "v/done.mp4"}, {"md5", "m"}}));
    }

    // Block number and length of every block received, checking each against the file.
    std::vector<std::pair<int64_t, size_t>> receivedBlocks(const std::string& bytes, int64_t blockSize) {
        std::vector<std::pair<int64_t, size_t>> blocks;
        for (const auto& request : service->requestsTo(apiPath("upload/blockdata"))) {
            const auto* json = request.part("json");
            const auto* data = request.part("data");
            EXPECT_TRUE(json && json->json && data);
            // EXPECT does not stop the function, so incomplete requests are skipped here before
            // the pointers are used.
            if (!json || !json->json || !data)
                continue;
            int64_t index = json->json->value("block", int64_t{-1});
            EXPECT_EQ(data->fileName, "file");
            EXPECT_EQ(data->contentType, "application/octet-stream");
            // The expected bytes start at index * blockSize but take their length from the
            // received block, because the last block may be longer than blockSize. Comparing
            // inside EXPECT_TRUE keeps a mismatch from printing megabytes of data.
            EXPECT_TRUE(data->content == bytes.substr(static_cast<size_t>(index * blockSize), data->content.size()))
                << "block " << index << " holds the wrong bytes";
            blocks.emplace_back(index, data->content.size());
        }
        return blocks;
    }
};

// Restarting depends on both type and code: type 2 with -2 or -4 restarts, type 2 with -5 does
// not, and -3 under type 1 or 3 does not either.
TEST_F(MVLargeFileUploaderTest, UploadErrorCopiesAndTellsWhenToRestart) {
    QBError server;
    server.errorType = QBErrorTypeServer;
    server.errorCode = -3;
    server.errMessage = "gone";
    server.response = nlohmann::json{{"a", 1}};
    auto copy = UploadError::errorWithQBError(server);
    EXPECT_EQ(copy.errMessage, "gone");
    EXPECT_EQ(copy.response, server.response);
    EXPECT_TRUE(copy.retryWholeFile());

    struct Case {
        int64_t type, code;
        bool retry;
    };
    for (auto c : {Case{2, -2, true}, Case{2, -4, true}, Case{2, -5, false}, Case{1, -3, false}, Case{3, -3, false}}) {
        UploadError error;
        error.errorType = c.type;
        error.errorCode = c.code;
        EXPECT_EQ(error.retryWholeFile(), c.retry) << c.type << " " << c.code;
    }
    auto compress = UploadError::compressErrorWithMessage("x");
    EXPECT_EQ(compress.errorType, 3);
    EXPECT_EQ(compress.errorCode, 1);
}

// The uri decides whether a reply counts as a result. A missing, empty or numeric uri yields no
// result, even when an md5 is present.
TEST_F(MVLargeFileUploaderTest, ResultNeedsANonEmptyTextUri) {
    EXPECT_FALSE(MVUploadResult::fromDictionary({{"md5", "m"}}));
    EXPECT_FALSE(MVUploadResult::fromDictionary({{"uri", ""}}));
    EXPECT_FALSE(MVUploadResult::fromDictionary({{"uri", 5}}));
    auto result = MVUploadResult::fromDictionary({{"uri", "u"}, {"md5", "m"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->uri, "u");
    EXPECT_EQ(result->md5, "m");
}

// The limit is exclusive: a file of exactly kDefaultMaxSize is refused locally without a request,
// while one byte less reaches the sample check.
TEST_F(MVLargeFileUploaderTest, FilesAtTheLimitAreRefusedAndSmallerOnesChecked) {
    // The error text is compared literally further down, so the language has to be fixed first.
    platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
    // Failing the sample check on purpose ends the accepted case there, so the nearly 100 MB file
    // is never transferred.
    service->on(apiPath("upload/samplecheck"), FakeReply::envelope({}, -1, "checked"));
    auto path = (platform::Sandbox::tmp() / "big.mov").string();
    for (int64_t size : {MVLargeFileUploader::kDefaultMaxSize, MVLargeFileUploader::kDefaultMaxSize - 1}) {
        // resize_file needs an existing file, so an empty one is created first; truncating also
        // drops the size from the previous round.
        std::ofstream(path, std::ios::binary | std::ios::trunc).close();
        std::filesystem::resize_file(path, static_cast<uintmax_t>(size)); // sparse: cheap
        service->clearLog();
        UploadOutcome outcome;
        auto uploader = start(path, outcome);
        waitFor(outcome);
        ASSERT_TRUE(outcome.error);
        if (size == MVLargeFileUploader::kDefaultMaxSize) {
            EXPECT_EQ(outcome.error->errorType, 3);
            EXPECT_EQ(outcome.error->errorCode, 2);
            EXPECT_EQ(outcome.error->errMessage, "最大上传大小: 100Mb");
            EXPECT_EQ(service->requestCount(), 0u);
        } else {
            EXPECT_EQ(outcome.error->errorType, QBErrorTypeServer);
            EXPECT_EQ(outcome.error->errMessage, "checked");
            EXPECT_EQ(service->requestsTo(apiPath("upload/samplecheck")).size(), 1u);
        }
    }
}

// An unreadable source still ends through the failure callback, with the local error type 3, and
// causes no request.
TEST_F(MVLargeFileUploaderTest, MissingSourceFailsAtOnce) {
    UploadOutcome outcome;
    auto uploader = start((platform::Sandbox::tmp() / "none.mov").string(), outcome);
    waitFor(outcome);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorType, 3);
    EXPECT_EQ(outcome.error->errorCode, kUploadErrorUnreadableFile);
    EXPECT_EQ(service->requestCount(), 0u);
}

// The sample digest is only a first filter. Once the service recognises it, the uploader sends the
// md5 of the whole content, and a uri in that reply is the final result.
TEST_F(MVLargeFileUploaderTest, KnownFileIsNeverSent) {
    auto bytes = patterned(5000);
    auto path = writeFile("known.mov", bytes);
    serveSample(true);
    service->on(apiPath("upload/allcheck"), FakeReply::envelope({{"uri", "v/known.mp4"}, {"md5", "abc"}}));
    UploadOutcome outcome;
    auto uploader = start(path, outcome);
    waitFor(outcome);
    ASSERT_EQ(outcome.successes, 1);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->uri, "v/known.mp4");
    auto sample = service->requestsTo(apiPath("upload/samplecheck"));
    ASSERT_EQ(sample.size(), 1u);
    EXPECT_EQ(sample[0].json->value("sample", ""), QBFileAdditions::sampleMd5(path).value());
    auto all = service->requestsTo(apiPath("upload/allcheck"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].json->value("md5", ""), platform::md5Hex(bytes));
    EXPECT_EQ(all[0].json->value("busstype", ""), "moravin_live_upvideo");
    EXPECT_EQ(service->requestsTo(apiPath("upload/once")).size(), 0u);
}

// One byte below kSingleUploadLimit is enough for the single request route. Because the sample was
// unknown, the full digest check is left out.
TEST_F(MVLargeFileUploaderTest, SmallFileGoesInOneRequestWithoutFullDigest) {
    auto bytes = patterned(MVLargeFileUploader::kSingleUploadLimit - 1);
    auto path = writeFile("small.mp4", bytes);
    serveSample(false);
    service->on(apiPath("upload/once"), FakeReply::envelope({{"uri", "v/small.mp4"}, {"md5", "m"}}));
    UploadOutcome outcome;
    auto uploader = start(path, outcome);
    waitFor(outcome);
    ASSERT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.result->uri, "v/small.mp4");
    // Bytes written by the request are reported while it is sent, framing included, not only at its ends.
    const auto total = static_cast<int64_t>(bytes.size());
    // The total is the file size, while the sent count includes the multipart framing, so it can
    // pass the total. Code that turns the pair into a fraction has to allow for values above 1.
    EXPECT_TRUE(std::any_of(outcome.progress.begin(), outcome.progress.end(),
                            [&](const auto& p) { return p.first == total && p.second > total; }));
    EXPECT_EQ(service->requestsTo(apiPath("upload/allcheck")).size(), 0u);
    auto once = service->requestsTo(apiPath("upload/once"));
    ASSERT_EQ(once.size(), 1u);
    ASSERT_TRUE(once[0].part("json") && once[0].part("data"));
    EXPECT_EQ(once[0].part("json")->json->value("busstype", ""), "moravin_live_upvideo");
    EXPECT_EQ(once[0].part("data")->fileName, "file");
    EXPECT_TRUE(once[0].part("data")->content == bytes);
    EXPECT_TRUE(signatureMatches(once[0]));
    EXPECT_EQ(service->requestsTo(apiPath("upload/blockinit")).size(), 0u);
}

// A remainder is never sent as a block of its own but joins the last one, and an exact multiple
// also ends in a double block. The number of blocks is (size - 1) / blockSize, rounded down. 3 MiB
// gives 2 blocks of 1 and 2 MiB; one byte more gives 3 blocks, the last of 1 MiB + 1.
TEST_F(MVLargeFileUploaderTest, LargeFilesGoInBlocksWithoutAShortTail) {
    struct Case {
        int64_t size;
        std::vector<std::pair<int64_t, size_t>> blocks;
    };
    const std::vector<Case> cases = {
        {2 * kMiB, {{0, 2 * kMiB}}},
        {3 * kMiB, {{0, kMiB}, {1, 2 * kMiB}}},
        {3 * kMiB + 1, {{0, kMiB}, {1, kMiB}, {2, kMiB + 1}}},
        {3 * kMiB + kMiB / 2, {{0, kMiB}, {1, kMiB}, {2, kMiB + kMiB / 2}}},
    };
    serveSample(false);
    serveBlocks(std::to_string(kMiB)); // decimal text is accepted too
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        service->clearLog();
        // The sizes modulo 13 are 5, 1, 2 and 12, so each round writes different bytes to the same
        // path, and data left from an earlier round would fail the comparison.
        auto bytes = patterned(c.size, static_cast<int>(c.size % 13));
        auto path = writeFile("video.mp4", bytes);
        UploadOutcome outcome;
        auto uploader = start(path, outcome);
        waitFor(outcome);
        ASSERT_EQ(outcome.successes, 1);
        EXPECT_EQ(outcome.result->uri, "v/done.mp4");
        EXPECT_EQ(receivedBlocks(bytes, kMiB), c.blocks);
        auto init = service->requestsTo(apiPath("upload/blockinit"));
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].json->value("size", int64_t{0}), c.size);
        auto complete = service->requestsTo(apiPath("upload/blockcomplete"));
        ASSERT_EQ(complete.size(), 1u);
        EXPECT_EQ(complete[0].json->value("uploadid", int64_t{0}), 42);
        EXPECT_EQ(complete[0].json->value("conttype", ""), "video/mp4");
        EXPECT_EQ(complete[0].json->value("busstype", ""), "moravin_live_upvideo");
        ASSERT_FALSE(outcome.progress.empty());
        // In block mode the last report lands exactly on the file size, because the framing of the
        // requests must not remain in the final count.
        EXPECT_EQ(outcome.progress.back(), std::make_pair(c.size, c.size));
        // Progress inside a block: the block's start plus what its request has written so far.
        EXPECT_TRUE(std::any_of(outcome.progress.begin(), outcome.progress.end(),
                                [](const auto& p) { return p.second % kMiB != 0; }));
        // A finished upload leaves nothing to resume.
        EXPECT_FALSE(MVUploadVideoCache::sharedUploadVideoInfoCache()->read(path));
    }
}

// Both halves store the same record, next block 2 of upload 77. The first uploads the file the
// record was made for, the second a file that has changed since.
TEST_F(MVLargeFileUploaderTest, ResumesAtTheRecordedBlockOnlyWhileTheFileIsUnchanged) {
    serveSample(false);
    serveBlocks(kMiB, 99);
    auto bytes = patterned(4 * kMiB + 10);
    auto path = writeFile("resume.mp4", bytes);
    auto cache = MVUploadVideoCache::sharedUploadVideoInfoCache();

    // The arguments after the path are the next block to send, the upload id and the block size.
    cache->saveWithKey(path, MVUploadRecord::forFile(path, 2, 77, kMiB));
    // As after a restart: records come back from the file.
    auto reloaded = std::make_shared<MVUploadVideoCache>();
    // A new cache object has nothing in memory from the save above, so finding the record shows it
    // was stored outside the shared instance.
    ASSERT_TRUE(reloaded->read(path));
    UploadOutcome resumed;
    auto first = start(path, resumed);
    waitFor(resumed);
    ASSERT_EQ(resumed.successes, 1);
    EXPECT_EQ(service->requestsTo(apiPath("upload/blockinit")).size(), 0u);
    // The file is 4 MiB + 10 bytes, which makes 4 blocks. Starting at block 2 leaves block 2 with
    // 1 MiB and block 3 with the remaining 1 MiB + 10.
    EXPECT_EQ(receivedBlocks(bytes, kMiB), (std::vector<std::pair<int64_t, size_t>>{{2, kMiB}, {3, kMiB + 10}}));
    for (const auto& request : service->requestsTo(apiPath("upload/blockdata")))
        EXPECT_EQ(request.part("json")->json->value("uploadid", int64_t{0}), 77);

    // The same path now holds other bytes: the old record must not be used.
    service->clearLog();
    // The finished upload removed its record, so it is stored again. This has to happen before the
    // file is rewritten, because forFile describes the file as it is at that moment.
    cache->saveWithKey(path, MVUploadRecord::forFile(path, 2, 77, kMiB));
    // The new content has the same length and differs only in its bytes, so comparing sizes would
    // not reveal the change.
    auto changed = patterned(4 * kMiB + 10, 5);
    writeFile("resume.mp4", changed);
    UploadOutcome fresh;
    auto second = start(path, fresh);
    waitFor(fresh);
    ASSERT_EQ(fresh.successes, 1);
    EXPECT_EQ(service->requestsTo(apiPath("upload/blockinit")).size(), 1u);
    auto blocks = receivedBlocks(changed, kMiB);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().first, 0);
}

// A -3 reply to a block sends the uploader back to the sample check with a new blockinit instead
// of resuming its record. That is allowed once: a second -3 is handed to the caller, so both
// rounds show two sample checks and two inits.
TEST_F(MVLargeFileUploaderTest, ServerLosingTheUploadRestartsTheWholeFileOnce) {
    for (bool failsTwice : {false, true}) {
        SCOPED_TRACE(failsTwice);
        service->clearLog();
        serveSample(false);
        serveBlocks(kMiB);
        // Queued replies are used up one by one before the standing reply from serveBlocks
        // applies, so one entry fails just the first block request.
        service->enqueue(apiPath("upload/blockdata"), FakeReply::envelope({}, -3, "expired"));
        if (failsTwice)
            service->enqueue(apiPath("upload/blockdata"), FakeReply::envelope({}, -3, "expired"));
        // A separate name for each round keeps an upload record left by one from affecting the
        // other.
        auto path = writeFile(failsTwice ? "twice.mp4" : "once.mp4", patterned(3 * kMiB));
        UploadOutcome outcome;
        auto uploader = start(path, outcome);
        waitFor(outcome);
        EXPECT_EQ(service->requestsTo(apiPath("upload/samplecheck")).size(), 2u);
        EXPECT_EQ(service->requestsTo(apiPath("upload/blockinit")).size(), 2u);
        if (failsTwice) {
            ASSERT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.error->errorCode, -3);
            EXPECT_EQ(outcome.error->errMessage, "expired");
        } else {
            EXPECT_EQ(outcome.successes, 1);
        }
        EXPECT_EQ(outcome.calls(), 1);
    }
}

// The size is judged before a block is read or sent, so the blockdata log stays empty. The values
// cover zero, negatives, plain text, one byte over 64 MiB, and numbers that do not fit a signed
// 64-bit integer, both as JSON numbers and as text.
TEST_F(MVLargeFileUploaderTest, UnusableBlockSizeEndsInFailure) {
    serveSample(false);
    auto path = writeFile("bsize.mp4", patterned(2 * kMiB));
    // Sizes a block could not be read into memory with, and numbers beyond 64 bits, are refused alike.
    for (const nlohmann::json& bsize :
         {nlohmann::json(0), nlohmann::json(-5), nlohmann::json("abc"), nlohmann::json(int64_t{1} << 62),
          nlohmann::json(64 * kMiB + 1), nlohmann::json(1e30), nlohmann::json(-1e30),
          nlohmann::json(18446744073709551615ULL), nlohmann::json("99999999999999999999")}) {
        SCOPED_TRACE(bsize.dump());
        service->clearLog();
        serveBlocks(bsize);
        UploadOutcome outcome;
        auto uploader = start(path, outcome);
        waitFor(outcome);
        ASSERT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.error->errorCode, kUploadErrorBadBlockSize);
        EXPECT_EQ(service->requestsTo(apiPath("upload/blockdata")).size(), 0u);
    }
}

TEST_F(MVLargeFileUploaderTest, CancelStopsTheRequestAndSilencesTheCaller) {
    serveSample(false);
    serveBlocks(kMiB);
    // Holding the reply keeps the first block in flight, so the cancel below lands in the middle
    // of a request.
    service->on(apiPath("upload/blockdata"), FakeReply::envelope().heldUntilReleased());
    auto path = writeFile("cancel.mp4", patterned(3 * kMiB));
    UploadOutcome outcome;
    auto uploader = start(path, outcome);
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("upload/blockdata")).empty(); }));
    uploader->cancel();
    // The held reply is released only after the cancel, to show that a late answer neither calls
    // back nor triggers the next block.
    service->releaseHeld();
    runUntilIdle();
    EXPECT_EQ(outcome.calls(), 0);
    EXPECT_EQ(service->requestsTo(apiPath("upload/blockdata")).size(), 1u);
    EXPECT_EQ(service->requestsTo(apiPath("upload/blockcomplete")).size(), 0u);
    // The record stays so a later upload resumes.
    auto record = MVUploadVideoCache::sharedUploadVideoInfoCache()->read(path);
    ASSERT_TRUE(record);
    // No block was acknowledged, so the record still points at block 0 of the upload that
    // blockinit opened.
    EXPECT_EQ(record->current, 0);
    EXPECT_EQ(record->uploadId, 42);
}

// Copies the source; finishes when the test says so.
class CopyReencoder : public MVVideoReencoder {
public:
    CopyReencoder(std::filesystem::path source, std::filesystem::path destination)
        : source_(std::move(source)), destination_(std::move(destination)) {}
    // Nothing is encoded here. The callbacks are merely stored, so the test decides when encoding
    // ends.
    void start(Progress progress, Completion completion) override {
        progress_ = std::move(progress);
        completion_ = std::move(completion);
    }
    // It records the request without calling completion, so nothing in this class reports an
    // ending after a cancel.
    void cancel() override { cancelled = true; }
    // Call this after start, which supplies both callbacks. The output is copied into place before
    // completion is reported, since the uploader reads that file next.
    void finish() {
        progress_(0.5f);
        std::filesystem::copy_file(source_, destination_, std::filesystem::copy_options::overwrite_existing);
        progress_(1.0f);
        completion_(Status::Completed, "");
    }
    bool cancelled = false;

private:
    std::filesystem::path source_, destination_;
    Progress progress_;
    Completion completion_;
};

// The output lives at a path derived from the source path, is uploaded in place of the source, and
// is removed after success.
TEST_F(MVLargeFileUploaderTest, ReencodedCopyIsUploadedThenDeleted) {
    serveSample(false);
    service->on(apiPath("upload/once"), FakeReply::envelope({{"uri", "v/r.mp4"}}));
    auto bytes = patterned(3000);
    auto path = writeFile("raw.mov", bytes);
    std::shared_ptr<CopyReencoder> encoder;
    std::vector<float> fractions;
    UploadOutcome outcome;
    auto uploader = start(path, outcome, [&](MVLargeFileUploader& u) {
        u.shouldCompress = true;
        u.compressProgressBlock = [&](float f) { fractions.push_back(f); };
        // The factory returns either an encoder or a text that says why there is none.
        u.reencoderFactory = [&](const std::filesystem::path& source, const std::filesystem::path& destination)
            -> std::variant<std::shared_ptr<MVVideoReencoder>, std::string> {
            encoder = std::make_shared<CopyReencoder>(source, destination);
            return encoder;
        };
    });
    // The name is the md5 of the path string, not of the content, so another attempt for the same
    // source looks for the same output file.
    auto expected = platform::Sandbox::documents() / "videos" / (platform::md5Hex(path) + ".mp4");
    EXPECT_EQ(uploader->compressedFilePath(), expected.string());
    // start has just returned without the loop running, so the factory must have been called
    // inside uploadFile.
    ASSERT_TRUE(encoder);
    encoder->finish();
    waitFor(outcome);
    ASSERT_EQ(outcome.successes, 1);
    EXPECT_EQ(fractions, (std::vector<float>{0.5f, 1.0f}));
    auto once = service->requestsTo(apiPath("upload/once"));
    ASSERT_EQ(once.size(), 1u);
    EXPECT_TRUE(once[0].part("data")->content == bytes);
    EXPECT_FALSE(std::filesystem::exists(expected));
}

// The first part has the factory refuse the source; the second shows that an output file already
// in place bypasses the factory altogether.
TEST_F(MVLargeFileUploaderTest, ReencodeFailuresAndReuse) {
    auto path = writeFile("clip.mov", patterned(3000));
    // No re-encoder for the source: the user text replaces the description.
    platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
    UploadOutcome failed;
    auto first = start(path, failed, [](MVLargeFileUploader& u) {
        u.shouldCompress = true;
        u.reencoderFactory =
            [](const std::filesystem::path&,
               const std::filesystem::path&) -> std::variant<std::shared_ptr<MVVideoReencoder>, std::string> {
            // Returning text stands for a failure to create the encoder. The caller sees the
            // localized message instead of this string.
            return std::string("Compress video failed no videoTrack");
        };
    });
    waitFor(failed);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->errorCode, 1);
    EXPECT_EQ(failed.error->errMessage, "文件压缩失败");
    EXPECT_EQ(service->requestCount(), 0u);

    // A re-encoded file left by an earlier attempt is used without re-encoding.
    std::ofstream(MVLargeFileUploader::compressedPathWithFile(path), std::ios::binary) << "kept";
    serveSample(false);
    service->on(apiPath("upload/once"), FakeReply::envelope({{"uri", "v/k.mp4"}}));
    bool factoryUsed = false;
    UploadOutcome reused;
    auto second = start(path, reused, [&](MVLargeFileUploader& u) {
        u.shouldCompress = true;
        u.reencoderFactory =
            [&](const std::filesystem::path&,
                const std::filesystem::path&) -> std::variant<std::shared_ptr<MVVideoReencoder>, std::string> {
            factoryUsed = true;
            // Were the factory called after all, this text would turn the upload into a failure,
            // in addition to the flag set above.
            return std::string("unused");
        };
    });
    waitFor(reused);
    ASSERT_EQ(reused.successes, 1);
    EXPECT_FALSE(factoryUsed);
    // The uploaded content is the four bytes of the file left behind, not the 3000 bytes of the
    // source.
    EXPECT_EQ(service->requestsTo(apiPath("upload/once"))[0].part("data")->content, "kept");
}

TEST_F(MVLargeFileUploaderTest, CancelDuringReencodeDeletesTheOutput) {
    auto path = writeFile("cut.mov", patterned(3000));
    std::shared_ptr<CopyReencoder> encoder;
    UploadOutcome outcome;
    auto uploader = start(path, outcome, [&](MVLargeFileUploader& u) {
        u.shouldCompress = true;
        u.reencoderFactory = [&](const std::filesystem::path& source, const std::filesystem::path& destination)
            -> std::variant<std::shared_ptr<MVVideoReencoder>, std::string> {
            encoder = std::make_shared<CopyReencoder>(source, destination);
            return encoder;
        };
    });
    ASSERT_TRUE(encoder);
    // The fake encoder writes nothing until finish, so a half-written output is put there by hand
    // for cancel to remove.
    std::ofstream(uploader->compressedFilePath()) << "partial";
    // The checks that follow run before the loop does, so cancel itself must pass the request to
    // the encoder and delete the output before it returns.
    uploader->cancel();
    EXPECT_TRUE(encoder->cancelled);
    EXPECT_FALSE(std::filesystem::exists(uploader->compressedFilePath()));
    runUntilIdle();
    EXPECT_EQ(outcome.calls(), 0);
    EXPECT_EQ(service->requestCount(), 0u);
}

} // namespace
} // namespace request_tests
