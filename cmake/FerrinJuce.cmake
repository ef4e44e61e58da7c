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

set(FERRIN_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

set(FERRIN_JUCE_DEFINITIONS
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

# Lets executables link a static library that compiled JUCE privately: they get the module
# include paths and definitions, but not the module sources a second time.
function(ferrin_export_juce_usage target)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
endfunction()

# Product code with the full set of JUCE modules the deliverables use.
function(ferrin_configure_product_target target)
    target_include_directories(${target} PRIVATE ${FERRIN_ROOT})
    target_compile_definitions(${target} PRIVATE ${FERRIN_JUCE_DEFINITIONS})
    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_dsp
            PkgConfig::JUCE_CODECS
        PUBLIC
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)
    if(TARGET ferrin_kit_assets)
        target_link_libraries(${target} PRIVATE ferrin_kit_assets)
    endif()
endfunction()
