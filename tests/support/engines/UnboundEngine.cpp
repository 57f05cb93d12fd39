// An engine library for the loader's tests that needs a symbol no program defines: binding it must fail.
extern "C" int moravin_test_engine_nowhere();

extern "C" __attribute__((visibility("default"))) int moravin_test_engine_answer() {
    return moravin_test_engine_nowhere();
}
