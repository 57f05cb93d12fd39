// Each test program's entry; the suites run in moravin_run_all_tests, which a program may load from a library.

// Process-lifetime caches of the font stack are kept until exit by design; the leak checker is told so. (These
// hooks must be the program's own: the sanitizer runtime does not look for them in libraries.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libharfbuzz.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

// The null and alignment checks trap; AddressSanitizer then reports where, with the stack.
extern "C" const char* __asan_default_options() {
    return "handle_sigill=1";
}

extern "C" int moravin_run_all_tests(int argc, char** argv);

int main(int argc, char** argv) {
    return moravin_run_all_tests(argc, argv);
}
