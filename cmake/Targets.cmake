# How the tree's libraries are declared: one call per platform library, module or header table. Each target of
# ours (these, and every target given moravin_target or moravin_test_target) is also recorded with the folders
# it owns and what it links, in <build>/layers.txt, for scripts/check-layers: a unit may include the headers of
# its own target and of the targets it links, directly or not, and nothing else.

# Makes <path> (a folder or one header) appear as <name> under an include root of <target>'s own, so that the
# target and those who link it write #include "<name>/..." and see nothing beside it:
#   moravin_include_root(mv_account PUBLIC ${CMAKE_SOURCE_DIR}/Modules/Account/core Account)
function(moravin_include_root target scope path name)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${path} ${root}/${name} SYMBOLIC)
    target_include_directories(${target} ${scope} ${root})
    set_property(TARGET ${target} APPEND PROPERTY MORAVIN_OWNS ${path})
endfunction()

# Our libraries are static, or shared when BUILD_SHARED_LIBS is on (as in the default, ci and tsan presets):
# under the sanitizers every program linking static libraries carries its own copy of all the instrumented code
# it uses (over 400 MB for an edition program). The test support libraries stay static, as GoogleTest is
# packaged only as a static library and a program needs one copy of it.

# A platform library: every source under <folder>/src, its public headers in <folder>/include.
#   moravin_library(platform_media ${CMAKE_CURRENT_SOURCE_DIR})
function(moravin_library target folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/src/*.cpp ${folder}/src/*.c)
    add_library(${target} ${sources})
    target_include_directories(${target} PUBLIC ${folder}/include)
    set_property(TARGET ${target} APPEND PROPERTY MORAVIN_OWNS ${folder})
    moravin_target(${target})
endfunction()

# A feature's layer: a library of every .cpp in the folder of the CMakeLists.txt that declares it and its
# subfolders, included as "<name>/..." through a root of its own (Modules/Call/core is "Call", Modules/Call/ui
# "CallUI", Interface "Interface"), so that moving a layer's folder changes no include line.
# LINKS are public, PRIVATE_LINKS the module's own; EXCLUDE drops the sources matching a regular expression
# (built elsewhere). CORE marks a feature's core (models, requests, managers, sessions): scripts/check-layers
# fails when it links the interface, directly or through what it links, as its screens belong to a pages target.
#   moravin_module(mv_media Media LINKS mv_interface platform_media PRIVATE_LINKS ZLIB::ZLIB)
#   moravin_module(mv_account Account CORE LINKS platform_core qb_ios_lib mv_appconfig)
function(moravin_module target name)
    cmake_parse_arguments(PARSE_ARGV 2 arg "CORE" "EXCLUDE" "LINKS;PRIVATE_LINKS")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "moravin_module(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    set(path ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${path}/*.cpp)
    if(arg_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${arg_EXCLUDE}")
    endif()
    add_library(${target} ${sources})
    moravin_include_root(${target} PUBLIC ${path} ${name})
    target_link_libraries(${target} PUBLIC ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS})
    if(arg_CORE)
        set_property(TARGET ${target} PROPERTY MORAVIN_CORE ON)
    endif()
    moravin_target(${target})
endfunction()

# Headers without sources that others use without the layer they belong to (a table, a service interface): an
# INTERFACE target showing just those files, in a folder of their own beside the feature's layers. Each is named
# as code includes it; its file lies in the declaring folder under that name less its first part:
#   moravin_headers(mv_push_pages Push/Apns/MVPushPageServices.h)   # Modules/Push/pages/Apns/MVPushPageServices.h
function(moravin_headers target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS")
    add_library(${target} INTERFACE)
    foreach(header ${arg_UNPARSED_ARGUMENTS})
        string(FIND ${header} / slash)
        math(EXPR slash "${slash} + 1")
        string(SUBSTRING ${header} ${slash} -1 file)
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
            message(FATAL_ERROR "moravin_headers(${target}): ${CMAKE_CURRENT_SOURCE_DIR}/${file} is missing")
        endif()
        moravin_include_root(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${header})
    endforeach()
    target_link_libraries(${target} INTERFACE ${arg_LINKS})
    set_property(GLOBAL APPEND PROPERTY MORAVIN_TARGETS ${target})
endfunction()

# Fails the configuration when a file lies directly in a feature's folder (<folder>/<Feature>/<file>), or beside the
# features (<folder>/<file>), rather than in one of its layers: no target would build or own it (a file added to an
# old flat folder, say, by a merge).
# FILES narrows the check to names matching a pattern; EXCEPT names folders that are no feature.
#   moravin_check_feature_folders(${CMAKE_SOURCE_DIR}/tests/Modules FILES *.cpp EXCEPT Editions)
function(moravin_check_feature_folders folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILES" "EXCEPT")
    if(NOT arg_FILES)
        set(arg_FILES *)
    endif()
    file(GLOB features LIST_DIRECTORIES true ${folder}/*)
    file(GLOB stray LIST_DIRECTORIES false ${folder}/${arg_FILES})
    foreach(feature ${features})
        get_filename_component(name ${feature} NAME)
        if(NOT IS_DIRECTORY ${feature} OR name IN_LIST arg_EXCEPT)
            continue()
        endif()
        file(GLOB files LIST_DIRECTORIES false ${feature}/${arg_FILES})
        list(APPEND stray ${files})
    endforeach()
    if(stray)
        list(JOIN stray "\n  " stray)
        message(FATAL_ERROR "Files outside a layer folder (core, ui, ...) of their feature:\n  ${stray}\n"
            "Move each into the layer it belongs to.")
    endif()
endfunction()

# The targets <target> links itself (public or not), in the list named <out>.
function(moravin_direct_links target out)
    get_target_property(type ${target} TYPE)
    set(links "")
    if(NOT type STREQUAL INTERFACE_LIBRARY)
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
            list(APPEND links ${direct})
        endif()
    endif()
    get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
    if(public)
        list(APPEND links ${public})
    endif()
    set(targets "")
    foreach(link ${links})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(TARGET ${link} AND NOT link IN_LIST targets)
            list(APPEND targets ${link})
        endif()
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every target <target> links, directly or through others, appended to the list named <out>.
function(moravin_link_closure target out)
    set(seen ${${out}})
    moravin_direct_links(${target} links)
    foreach(link ${links})
        if(NOT link IN_LIST seen)
            list(APPEND seen ${link})
            moravin_link_closure(${link} seen)
        endif()
    endforeach()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# One line per target: its name, the folders and files it owns (its include roots' sources and its sources'
# folders), its link closure, "core" for a core module (else nothing) and what it links directly,
# tab-separated, lists separated by ';'. Written once the whole tree is read.
function(moravin_write_layers)
    get_property(targets GLOBAL PROPERTY MORAVIN_TARGETS)
    list(REMOVE_DUPLICATES targets)
    set(text "")
    foreach(target ${targets})
        get_target_property(owns ${target} MORAVIN_OWNS)
        if(NOT owns)
            set(owns "")
        endif()
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL INTERFACE_LIBRARY)
            get_target_property(sources ${target} SOURCES)
            get_target_property(source_dir ${target} SOURCE_DIR)
            foreach(source ${sources})
                if(NOT source MATCHES "^\\$<")
                    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
                    get_filename_component(folder ${source} DIRECTORY)
                    list(APPEND owns ${folder})
                endif()
            endforeach()
        endif()
        list(REMOVE_DUPLICATES owns)
        set(closure "")
        moravin_link_closure(${target} closure)
        get_target_property(core ${target} MORAVIN_CORE)
        if(core)
            set(core "core")
        else()
            set(core "")
        endif()
        moravin_direct_links(${target} direct)
        string(APPEND text "${target}\t${owns}\t${closure}\t${core}\t${direct}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${text}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL moravin_write_layers)

# Engine libraries (platform/EngineLibrary.h): what only some screens need (the media, call and live engines, the
# desktop window), opened with dlopen on first use from one folder of the build tree rather than linked, so a program
# starts without mapping them and what they pull in. In shared builds the library itself lies in that folder (tests
# and benchmarks may still link it). In static builds a shared library of its own objects (and those of OBJECTS, the
# tree's libraries only it uses) lies there: it links its outside libraries (LIBS) and the engines it builds on
# (ENGINES), and takes the rest of the tree from the program that opens it (moravin_engine_user).
#   moravin_engine(platform_live_ffmpeg LIBS PkgConfig::LIVE_LIBAV ENGINES platform_media_ffmpeg)
set(MORAVIN_ENGINE_FOLDER ${CMAKE_BINARY_DIR}/engines)
function(moravin_engine target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS;ENGINES;OBJECTS")
    if(BUILD_SHARED_LIBS)
        set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${MORAVIN_ENGINE_FOLDER})
        set_property(TARGET ${target} PROPERTY MORAVIN_ENGINE_FILE ${target})
        return()
    endif()
    set(objects $<TARGET_OBJECTS:${target}>)
    foreach(extra ${arg_OBJECTS})
        list(APPEND objects $<TARGET_OBJECTS:${extra}>)
    endforeach()
    add_library(${target}_engine SHARED ${objects})
    set_target_properties(${target}_engine PROPERTIES OUTPUT_NAME ${target} LINKER_LANGUAGE CXX
        LIBRARY_OUTPUT_DIRECTORY ${MORAVIN_ENGINE_FOLDER})
    target_link_libraries(${target}_engine PRIVATE moravin_options ${arg_LIBS})
    foreach(engine ${arg_ENGINES})
        get_target_property(file ${engine} MORAVIN_ENGINE_FILE)
        target_link_libraries(${target}_engine PRIVATE ${file})
    endforeach()
    set_property(TARGET ${target} PROPERTY MORAVIN_ENGINE_FILE ${target}_engine)
endfunction()

# A program that opens engines without linking them: they are built with it, and in static builds it exports its
# symbols, which the engines bind to as they load.
#   moravin_engine_user(moravin-student platform_media_ffmpeg platform_rtc_janus)
function(moravin_engine_user program)
    foreach(engine ${ARGN})
        get_target_property(file ${engine} MORAVIN_ENGINE_FILE)
        add_dependencies(${program} ${file})
    endforeach()
    if(NOT BUILD_SHARED_LIBS)
        set_target_properties(${program} PROPERTIES ENABLE_EXPORTS ON)
    endif()
endfunction()
