# Runs an edition program once and checks how it ended. Called by CTest as
#   cmake -DPROGRAM=... -DARGS=a|b|c -DEXIT=n [-DMESSAGE=text] [-DFILES=a.png|b.png] [-DCLEAN=dir|dir]
#         [-DSECONDS=n] -P RunProgram.cmake
# MESSAGE must appear in what the program wrote (stdout and stderr); FILES must exist afterwards; CLEAN folders
# are removed first so a run never sees an older one's files.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SECONDS)
    set(SECONDS 60)
endif()
string(REPLACE "|" ";" arguments "${ARGS}")
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" clean "${CLEAN}")
foreach(folder IN LISTS clean)
    file(REMOVE_RECURSE "${folder}")
endforeach()

execute_process(COMMAND "${PROGRAM}" ${arguments}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${SECONDS})
message("exit: ${result}\nstdout:\n${out}\nstderr:\n${err}")

if(NOT "${result}" STREQUAL "${EXIT}")
    message(FATAL_ERROR "expected exit ${EXIT}, got ${result}")
endif()
if(DEFINED MESSAGE)
    string(FIND "${out}${err}" "${MESSAGE}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected the message \"${MESSAGE}\"")
    endif()
endif()
foreach(path IN LISTS files)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "expected the file ${path}")
    endif()
    file(SIZE "${path}" size)
    if(size LESS 1000)
        message(FATAL_ERROR "${path} is only ${size} bytes")
    endif()
endforeach()
