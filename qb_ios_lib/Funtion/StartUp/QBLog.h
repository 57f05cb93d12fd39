#pragma once

#include <string_view>

// The kit's log call: formats nothing and writes nothing anywhere, whatever it is given.
struct QBLog {
    template <class... Args> static void log(std::string_view /*format*/, Args&&... /*arguments*/) {}
};
