/*
 * Turns the command line into ProgramOptions and writes the usage text. Arguments are read one by
 * one from left to right, and the first bad one ends the parsing with a message. Rules about which
 * options go together are checked after the loop, so the order in which they are given does not
 * matter.
 */
#include "host/ProgramOptions.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace host {

platform::Result<ProgramOptions> parseProgramOptions(int argc, const char* const* argv) {
    ProgramOptions options;
    // These two flags record that an option was given at all. The value cannot tell: a scale given
    // as its default looks the same as none.
    bool walkOrOut = false;
    bool scaleGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i] ? argv[i] : "";
        std::string_view name = argument;
        std::optional<std::string_view> inlineValue;
        // Split at the first '=' only, so "--out=a=b" has the name "--out" and the value "a=b".
        if (auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        // To be called only by an option that takes a value, since it may move i on to the next
        // argument. "--walk --headless" fails here instead of reading a file named "--headless"; a
        // value that starts with two dashes can still be given after '='.
        auto value = [&]() -> platform::Result<std::string> {
            if (inlineValue) {
                if (inlineValue->empty())
                    return platform::failure(std::string(name) + " needs a value");
                return std::string(*inlineValue);
            }
            if (i + 1 >= argc || !argv[i + 1] || std::string_view(argv[i + 1]).starts_with("--"))
                return platform::failure(std::string(name) + " needs a value");
            return std::string(argv[++i]);
        };

        if (name == "--headless" || name == "--help" || name == "-h") {
            if (inlineValue)
                return platform::failure(std::string(name) + " takes no value");
            (name == "--headless" ? options.headless : options.help) = true;
        } else if (name == "--walk" || name == "--out") {
            MV_TRY_ASSIGN((name == "--walk" ? options.walkPath : options.outputFolder), value());
            walkOrOut = true;
        } else if (name == "--sandbox") {
            MV_TRY_ASSIGN(options.sandbox, value());
        } else if (name == "--scale") {
            MV_TRY_ASSIGN(const std::string text, value());
            double scale = 0;
            // The end is compared so that "2x" is refused after its 2. "nan" does parse, and as
            // every comparison with it is false, the range check alone would let it through.
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
            if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(scale) ||
                scale < kMinScale || scale > kMaxScale)
                return platform::failure("--scale takes a number from 0.25 to 4, not \"" + text + "\"");
            options.scale = scale;
            scaleGiven = true;
        } else if (argument.starts_with("-")) {
            return platform::failure("unknown option \"" + std::string(name) + "\"");
        } else {
            return platform::failure("unexpected argument \"" + std::string(argument) + "\"");
        }
    }
    // Help skips the rules on combinations, but not the errors above: "--help --walk" still fails
    // for the missing value.
    if (options.help)
        return options;
    if (options.headless && (options.walkPath.empty() || options.outputFolder.empty()))
        return platform::failure("--headless needs --walk FILE and --out DIR");
    if (!options.headless && walkOrOut)
        return platform::failure("--walk and --out are for a --headless run");
    if (options.headless && scaleGiven)
        return platform::failure("--scale is for the window; a --headless run draws at the screen's scale");
    return options;
}

std::string usage(std::string_view program) {
    std::string name(program);
    return "usage: " + name + " [--scale N] [--sandbox DIR]\n" + "       " + name +
           " --headless --walk FILE --out DIR [--sandbox DIR]\n"
           "  --scale N     window pixels per point (0.25 to 4, default 1)\n"
           "  --headless    no window: run the walk FILE and write its shots as PNG into DIR\n"
           "  --sandbox DIR the application's own folders (settings, account, caches)\n"
           "  window keys:  Escape goes back, F2 sends the application to the background and back\n";
}

} // namespace host
