# Settings shared by every target that compiles JUCE modules or product code.

if(WIN32)
    # MinGW cross build: the same two targets, made from locally built static libraries.
    include(${CMAKE_CURRENT_LIST_DIR}/FerrinWindows.cmake)
else()
    find_package(PkgConfig REQUIRED)
    # Debian's JUCE uses the system FLAC and Vorbis but does not link them itself.
    pkg_check_modules(JUCE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
    # JUCE links the system image libraries only into its own executables, not through a static library.
    pkg_check_modules(JUCE_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
endif()

get_filename_component(FERRIN_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# One set for every library that compiles JUCE code or includes its headers. The VST3 host is in, so
# that the host tests and the Windows smoke host share the deliverables' JUCE.
set(FERRIN_JUCE_DEFINITIONS
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Complex products in plain arithmetic: JUCE's fallback FFT otherwise calls libgcc's __mulsc3
# (full C99 infinity/NaN recovery) for every butterfly, which dominates the convolution cost.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fcx-limited-range)
endif()

if(FERRIN_SANITIZE)
    set(FERRIN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${FERRIN_SANITIZER_FLAGS})
    add_link_options(${FERRIN_SANITIZER_FLAGS})
endif()

set(FERRIN_PRODUCT_NAME "VEK-FERRIN")

# Compiles JUCE modules into one static library of ours, with the usage requirements of JUCE's own
# module targets (include path, module flags, system libraries) but not their dependencies' code:
# a module this one needs must be in an earlier library given in LINKS, or in the same call.
function(ferrin_add_juce_library name)
    cmake_parse_arguments(arg "" "" "MODULES;LINKS;PRIVATE_DEFINITIONS" ${ARGN})
    get_property(compiled GLOBAL PROPERTY FERRIN_COMPILED_JUCE_MODULES)
    list(APPEND compiled ${arg_MODULES})

    add_library(${name} STATIC)
    target_compile_definitions(${name} PUBLIC ${FERRIN_JUCE_DEFINITIONS} PRIVATE ${arg_PRIVATE_DEFINITIONS})
    target_link_libraries(${name}
        PUBLIC ${arg_LINKS}
        PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)

    foreach(module IN LISTS arg_MODULES)
        get_target_property(sources juce::${module} INTERFACE_SOURCES)
        target_sources(${name} PRIVATE ${sources})
        if(FERRIN_SANITIZE AND module STREQUAL "juce_audio_formats")
            # JUCE's FLAC reader shifts negative samples to the left (defined since C++20, not
            # before): not our code to change, and it would stop every reference-file test.
            set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize=shift-base)
        endif()

        foreach(property COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_OPTIONS COMPILE_FEATURES
                         LINK_OPTIONS LINK_DIRECTORIES)
            get_target_property(values juce::${module} INTERFACE_${property})
            if(values)
                set_property(TARGET ${name} APPEND PROPERTY ${property} "${values}")
                set_property(TARGET ${name} APPEND PROPERTY INTERFACE_${property} "${values}")
            endif()
        endforeach()

        get_target_property(links juce::${module} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^juce::" "" bare "${link}")
            if(bare IN_LIST compiled)
                continue()
            endif()
            if(TARGET juce::${bare})
                get_target_property(module_sources juce::${bare} INTERFACE_SOURCES)
                if(module_sources)
                    message(FATAL_ERROR "${module} needs the JUCE module ${bare}, which no library of ours compiles")
                endif()
            endif()
            target_link_libraries(${name} PUBLIC ${link})
        endforeach()
    endforeach()

    set_property(GLOBAL PROPERTY FERRIN_COMPILED_JUCE_MODULES "${compiled}")
endfunction()

# One layer's library: the sources of its folder (new files join by themselves), less those matching
# an EXCLUDE pattern, on the libraries of the layers it may use.
#   ferrin_add_layer(<name> <folder> [EXCLUDE <regex>...] [PUBLIC <library>...] [PRIVATE <library>...])
function(ferrin_add_layer name folder)
    cmake_parse_arguments(arg "" "" "EXCLUDE;PUBLIC;PRIVATE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${FERRIN_ROOT}/${folder}/*.cpp)
    foreach(pattern IN LISTS arg_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()

    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${FERRIN_ROOT})
    target_link_libraries(${name}
        PUBLIC ${arg_PUBLIC} juce::juce_recommended_config_flags juce::juce_recommended_warning_flags
        PRIVATE ${arg_PRIVATE})
endfunction()
