# Settings for the Windows x64 cross build with MinGW-w64 (cmake/toolchain-mingw-w64.cmake).
# Debian's JUCE has its bundled zlib, libpng, libjpeg, FLAC and Vorbis switched off, and Debian ships
# MinGW builds only of zlib: scripts/windows/build-deps.sh builds static libpng and libjpeg, FLAC and
# Ogg Vorbis stay out (WAV, AIFF and MP3 still read).

set(FERRIN_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
    "Prefix holding the static MinGW libpng and libjpeg (scripts/windows/build-deps.sh)")

foreach(lib libpng16.a libjpeg.a)
    if(NOT EXISTS "${FERRIN_WINDOWS_DEPS}/lib/${lib}")
        message(FATAL_ERROR "${FERRIN_WINDOWS_DEPS}/lib/${lib} is missing: run scripts/windows/build-deps.sh first")
    endif()
endforeach()
find_library(FERRIN_WINDOWS_ZLIB NAMES libz.a REQUIRED)

add_compile_definitions(JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
# Fully static: no MinGW runtime DLLs to ship, and zlib is not pulled in twice (import and static library).
add_link_options(-static -static-libgcc -static-libstdc++)
# MinGW's static runtime carries debug sections; a release build ships without them (about half the size).
add_link_options($<$<CONFIG:Release>:-s>)

# JUCE includes <jpeglib.h> inside its own namespace. windows.h has already declared libjpeg's `boolean`
# globally, so jmorecfg.h leaves it out there, yet JUCE refers to it through that namespace.
set(FERRIN_WINDOWS_JPEG_WRAPPER "${CMAKE_BINARY_DIR}/windows-include")
file(WRITE "${FERRIN_WINDOWS_JPEG_WRAPPER}/jpeglib.h"
    "#pragma once\n#include_next <jpeglib.h>\nusing ::boolean;\n")

# The same target names the Linux build gets from pkg-config.
add_library(PkgConfig::JUCE_CODECS INTERFACE IMPORTED)
add_library(PkgConfig::JUCE_IMAGE_LIBS INTERFACE IMPORTED)
set_target_properties(PkgConfig::JUCE_IMAGE_LIBS PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${FERRIN_WINDOWS_JPEG_WRAPPER};${FERRIN_WINDOWS_DEPS}/include"
    INTERFACE_LINK_LIBRARIES
        "${FERRIN_WINDOWS_DEPS}/lib/libpng16.a;${FERRIN_WINDOWS_DEPS}/lib/libjpeg.a;${FERRIN_WINDOWS_ZLIB}")
# On Linux JUCE adds the image libraries to its plug-in targets itself; here every target that compiles
# the JUCE modules needs them, and all of those link the codec target.
set_target_properties(PkgConfig::JUCE_CODECS PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::JUCE_IMAGE_LIBS)

# The Windows version resource of a deliverable says 1.0.0, while the program's own version string
# (JucePlugin_VersionString, from VERSION) stays what juce_add_plugin was given. JUCE generates one
# resource file from VERSION for the standalone program only; both deliverables get ours instead.
function(ferrin_windows_version_resource shared_target)
    get_target_property(product ${shared_target} JUCE_PRODUCT_NAME)
    get_target_property(company ${shared_target} JUCE_COMPANY_NAME)
    set(FERRIN_RC_VERSION 1.0.0)
    set(FERRIN_RC_VERSION_COMMAS 1,0,0,0)
    set(FERRIN_RC_PRODUCT "${product}")
    set(FERRIN_RC_COMPANY "${company}")

    foreach(kind VST3 Standalone)
        set(target ${shared_target}_${kind})
        if(NOT TARGET ${target})
            continue()
        endif()
        if(kind STREQUAL "VST3")
            set(FERRIN_RC_FILE_NAME "${product}.vst3")
            set(FERRIN_RC_FILE_TYPE VFT_DLL)
            set(FERRIN_RC_DESCRIPTION "${product} VST3 plug-in")
        else()
            set(FERRIN_RC_FILE_NAME "${product}.exe")
            set(FERRIN_RC_FILE_TYPE VFT_APP)
            set(FERRIN_RC_DESCRIPTION "${product}")
        endif()

        # Keep the icon JUCE would have put into its own resource file (standalone with an icon only).
        get_target_property(icon ${shared_target} JUCE_ICON_FILE)
        set(FERRIN_RC_ICON "")
        if(icon AND kind STREQUAL "Standalone")
            set(FERRIN_RC_ICON "IDI_ICON1 ICON DISCARDABLE \"${icon}\"")
        endif()

        get_target_property(sources ${target} SOURCES)
        if(NOT sources)
            set(sources "")
        endif()
        list(FILTER sources EXCLUDE REGEX "resources\\.rc$")
        set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
        configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FerrinVersion.rc.in" "${rc_file}" @ONLY)
        set_target_properties(${target} PROPERTIES SOURCES "${sources};${rc_file}")
        if(FERRIN_RC_ICON)
            set_source_files_properties("${rc_file}" PROPERTIES OBJECT_DEPENDS "${icon}")
        endif()
    endforeach()
endfunction()
