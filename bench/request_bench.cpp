// Request signing and the reply envelope, each beside its bare baseline in the same program, so a figure
// is a ratio measured in one run: signing against MD5 alone of the same body text, the envelope against
// parsing alone of the same reply.
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBHttpRequestManagerProvider.h"

#include "platform/Json.h"
#include "platform/Md5.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <filesystem>
#include <string>

namespace {

void useBenchSandbox() {
    // The device id is written to user defaults on first use: keep it out of the user's own sandbox.
    platform::Sandbox::setRoot(std::filesystem::temp_directory_path() / "moravin-request-bench");
    platform::Settings::shared().set("sign_salt", "abcdefghij0123456789");
}

// A signed body with n chat-like entries of mixed ASCII and Chinese text.
nlohmann::json bodyWithEntries(int64_t n) {
    nlohmann::json parameters = {{"offset", 120}, {"touid", 123456789}, {"text", "今天的课程很有意思, thank you!"}};
    auto entries = nlohmann::json::array();
    for (int64_t i = 0; i < n; ++i)
        entries.push_back({{"id", 1700000000000LL + i}, {"text", "老师好, lesson " + std::to_string(i) + " 明天见"}});
    parameters["entries"] = std::move(entries);
    return MVHttpRequest::signedBody(parameters);
}

// Baseline: MD5 of the body text, already written, by the crypto library alone: its method fetched once and one
// context reused, no code of ours on the way.
void BM_SignBaselineMd5(benchmark::State& state) {
    useBenchSandbox();
    const std::string text = QBHttpRequestManager::jsonText(bodyWithEntries(state.range(0)));
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex2(context, md5, nullptr);
        EVP_DigestUpdate(context, text.data(), text.size());
        EVP_DigestFinal_ex(context, digest, &size);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    EVP_MD_free(md5);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SignBaselineMd5)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// Project: the body written to the text that is sent, and that text signed.
void BM_SignRequest(benchmark::State& state) {
    useBenchSandbox();
    const auto body = bodyWithEntries(state.range(0));
    const size_t textSize = QBHttpRequestManager::jsonText(body).size();
    for (auto _ : state) {
        auto signedBody = MVHttpRequest::signBody(body);
        benchmark::DoNotOptimize(signedBody);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * textSize));
}
BENCHMARK(BM_SignRequest)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// A chat-sync reply of about kb KiB: an envelope around messages with mixed ASCII and Chinese content.
std::string syncReplyText(int64_t kb) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; items.dump().size() < static_cast<size_t>(kb) * 1024; ++i) {
        items.push_back({{"msgid", 1700000000000LL + i},
                         {"from", 100000 + i % 7},
                         {"to", 200000},
                         {"chattype", 1},
                         {"msgtype", 1 + i % 5},
                         {"time", 1700000000 + i},
                         {"content",
                          {{"text", "老师好, see you at lesson " + std::to_string(i) + " 明天见"},
                           {"extra", {{"url", "https://cdn.example.test/v/" + std::to_string(i)}}}}}});
    }
    nlohmann::json reply = {
        {"ret", 1}, {"msg", ""}, {"data", {{"ent", {{"offset", 42}, {"more", true}, {"items", std::move(items)}}}}}};
    return reply.dump();
}

// Baseline: parsing the reply alone.
void BM_EnvelopeBaselineParse(benchmark::State& state) {
    const std::string text = syncReplyText(state.range(0));
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EnvelopeBaselineParse)->Arg(2)->Arg(20)->Arg(200)->Arg(2000);

// Project: the reply read as the request operation reads it (bounded parse), then the envelope step
// handing "data" to the success block.
void BM_ParseEnvelope(benchmark::State& state) {
    const std::string text = syncReplyText(state.range(0));
    const auto& cls = MVHttpRequest::requestClass();
    size_t items = 0;
    for (auto _ : state) {
        cls.processSuccessOperation(
            nullptr, platform::parseJson(text),
            [&items](const nlohmann::json& data, const std::optional<std::string>&) { items += data.size(); }, nullptr);
    }
    benchmark::DoNotOptimize(items);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseEnvelope)->Arg(2)->Arg(20)->Arg(200)->Arg(2000);

} // namespace
