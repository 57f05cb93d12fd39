/*
 * Checks how the command line becomes the program's options, either for a window or for a headless
 * run that needs a walk file and an output folder. The first test reads accepted forms, the second
 * goes through refused ones and the message each gives.
 */
#include "host/ProgramOptions.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Puts a program name in front, as in a real argument list. No null pointer follows the last
// argument, so the count alone marks the end.
platform::Result<host::ProgramOptions> parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "student");
    return host::parseProgramOptions(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ProgramOptionsTest, ReadsTheWindowAndHeadlessForms) {
    auto window = parse({});
    ASSERT_TRUE(window.ok());
    EXPECT_FALSE(window.value().headless);
    EXPECT_EQ(window.value().scale, 1);

    auto scaled = parse({"--scale", "1.5"});
    ASSERT_TRUE(scaled.ok()) << scaled.error();
    EXPECT_EQ(scaled.value().scale, 1.5);

    // A value may follow its option or be joined to it with "=", and the order of the options does
    // not matter.
    for (auto arguments : {std::vector<const char*>{"--headless", "--walk", "w.json", "--out", "shots"},
                           std::vector<const char*>{"--out=shots", "--walk=w.json", "--headless"}}) {
        auto headless = parse(arguments);
        ASSERT_TRUE(headless.ok()) << headless.error();
        EXPECT_TRUE(headless.value().headless);
        EXPECT_EQ(headless.value().walkPath, "w.json");
        EXPECT_EQ(headless.value().outputFolder, "shots");
    }
    auto sandboxed = parse({"--sandbox", "state/kids", "--headless", "--walk", "w.json", "--out", "shots"});
    ASSERT_TRUE(sandboxed.ok()) << sandboxed.error();
    EXPECT_EQ(sandboxed.value().sandbox, "state/kids");
    EXPECT_EQ(parse({"--sandbox=s"}).value().sandbox, "s");
    EXPECT_EQ(window.value().sandbox, "");

    // Asking for help does not end the reading: an unknown option after it still fails the whole
    // line.
    auto help = parse({"--help", "--bogus-after-help-is-still-read"});
    EXPECT_FALSE(help.ok());
    EXPECT_TRUE(parse({"-h"}).value().help);
    EXPECT_NE(host::usage("student").find("--headless --walk FILE --out DIR"), std::string::npos);
}

TEST(ProgramOptionsTest, RefusesWhatItDoesNotKnowWithAClearMessage) {
    struct Case {
        std::vector<const char*> arguments;
        std::string message;
    };
    // An argument that starts with "--" is not taken as a value, so in "--walk --out o" it is
    // --walk that lacks one; an empty value after "=" counts as missing too. A scale must be a
    // number to its last character, which rules out "2x", and lie in the range, which rules out
    // "nan", 0 and 100.
    const std::vector<Case> cases = {
        {{"--fullscreen"}, "unknown option \"--fullscreen\""},
        {{"--walk=x", "--headless", "--out", "o", "--verbose=2"}, "unknown option \"--verbose\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"walk.json"}, "unexpected argument \"walk.json\""},
        {{"--headless"}, "--headless needs --walk FILE and --out DIR"},
        {{"--headless", "--walk", "w.json"}, "--headless needs --walk FILE and --out DIR"},
        {{"--headless", "--walk", "--out", "o"}, "--walk needs a value"},
        {{"--headless", "--out"}, "--out needs a value"},
        {{"--headless", "--walk=", "--out", "o"}, "--walk needs a value"},
        {{"--walk", "w.json", "--out", "o"}, "--walk and --out are for a --headless run"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--scale", "big"}, "--scale takes a number from 0.25 to 4, not \"big\""},
        {{"--scale", "2x"}, "not \"2x\""},
        {{"--scale", "0"}, "not \"0\""},
        {{"--scale", "nan"}, "not \"nan\""},
        {{"--scale", "100"}, "not \"100\""},
        {{"--scale"}, "--scale needs a value"},
        {{"--sandbox"}, "--sandbox needs a value"},
        {{"--sandbox", "--headless"}, "--sandbox needs a value"},
        {{"--headless", "--walk", "w", "--out", "o", "--scale", "2"}, "--scale is for the window"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.arguments);
        ASSERT_FALSE(parsed.ok()) << c.message;
        // The expected message may be just a part, so the short scale cases check only the end
        // that quotes the value.
        EXPECT_NE(parsed.error().find(c.message), std::string::npos) << parsed.error();
    }
}

} // namespace
