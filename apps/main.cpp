#include "AppLaunch.h"

#include <iostream>

// One source for the three edition programs; the edition object each links fixes which one it is.
int main(int argc, char** argv) {
    auto setup = moravin_app::programSetup(std::cerr);
    return host::runProgram(argc, argv, setup, std::cout, std::cerr);
}
