// Writes the test-pattern video the demo service serves (quartered colours with a square crossing them):
//
//   make_test_pattern OUT.mp4 [CLOCKWISE_DEGREES]
//
// The demo fixture is tools/demo_service/fixtures/files/demo_pattern.mp4, made with no rotation by the CMake
// target of the same name: build/<preset>/tools/test_pattern/make_test_pattern tools/demo_service/fixtures/files/
// demo_pattern.mp4. The output is the same byte for byte on every run.
#include "platform/media/TestPattern.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_test_pattern OUT.mp4 [CLOCKWISE_DEGREES]\n");
        return 2;
    }
    platform::test_pattern::Options options;
    if (argc == 3) {
        char* end = nullptr;
        const long degrees = std::strtol(argv[2], &end, 10);
        if (!end || *end || degrees < -360 || degrees > 360) {
            std::fprintf(stderr, "make_test_pattern: %s is no rotation in degrees\n", argv[2]);
            return 2;
        }
        options.clockwise = static_cast<int>(degrees);
    }
    if (auto error = platform::test_pattern::writeVideo(argv[1], options)) {
        std::fprintf(stderr, "make_test_pattern: %s\n", error->c_str());
        return 1;
    }
    return 0;
}
