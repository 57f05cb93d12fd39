# Compiler launcher, warnings, sanitizers and the shared precompiled header.

find_program(CCACHE_PROGRAM ccache)
# The compiler's allocations go on transparent huge pages (glibc's malloc asks for them where the kernel gives them
# on request): its many small objects then miss the TLB far less. A unity batch took 10 to 17 % less CPU time alone,
# a whole cold CI build, all processors busy, about a third less.
# A glibc or kernel without them ignores the setting.
set(compiler_environment GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
if(CCACHE_PROGRAM)
    # The base dir lets a fresh clone in another folder reuse the warmed cache.
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${compiler_environment} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
else()
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${compiler_environment})
endif()
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
# Programs and libraries are not linked again when a shared library they link changes: they find its symbols as
# they load. A one-file change then links its own library only, not every program above it; a symbol that went
# away shows when the programs that use it are linked or loaded next.
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
option(MORAVIN_BUILD_TIMES "Record each compile and link step's CPU time for scripts/build-report" OFF)
if(MORAVIN_BUILD_TIMES)
    set(timer ${CMAKE_SOURCE_DIR}/scripts/time-step ${CMAKE_BINARY_DIR}/build-times.log)
    set(CMAKE_C_COMPILER_LAUNCHER ${timer} ${CMAKE_C_COMPILER_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${timer} ${CMAKE_CXX_COMPILER_LAUNCHER})
    set(CMAKE_C_LINKER_LAUNCHER ${timer})
    set(CMAKE_CXX_LINKER_LAUNCHER ${timer})
endif()

add_library(moravin_options INTERFACE)
# Debug information and __FILE__ name sources relative to the tree: a unity batch reaches the compiler cache through
# its preprocessed text, which must not hold the clone's folder.
# -Wcast-function-type: a call through a pointer cast to another function type is refused where it is written.
target_compile_options(moravin_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    -Wcast-function-type -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
if(MORAVIN_WERROR)
    target_compile_options(moravin_options INTERFACE -Werror)
endif()
option(MORAVIN_TSAN "Build with ThreadSanitizer (the concurrent suites; excludes MORAVIN_SANITIZE)" OFF)
if(MORAVIN_TSAN AND MORAVIN_SANITIZE)
    message(FATAL_ERROR "MORAVIN_TSAN and MORAVIN_SANITIZE exclude each other: ThreadSanitizer cannot run beside "
        "AddressSanitizer")
endif()
# lld links the large test programs in about a quarter of the time ld takes (scripts/bootstrap installs it).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld MORAVIN_HAVE_LLD)
if(MORAVIN_HAVE_LLD)
    target_link_options(moravin_options INTERFACE -fuse-ld=lld)
endif()
if(MORAVIN_SANITIZE)
    # Left out, as they cost much and find nothing here:
    # - the "function" check, which guards calls through a pointer cast to another function type. The code casts
    #   no function pointer, and -Wcast-function-type refuses one. Its type data for every function was a quarter
    #   of each object and most of the symbol lookups at each program's start.
    # - code for stack use after return, which the runtime leaves off unless ASAN_OPTIONS asks for it.
    target_compile_options(moravin_options INTERFACE -fsanitize=address,undefined -fno-sanitize=function
        -fsanitize-address-use-after-return=never -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    # Every check but the dynamic type's traps instead of printing a message, which stops the program all the same
    # (nothing recovers): the messages' data and calls were a third of each object for the null and alignment checks
    # that guard nearly every access, and the others' cost another 8 % of a test unit's compile time.
    # AddressSanitizer reports the trap as ILL (handle_sigill, which the programs and the tests set) with the stack,
    # and the first frame's line and column name the check's expression. Fuzz builds keep the messages: an optimised
    # function may share one trap among its checks.
    if(NOT MORAVIN_FUZZ)
        target_compile_options(moravin_options INTERFACE -fsanitize-trap=undefined)
    endif()
    # Position-dependent programs: the sanitizers' per-site data would otherwise need about 180 MB of dynamic
    # relocations in each test program, a third of its size and most of its link time. (Shared libraries are
    # position-independent by nature.)
    target_link_options(moravin_options INTERFACE -fsanitize=address,undefined
        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(MORAVIN_TSAN)
    # asio's fenced blocks use atomic_thread_fence, which GCC warns TSan does not model; its strands and
    # completions still synchronise through mutexes TSan sees.
    target_compile_options(moravin_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer
        $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
    target_link_options(moravin_options INTERFACE -fsanitize=thread)
endif()

# Every target of ours links moravin_options and uses the same heavy headers precompiled.
set(MORAVIN_PCH_HEADERS
    <algorithm> <any> <atomic> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <unordered_map> <vector>
    <nlohmann/json.hpp> <spdlog/spdlog.h>)

# One precompiled header serves libraries and programs alike, and clang refuses a header made with another code
# model (a program's default -fPIE against a library's -fPIC): everything compiles as -fPIC. The sanitizer programs
# still link position-dependent (-no-pie above).
target_compile_options(moravin_options INTERFACE -fPIC)
# Inline functions stay inside the library that uses them: each test program loads some hundred libraries, and the
# loader would otherwise look up every such function of each by name at every start.
target_compile_options(moravin_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)

# Two precompiled headers serve the whole tree, one for code and one for tests (with GoogleTest): a header per
# target cost one compile and 150 MB of disk each. Every user must build with moravin_options' flags.
function(moravin_shared_pch)
    # -pthread (which glib's flags bring to some targets) defines _REENTRANT, which a precompiled header must
    # agree on: every target builds with it.
    target_compile_options(moravin_options INTERFACE -pthread)
    target_link_options(moravin_options INTERFACE -pthread)
    # The header's libraries bring definitions (SPDLOG_FMT_EXTERNAL ...) it must agree on too, even in units
    # that use neither library.
    target_link_libraries(moravin_options INTERFACE nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt)
    # CI's fresh clones make them in a folder outside the clone (MORAVIN_PCH_DIR, which .ci/run names while it
    # holds that folder's lock), one per compiler and flags: a header names the paths it was made from, so one the
    # compiler cache hands over from an earlier clone's run is valid only if those paths outlive that clone. The
    # cache then serves the next clone the same header, and every unit built with it.
    set(folder "$ENV{MORAVIN_PCH_DIR}")
    if(folder)
        string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
        set(key "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_BUILD_TYPE} ${CMAKE_CXX_FLAGS} "
            "${CMAKE_CXX_FLAGS_${config}} ${MORAVIN_PCH_HEADERS}")
        foreach(target moravin_options nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt GTest::gtest GTest::gmock)
            foreach(property INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS INTERFACE_INCLUDE_DIRECTORIES
                    INTERFACE_LINK_LIBRARIES)
                get_target_property(value ${target} ${property})
                string(APPEND key "|${value}")
            endforeach()
        endforeach()
        # The clone's own folder (in -ffile-prefix-map) is mapped away from the header's text.
        string(REPLACE "${CMAKE_SOURCE_DIR}" "<clone>" key "${key}")
        string(SHA256 key "${key}")
        string(SUBSTRING ${key} 0 16 key)
        add_subdirectory(${CMAKE_SOURCE_DIR}/cmake/pch ${folder}/${key})
    else()
        moravin_pch_targets(${CMAKE_BINARY_DIR})
    endif()
endfunction()

# The two targets that make the shared headers, their stub unit and outputs under <folder>.
function(moravin_pch_targets folder)
    set(stub ${folder}/moravin_pch_stub.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// The shared precompiled headers are made with this unit.\n")
    add_library(moravin_pch OBJECT ${stub})
    target_link_libraries(moravin_pch PUBLIC moravin_options nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt)
    target_precompile_headers(moravin_pch PRIVATE ${MORAVIN_PCH_HEADERS})
    add_library(moravin_test_pch OBJECT ${stub})
    target_link_libraries(moravin_test_pch PUBLIC moravin_options nlohmann_json::nlohmann_json spdlog::spdlog
        fmt::fmt GTest::gtest GTest::gmock)
    target_precompile_headers(moravin_test_pch PRIVATE ${MORAVIN_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    # Without the headers' times in it, the compiler cache can take a header made again from the same text.
    if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
        target_compile_options(moravin_pch PRIVATE -Xclang -fno-pch-timestamp)
        target_compile_options(moravin_test_pch PRIVATE -Xclang -fno-pch-timestamp)
    endif()
endfunction()

# Files per unity batch (0: one batch per target). Each batch compiles its own copy of every inline function and
# template it uses, so fewer batches emit less code in all; a one-file change compiles its whole batch again.
# Library batches of 32 took 28 to 63 % less CPU time than batches of 8, the longest 75 seconds. A test file's
# own cases are most of its code: test batches of 24 or 32 saved nothing beyond the machine's noise, and their
# longest took nearly 100 seconds, the build's tail. Tests keep 16.
set(MORAVIN_UNITY_BATCH 32 CACHE STRING "Files per unity batch in libraries and programs")
set(MORAVIN_TEST_UNITY_BATCH 16 CACHE STRING "Files per unity batch in test programs")

function(moravin_target target)
    target_link_libraries(${target} PUBLIC moravin_options)
    target_precompile_headers(${target} REUSE_FROM moravin_pch)
    set_property(TARGET ${target} PROPERTY UNITY_BUILD_BATCH_SIZE ${MORAVIN_UNITY_BATCH})
    set_property(GLOBAL APPEND PROPERTY MORAVIN_TARGETS ${target})
    moravin_engine_folder_entry(${target})
endfunction()

# Test programs and their support libraries: the shared header with GoogleTest in it.
function(moravin_test_target target)
    target_link_libraries(${target} PUBLIC moravin_options)
    target_precompile_headers(${target} REUSE_FROM moravin_test_pch)
    # Batches of MORAVIN_TEST_UNITY_BATCH files (above).
    set_property(TARGET ${target} PROPERTY UNITY_BUILD_BATCH_SIZE ${MORAVIN_TEST_UNITY_BATCH})
    set_property(GLOBAL APPEND PROPERTY MORAVIN_TARGETS ${target})
    moravin_engine_folder_entry(${target})
    if(MORAVIN_TEST_TIMER)
        set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${MORAVIN_TEST_TIMER})
    endif()
endfunction()

# Every program of the tree carries the place of the engines folder (cmake/Targets.cmake: moravin_engine) relative
# to its own folder, which platform/EngineLibrary.cpp reads: engines are found by a fixed path from the program's
# file, never by a search path.
function(moravin_engine_folder_entry target)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL EXECUTABLE)
        return()
    endif()
    get_target_property(folder ${target} BINARY_DIR)
    file(RELATIVE_PATH relative ${folder} ${CMAKE_BINARY_DIR}/engines)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}-engine-folder.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Where this program's engine libraries lie, relative to its own folder.
extern \"C\" __attribute__((visibility(\"default\"))) const char* moravin_engine_folder() {
    return \"@relative@\";
}
" @ONLY)
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=moravin_engine_folder)
endfunction()

# Fuzz builds instrument our own code for coverage too, so the fuzzers are guided into the parsers.
if(MORAVIN_FUZZ)
    target_compile_options(moravin_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
