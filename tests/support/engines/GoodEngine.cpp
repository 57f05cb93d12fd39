// An engine library for the loader's tests: opens, and answers a known object.
extern "C" __attribute__((visibility("default"))) int* moravin_test_engine_answer() {
    static int answer = 42;
    return &answer;
}
