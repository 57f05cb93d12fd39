# Runs an edition program headless to its first picture, with the walk that then lists the shared objects the
# process has mapped, and fails when one of the stacks the first frame must not load is among them. Called by CTest:
#   cmake -DPROGRAM=... -DWALK=... -DOUT=dir -DSANDBOX=dir -P FirstFrameLibraries.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}" "${SANDBOX}")
execute_process(COMMAND "${PROGRAM}" --headless --walk "${WALK}" --out "${OUT}" --sandbox "${SANDBOX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the program ended with ${result}:\n${out}\n${err}")
endif()
file(STRINGS "${OUT}/first-libraries.txt" objects)
list(LENGTH objects count)
message("${count} shared objects mapped at the first frame")
# The list must be a real one: the drawing stack that made the picture is in it.
if(NOT objects MATCHES "/libcairo\\.so")
    message(FATAL_ERROR "the list does not name libcairo, which drew the picture: ${objects}")
endif()
foreach(object IN LISTS objects)
    get_filename_component(name "${object}" NAME)
    if(name MATCHES "^lib(gst[a-z0-9_-]*|av(codec|format|util|device|filter)|sw(scale|resample)|postproc|SDL2)[.-]")
        message(FATAL_ERROR "the first frame mapped ${object}")
    endif()
    if(name MATCHES "^lib(platform_media_ffmpeg|platform_rtc_janus|platform_live_ffmpeg|qb_ios_lib_reencoder|platform_host_sdl)\\.so")
        message(FATAL_ERROR "the first frame opened the engine library ${object}")
    endif()
endforeach()
