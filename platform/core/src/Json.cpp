#include "platform/Json.h"

#include "platform/Hex.h"
#include "platform/Utf16.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

std::size_t jsonNestingDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    const char* const data = text.data();
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        switch (data[i]) {
        case '"': {
            // Jump from quote to quote; one preceded by an odd run of backslashes is escaped. Each run is
            // counted once, so the scan stays linear.
            for (std::size_t from = i + 1;;) {
                const void* quote = from < size ? std::memchr(data + from, '"', size - from) : nullptr;
                if (!quote)
                    return deepest;
                const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
                std::size_t backslashes = 0;
                while (at - backslashes > i + 1 && data[at - backslashes - 1] == '\\')
                    ++backslashes;
                from = at + 1;
                if (backslashes % 2 == 0) {
                    i = at;
                    break;
                }
            }
            break;
        }
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) {
                    return deepest;
                }
            }
            break;
        case ']':
        case '}':
            if (depth > 0) {
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return deepest;
}

namespace {

// Whether any of the eight bytes is a control character, a quote, a backslash or not ASCII.
[[gnu::always_inline]] inline bool needsAttention(uint64_t v) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    auto hasZeroByte = [](uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
    const bool control = ((v - ones * 0x20) & ~v & highs) != 0;
    return (v & highs) != 0 || control || hasZeroByte(v ^ (ones * '"')) || hasZeroByte(v ^ (ones * '\\'));
}

// What the string writer does with a byte: copy it, escape it, or check the UTF-8 sequence it starts.
enum class ByteKind : unsigned char { Plain, Escape, Lead };
constexpr auto kByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (int c = 0; c < 256; ++c)
        kinds[static_cast<std::size_t>(c)] = c >= 0x80                           ? ByteKind::Lead
                                             : c < 0x20 || c == '"' || c == '\\' ? ByteKind::Escape
                                                                                 : ByteKind::Plain;
    return kinds;
}();

// Appends into the string's own buffer, growing it in steps, so single characters cost a store and not a
// library call each; finish() trims what was not used.
class TextWriter {
public:
    explicit TextWriter(std::string& out) : out_(out), used_(out.size()) {}
    [[gnu::always_inline]] void put(char c) {
        if (used_ == out_.size())
            grow(1);
        out_[used_++] = c;
    }
    [[gnu::always_inline]] void put(const char* bytes, std::size_t count) {
        if (out_.size() - used_ < count)
            grow(count);
        std::memcpy(out_.data() + used_, bytes, count);
        used_ += count;
    }
    void put(std::string_view text) { put(text.data(), text.size()); }
    std::size_t mark() const { return used_; }
    void rewind(std::size_t mark) { used_ = mark; }
    void finish() { out_.resize(used_); }

private:
    [[gnu::noinline]] void grow(std::size_t atLeast) {
        // Room the caller reserved is used at once, without growing through it in steps.
        out_.resize(std::max({used_ + atLeast, std::size_t{64}, out_.size() * 2, out_.capacity()}));
    }

    std::string& out_;
    std::size_t used_;
};

void writeString(TextWriter& out, const std::string& text) {
    const std::size_t start = out.mark();
    out.put('"');
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* p = begin;
    const auto* run = begin; // first byte not yet copied
    while (p < end) {
        if (end - p >= 8) {
            uint64_t block;
            std::memcpy(&block, p, sizeof block);
            if (!needsAttention(block)) {
                p += 8;
                continue;
            }
        } else if (end - begin >= 8) {
            // A short tail: the last eight bytes, read again from before p, are all plain only if the tail is.
            uint64_t block;
            std::memcpy(&block, end - 8, sizeof block);
            if (!needsAttention(block)) {
                p = end;
                continue;
            }
        }
        const unsigned char c = *p;
        const ByteKind kind = kByteKinds[c];
        if (kind == ByteKind::Plain) {
            // Short texts (most keys) never fill a block: one look-up a byte, not the escape switch.
            ++p;
            continue;
        }
        if (kind == ByteKind::Lead) {
            const std::size_t length = utf8::sequenceLength(p, static_cast<std::size_t>(end - p));
            if (length == 0) {
                // Bad UTF-8 is rare: the library's own writer decides where its replacement characters go.
                out.rewind(start);
                out.put(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                return;
            }
            p += length;
            continue;
        }
        std::string_view escape;
        switch (c) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\b':
            escape = "\\b";
            break;
        case '\t':
            escape = "\\t";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\f':
            escape = "\\f";
            break;
        case '\r':
            escape = "\\r";
            break;
        default:
            break;
        }
        out.put(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (!escape.empty()) {
            out.put(escape);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            const char unit[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.put(unit, sizeof unit);
        }
        run = ++p;
    }
    out.put(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
    out.put('"');
}

template <class Integer> void writeInteger(TextWriter& out, Integer value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.put(digits, static_cast<std::size_t>(result.ptr - digits));
}

// The type is known from the switch, so values are read through pointers, without the checked getters' work.
void writeValue(TextWriter& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::object: {
        out.put('{');
        bool first = true;
        for (const auto& [key, member] : *value.get_ptr<const nlohmann::json::object_t*>()) {
            if (!first)
                out.put(',');
            first = false;
            writeString(out, key);
            out.put(':');
            writeValue(out, member);
        }
        out.put('}');
        return;
    }
    case Type::array: {
        out.put('[');
        bool first = true;
        for (const auto& element : *value.get_ptr<const nlohmann::json::array_t*>()) {
            if (!first)
                out.put(',');
            first = false;
            writeValue(out, element);
        }
        out.put(']');
        return;
    }
    case Type::string:
        writeString(out, *value.get_ptr<const std::string*>());
        return;
    case Type::boolean:
        out.put(value.get<bool>() ? std::string_view("true") : std::string_view("false"));
        return;
    case Type::number_integer:
        writeInteger(out, *value.get_ptr<const nlohmann::json::number_integer_t*>());
        return;
    case Type::number_unsigned:
        writeInteger(out, *value.get_ptr<const nlohmann::json::number_unsigned_t*>());
        return;
    case Type::null:
        out.put(std::string_view("null"));
        return;
    case Type::number_float:
    case Type::binary:
    case Type::discarded:
    default:
        // Rare in what the client writes; the library's text for them is the reference.
        out.put(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
}

// One pass over the text, nesting kept on an explicit stack (so depth is checked as it is met and nothing
// recurses), strings scanned eight bytes at a time. It accepts exactly what the library's parser accepts and
// builds the same values.
class Parser {
public:
    Parser(std::string_view text, std::size_t maxDepth)
        : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()), maxDepth_(maxDepth) {}

    bool parse(nlohmann::json& root) {
        // A byte-order mark may open the text, as the library allows.
        if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF)
            p_ += 3;
        skipSpace();
        if (!value(root))
            return false;
        while (!stack_.empty()) {
            skipSpace();
            Frame& frame = stack_.back();
            const bool first = frame.empty;
            const char close = frame.container->is_object() ? '}' : ']';
            if (p_ < end_ && *p_ == close && first) {
                ++p_;
                stack_.pop_back();
                continue;
            }
            if (!first) {
                if (p_ < end_ && *p_ == close) {
                    ++p_;
                    stack_.pop_back();
                    continue;
                }
                if (p_ >= end_ || *p_ != ',')
                    return false;
                ++p_;
                skipSpace();
            }
            frame.empty = false;
            nlohmann::json* slot;
            if (close == '}') {
                if (p_ >= end_ || *p_ != '"')
                    return false;
                ++p_;
                std::string key;
                if (!string(key))
                    return false;
                skipSpace();
                if (p_ >= end_ || *p_ != ':')
                    return false;
                ++p_;
                skipSpace();
                auto& object = frame.container->get_ref<nlohmann::json::object_t&>();
                // A repeated key keeps its last value, as the library's parser does.
                auto [at, inserted] = object.try_emplace(std::move(key));
                if (!inserted)
                    at->second = nlohmann::json();
                slot = &at->second;
            } else {
                slot = &frame.container->get_ref<nlohmann::json::array_t&>().emplace_back();
            }
            // value() may push a frame: frame is not used after this.
            if (!value(*slot))
                return false;
        }
        skipSpace();
        return p_ == end_;
    }

private:
    struct Frame {
        nlohmann::json* container;
        bool empty;
    };

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    bool open(nlohmann::json& slot, nlohmann::json::value_t type) {
        if (stack_.size() >= maxDepth_)
            return false;
        ++p_;
        slot = nlohmann::json(type);
        stack_.push_back(Frame{&slot, true});
        return true;
    }

    // A scalar into slot, or an empty container pushed to be filled.
    bool value(nlohmann::json& slot) {
        if (p_ >= end_)
            return false;
        switch (*p_) {
        case '{':
            return open(slot, nlohmann::json::value_t::object);
        case '[':
            return open(slot, nlohmann::json::value_t::array);
        case '"': {
            ++p_;
            std::string text;
            if (!string(text))
                return false;
            slot = std::move(text);
            return true;
        }
        case 't':
            slot = true;
            return literal("true");
        case 'f':
            slot = false;
            return literal("false");
        case 'n':
            slot = nullptr;
            return literal("null");
        default:
            return number(slot);
        }
    }

    // Four hex digits after "\u"; -1 when they are not.
    long unit() {
        if (end_ - p_ < 4)
            return -1;
        long value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(static_cast<char>(p_[i]));
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        p_ += 4;
        return value;
    }

    // The rest of a string whose opening quote was read: only well-formed UTF-8, no raw control characters.
    bool string(std::string& out) {
        const unsigned char* run = p_;
        for (;;) {
            if (end_ - p_ >= 8) {
                uint64_t block;
                std::memcpy(&block, p_, sizeof block);
                if (!needsAttention(block)) {
                    p_ += 8;
                    continue;
                }
            }
            if (p_ >= end_)
                return false;
            const unsigned char c = *p_;
            if (c == '"') {
                out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
                ++p_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const std::size_t length = utf8::sequenceLength(p_, static_cast<std::size_t>(end_ - p_));
                if (length == 0)
                    return false;
                p_ += length;
                continue;
            }
            if (c != '\\') {
                ++p_;
                continue;
            }
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
            if (++p_ >= end_)
                return false;
            switch (*p_++) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                long code = unit();
                if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    // A high half must be followed by an escaped low half.
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                        return false;
                    p_ += 2;
                    const long low = unit();
                    if (low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                utf16::appendUtf8(out, static_cast<char32_t>(code));
                break;
            }
            default:
                return false;
            }
            run = p_;
        }
    }

    bool digits() {
        const unsigned char* start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        return p_ > start;
    }

    bool number(nlohmann::json& slot) {
        const unsigned char* start = p_;
        const bool negative = p_ < end_ && *p_ == '-';
        if (negative)
            ++p_;
        if (p_ >= end_)
            return false;
        if (*p_ == '0')
            ++p_;
        else if (*p_ < '1' || *p_ > '9' || !digits())
            return false;
        bool integral = true;
        if (p_ < end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (!digits())
                return false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (!digits())
                return false;
        }
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(p_);
        if (integral) {
            // As the library does: integers that do not fit are read as floating point.
            if (negative) {
                int64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    slot = value;
                    return true;
                }
            } else {
                uint64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    slot = value;
                    return true;
                }
            }
        }
        double value = 0;
        const auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Too small comes out as (nearly) zero, too large as infinity, which is refused.
            value = std::strtod(std::string(first, last).c_str(), nullptr);
        } else if (result.ec != std::errc() || result.ptr != last) {
            return false;
        }
        if (!std::isfinite(value))
            return false;
        slot = value;
        return true;
    }

    const unsigned char* p_;
    const unsigned char* const end_;
    const std::size_t maxDepth_;
    std::vector<Frame> stack_;
};

} // namespace

void appendJsonText(std::string& out, const nlohmann::json& value) {
    TextWriter writer(out);
    writeValue(writer, value);
    writer.finish();
}

nlohmann::json parseJson(std::string_view text, std::size_t maxDepth) {
    nlohmann::json root;
    if (!Parser(text, maxDepth).parse(root))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return root;
}

std::string jsonText(const nlohmann::json& value) {
    std::string out;
    appendJsonText(out, value);
    return out;
}

} // namespace platform
