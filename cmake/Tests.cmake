# Test programs and how CTest runs them.
#
# A program runs as a few whole processes (shards, by GoogleTest's own GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX)
# rather than one process per case: the fixtures reset the process state between cases, and a launch under the
# sanitizers (fonts, settings, shadow memory) costs more than most cases. Cases that do need a process of their
# own (they leave process-wide state behind: environment, signal handlers, a forked child) are named by ISOLATE
# filters and each runs alone; the shards skip them.
include(GoogleTest)

# One Janus and one nginx RTMP server for a whole ctest run (tests/support/test-servers, started by the fixture
# "test_servers" in tests/CMakeLists.txt); the programs that ask for them find them through this folder.
set(MORAVIN_TEST_SERVERS_DIR ${CMAKE_BINARY_DIR}/test-servers)

# With MORAVIN_TEST_TIMES on, every entry runs under scripts/time-test, which records its CPU time (children
# included) in the build folder's test-times.log for scripts/build-report. Test programs get it as their emulator
# (moravin_test_target), which CTest puts before their commands; entries that run a script or cmake name
# MORAVIN_TEST_TIMER first themselves (empty when off). The shared servers' start and stop are not timed.
option(MORAVIN_TEST_TIMES "Record each test entry's CPU time for scripts/build-report" OFF)
set(MORAVIN_TEST_TIMER "")
if(MORAVIN_TEST_TIMES)
    set(MORAVIN_TEST_TIMER ${CMAKE_SOURCE_DIR}/scripts/time-test ${CMAKE_BINARY_DIR}/test-times.log)
endif()

# Registers <target>'s cases with CTest. SHARDS (default 1) splits a long program so that CTest can run the
# parts side by side; ISOLATE takes GoogleTest filters ("Suite.*", "Suite.Case") of cases run one per process;
# PREFIX names the entries (default: the target); ENVIRONMENT adds variables; TIMEOUT is per entry; COST ranks the
# entries so that CTest starts the longest first (a fresh clone has no record of earlier runs to go by). SERVERS
# runs them under the run's Janus and nginx (MORAVIN_TEST_SERVERS).
#   moravin_add_tests(test_shell_kids PREFIX kids SHARDS 2 COST 100)
function(moravin_add_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "SERVERS" "SHARDS;PREFIX;TIMEOUT;COST" "ISOLATE;ENVIRONMENT")
    if(NOT arg_SHARDS)
        set(arg_SHARDS 1)
    endif()
    if(NOT arg_PREFIX)
        set(arg_PREFIX ${target})
    endif()
    if(NOT arg_TIMEOUT)
        # An entry is a whole program, not one case, and CI may share a busy machine: the limit catches hangs,
        # not slowness. ThreadSanitizer slows the programs several times over.
        if(MORAVIN_TSAN)
            set(arg_TIMEOUT 900)
        else()
            set(arg_TIMEOUT 900)
        endif()
    endif()
    set(environment "MORAVIN_TEST_RESOURCES=${CMAKE_SOURCE_DIR}/Resources" ${arg_ENVIRONMENT})
    set(fixtures "")
    if(arg_SERVERS)
        list(APPEND environment "MORAVIN_TEST_SERVERS=${MORAVIN_TEST_SERVERS_DIR}")
        set(fixtures FIXTURES_REQUIRED test_servers)
    endif()
    set(filter "")
    if(arg_ISOLATE)
        list(JOIN arg_ISOLATE ":" isolated)
        set(filter "--gtest_filter=-${isolated}")
        foreach(pattern ${arg_ISOLATE})
            gtest_discover_tests(${target} TEST_FILTER ${pattern} TEST_PREFIX "${arg_PREFIX}:" DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${arg_TIMEOUT} ${fixtures})
        endforeach()
    endif()
    math(EXPR last "${arg_SHARDS} - 1")
    foreach(index RANGE ${last})
        set(name ${arg_PREFIX})
        set(shard_environment ${environment})
        if(arg_SHARDS GREATER 1)
            set(name ${arg_PREFIX}.${index})
            list(APPEND shard_environment GTEST_TOTAL_SHARDS=${arg_SHARDS} GTEST_SHARD_INDEX=${index})
        endif()
        add_test(NAME ${name} COMMAND ${target} ${filter})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${shard_environment}" TIMEOUT ${arg_TIMEOUT} ${fixtures})
        if(arg_COST)
            set_tests_properties(${name} PROPERTIES COST ${arg_COST})
        endif()
    endforeach()
endfunction()

# A test program of every test source under tests/<folder>, linked with the support library and LINKS, its
# cases registered as above; a program linking the Janus or nginx support runs under the run's servers.
# TSAN names the files (globs relative to the folder) whose suites start threads: the ThreadSanitizer build makes
# the program of those alone, as a suite on one thread gives it nothing to find (the sanitizer build runs them all).
#   moravin_test_suite(test_media Modules/Media/core LINKS mv_media test_support_net SHARDS 2 ISOLATE "Recorder.*")
function(moravin_test_suite target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "SHARDS;TIMEOUT;COST" "LINKS;ISOLATE;ENVIRONMENT;TSAN")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "moravin_test_suite(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(MORAVIN_TSAN AND arg_TSAN)
        list(TRANSFORM arg_TSAN PREPEND ${CMAKE_SOURCE_DIR}/tests/${folder}/)
        file(GLOB sources CONFIGURE_DEPENDS ${arg_TSAN})
    else()
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE test_support ${arg_LINKS})
    moravin_test_target(${target})
    set(options "")
    if(test_support_janus IN_LIST arg_LINKS OR test_support_rtmp IN_LIST arg_LINKS)
        list(APPEND options SERVERS)
    endif()
    foreach(option SHARDS TIMEOUT COST)
        if(arg_${option})
            list(APPEND options ${option} ${arg_${option}})
        endif()
    endforeach()
    moravin_add_tests(${target} ${options} ISOLATE ${arg_ISOLATE} ENVIRONMENT ${arg_ENVIRONMENT})
endfunction()
