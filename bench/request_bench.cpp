#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/Sandbox.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// A chat-sync reply of about 20 KB: an envelope around messages with mixed ASCII and Chinese content.
std::string syncReplyText() {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; items.dump().size() < 20 * 1024; ++i) {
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

void BM_SignRequest(benchmark::State& state) {
    // The device id is written to user defaults on first use: keep it out of the user's own sandbox.
    platform::Sandbox::setRoot(std::filesystem::temp_directory_path() / "moravin-request-bench");
    nlohmann::json parameters = {{"offset", 120},
                                 {"touid", 123456789},
                                 {"text", "今天的课程很有意思, thank you teacher!"},
                                 {"labels", {"发音", "grammar", "口语"}}};
    for (auto _ : state) {
        auto body = MVHttpRequest::signedBody(parameters);
        auto address = MVHttpRequest::signedAddress("https://api.example.test/mrapi/im/sync_msgs", body);
        benchmark::DoNotOptimize(address);
    }
}
BENCHMARK(BM_SignRequest);

void BM_ParseEnvelope(benchmark::State& state) {
    const std::string text = syncReplyText();
    const auto& cls = MVHttpRequest::requestClass();
    size_t items = 0;
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        cls.processSuccessOperation(
            nullptr, parsed,
            [&items](const nlohmann::json& data, const std::optional<std::string>&) { items += data.size(); }, nullptr);
    }
    benchmark::DoNotOptimize(items);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseEnvelope);

} // namespace
