#include "DemoServiceImpl.h"

#include "platform/Files.h"

#include <algorithm>
#include <regex>
#include <string_view>
#include <tuple>

namespace demo {

using nlohmann::json;

namespace {

// One picture or voice clip, and all of them in the state folder together.
constexpr size_t kMaxUploadBytes = 4 * 1024 * 1024;
constexpr uintmax_t kMaxStoredUploadBytes = 256 * 1024 * 1024;

const std::regex kUploadName{R"([0-9a-f]{32}\.(?:jpg|wav|m4a|aac|bin))"};

// The host of "host[:port]" (an IPv6 host in its brackets); nothing when what follows the host is no port.
std::optional<std::string_view> hostOf(std::string_view authority) {
    const bool bracketed = authority.starts_with('[');
    size_t end = bracketed ? authority.find(']') : authority.find(':');
    if (end == std::string_view::npos)
        return bracketed ? std::nullopt : std::optional(authority);
    if (bracketed)
        ++end;
    const auto port = authority.substr(end);
    if (!port.empty() && (port[0] != ':' || port.size() < 2 || port.size() > 6 ||
                          !std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; })))
        return std::nullopt;
    return authority.substr(0, end);
}

bool isUploadName(std::string_view name) {
    const auto dot = name.find('.');
    if (dot != 32)
        return false;
    const auto extension = name.substr(dot);
    return std::all_of(name.begin(), name.begin() + 32,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
           (extension == ".jpg" || extension == ".wav" || extension == ".m4a" || extension == ".aac" ||
            extension == ".bin");
}

// A baseline or progressive JPEG's size from its frame header; nothing for anything else.
std::optional<std::pair<int, int>> jpegSize(const std::string& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    size_t i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF)
            return std::nullopt;
        const unsigned char marker = b[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || i + 9 > n)
                return std::nullopt;
            const int height = b[i + 5] << 8 | b[i + 6];
            const int width = b[i + 7] << 8 | b[i + 8];
            if (width == 0 || height == 0)
                return std::nullopt;
            return std::pair{width, height};
        }
        i += 2 + length;
    }
    return std::nullopt;
}

// A voice clip's extension from its first bytes, so it is served as what it is.
std::string audioExtension(const std::string& bytes) {
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0)
        return ".wav";
    if (bytes.size() >= 8 && bytes.compare(4, 4, "ftyp") == 0)
        return ".m4a";
    // The recorders' AAC in ADTS frames: a 12-bit sync word, layer 0.
    if (bytes.size() >= 7 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        (static_cast<unsigned char>(bytes[1]) & 0xF6) == 0xF0)
        return ".aac";
    return ".bin";
}

} // namespace

// A picture (a JPEG) or voice clip, kept under a name of the service's own making and served back at
// "/uploads/<name>"; its address names the service as "{base}".
std::variant<DemoStoredFile, DemoReply> DemoService::Impl::keepUpload(bool picture,
                                                                      const std::optional<std::string>& file) {
    if (!file || file->empty() || file->size() > kMaxUploadBytes)
        return DemoReply::error(kRetBadRequest, "文件为空或太大");
    std::optional<std::pair<int, int>> size;
    if (picture && !(size = jpegSize(*file)))
        return DemoReply::error(kRetBadRequest, "图片格式不正确");
    const std::string name = randomHex(16) + (picture ? ".jpg" : audioExtension(*file));
    {
        std::lock_guard lock(uploadMutex);
        if (uploadBytes + file->size() > kMaxStoredUploadBytes)
            return DemoReply::error(kRetBadRequest, "演示服务的存储已满");
        if (!platform::writeFileAtomically(uploadsDir() / name, *file, 0600))
            return DemoReply::error(kRetBadRequest, "文件保存失败");
        uploadBytes += file->size();
    }
    DemoStoredFile stored{std::string("{base}/") + kUploadsFolder + "/" + name};
    if (size)
        std::tie(stored.width, stored.height) = *size;
    return stored;
}

// A chat picture or voice clip: its address, and a picture's size.
DemoReply DemoService::Impl::storeUpload(bool picture, const std::optional<std::string>& file) {
    auto kept = keepUpload(picture, file);
    if (auto* refused = std::get_if<DemoReply>(&kept))
        return *refused;
    const auto& stored = std::get<DemoStoredFile>(kept);
    if (!picture)
        return DemoReply::ok({{"url", stored.url}, {"uri", stored.url}});
    json image = {{"w", stored.width}, {"h", stored.height}, {"url", stored.url}};
    return DemoReply::ok({{"tiny", image}, {"origin", image}});
}

// The stored form of an upload's address as this service handed it out, when that upload is kept.
std::optional<std::string> DemoService::Impl::uploadedFile(const std::string& url) const {
    const std::string prefix = baseUrl() + "/" + kUploadsFolder + "/";
    if (url.rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::string name = url.substr(prefix.size());
    if (!std::regex_match(name, kUploadName))
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(uploadsDir() / name, error))
        return std::nullopt;
    return std::string("{base}/") + kUploadsFolder + "/" + name;
}

// A picture of this service's own as kept: a JPEG it took as an upload, or a picture of its fixtures; nothing
// for any other address.
std::optional<std::string> DemoService::Impl::servicePicture(const std::string& url) const {
    const auto file = demoOwnFileAddress(url, hostNames);
    if (!file)
        return std::nullopt;
    std::error_code error;
    if (file->folder == kUploadsFolder && file->name.ends_with(".jpg") && std::regex_match(file->name, kUploadName) &&
        std::filesystem::is_regular_file(uploadsDir() / file->name, error))
        return std::string("{base}/") + kUploadsFolder + "/" + file->name;
    if (file->folder == "files" && (file->name.ends_with(".png") || file->name.ends_with(".jpg")) &&
        files.count(file->name))
        return "{base}/files/" + file->name;
    return std::nullopt;
}

// A voice clip the account itself uploaded here, as kept; nothing for another's clip, a picture or any other
// address.
std::optional<std::string> DemoService::Impl::ownVoice(const std::string& url, int64_t mid) const {
    const auto file = demoOwnFileAddress(url, hostNames);
    if (mid <= 0 || !file || file->folder != kUploadsFolder || !std::regex_match(file->name, kUploadName) ||
        !(file->name.ends_with(".wav") || file->name.ends_with(".m4a") || file->name.ends_with(".aac")) ||
        voiceOwners->ownerOf(file->name) != mid)
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(uploadsDir() / file->name, error))
        return std::nullopt;
    return std::string("{base}/") + kUploadsFolder + "/" + file->name;
}

// Records the uploader of the clip a voice upload's reply names.
bool DemoService::Impl::keepVoiceOwner(const json& data, int64_t mid) {
    const std::string url = demoText(data, "url").value_or("");
    const std::string prefix = std::string("{base}/") + kUploadsFolder + "/";
    return url.starts_with(prefix) && voiceOwners->keep(url.substr(prefix.size()), mid);
}

// A client's text with this service's own upload addresses ("https://HOST:PORT/uploads/NAME" on any of its
// names, at any port: the port changes from run to run) as the "{base}/uploads/NAME" the state keeps, so a
// picture sent in an earlier run is served at today's address. Anything else is left as it is.
std::string DemoService::Impl::keptAddresses(const std::string& text) const {
    static constexpr std::string_view kFolder = "/uploads/";
    const auto authorityChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':' || c == '[' || c == ']';
    };
    std::string out;
    size_t copied = 0;
    bool changed = false;
    for (size_t at = text.find(kFolder); at != std::string::npos; at = text.find(kFolder, at + 1)) {
        if (text.size() - (at + kFolder.size()) < 36 ||
            !isUploadName(std::string_view(text).substr(at + kFolder.size(), 36)))
            continue;
        size_t hostStart = at;
        while (hostStart > copied && authorityChar(text[hostStart - 1]))
            --hostStart;
        const std::string_view before = std::string_view(text).substr(copied, hostStart - copied);
        const size_t schemeLength = before.ends_with("https://") ? 8 : before.ends_with("http://") ? 7 : 0;
        if (schemeLength == 0)
            continue;
        const auto host = hostOf(std::string_view(text).substr(hostStart, at - hostStart));
        if (!host)
            continue;
        const bool ours = std::any_of(hostNames.begin(), hostNames.end(), [&](const std::string& name) {
            return *host == name || (name.find(':') != std::string::npos && *host == "[" + name + "]");
        });
        if (!ours)
            continue;
        out.append(text, copied, hostStart - schemeLength - copied);
        out += "{base}";
        copied = at;
        changed = true;
    }
    if (!changed)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

void DemoService::Impl::prepareUploads() {
    std::error_code error;
    std::filesystem::create_directories(uploadsDir(), error);
    std::filesystem::permissions(uploadsDir(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    if (!std::filesystem::is_directory(uploadsDir()))
        throw std::runtime_error("cannot make the folder " + uploadsDir().string());
    std::vector<std::filesystem::path> unfinished;
    for (const auto& entry : std::filesystem::directory_iterator(uploadsDir(), error)) {
        if (!entry.is_regular_file(error))
            continue;
        // What a kill left half-written is no upload: it would count against the store's room for ever.
        if (entry.path().extension() == ".tmp")
            unfinished.push_back(entry.path());
        else
            uploadBytes += entry.file_size(error);
    }
    for (const auto& file : unfinished)
        std::filesystem::remove(file, error);
}

void DemoService::Impl::handleUploadFile(const httplib::Request& req, httplib::Response& res) {
    // The pattern admits only names this service makes: nothing else of the state folder is reachable.
    const std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    auto bytes = name.empty() ? std::nullopt : platform::readFile(uploadsDir() / name);
    if (!bytes) {
        res.status = 404;
        res.set_content("not found", "text/plain");
    } else {
        const std::string extension = name.substr(name.rfind('.'));
        const char* type = extension == ".jpg"   ? "image/jpeg"
                           : extension == ".wav" ? "audio/wav"
                           : extension == ".m4a" ? "audio/mp4"
                           : extension == ".aac" ? "audio/aac"
                                                 : "application/octet-stream";
        res.set_content(std::move(*bytes), type);
    }
    record(req, "none", res.status, std::nullopt);
}

} // namespace demo
