# Reads the sources of every layer and fails when an include points the wrong way: a layer may
# include only itself and the layers below it (editor -> kit, editor -> processor -> engine; kit and
# processor on common), and the engine and common only their few JUCE modules.
#
#   cmake -DFERRIN_ROOT=<tree> [-DFERRIN_EXPECTED_FAULTS=<n>] -P CheckIncludeDirection.cmake
#
# Passes when the tree holds exactly the expected number of wrong includes (0 unless told).
cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED FERRIN_EXPECTED_FAULTS)
    set(FERRIN_EXPECTED_FAULTS 0)
endif()

set(layers common engine processor kit editor)
set(may_include_common common)
set(may_include_engine engine)
set(may_include_processor processor engine common)
set(may_include_kit kit common)
set(may_include_editor editor kit processor engine common)
set(juce_modules_common juce_core)
set(juce_modules_engine juce_core juce_audio_basics juce_dsp)
set(project_folders ${layers} targets tests bench)

set(faults 0)
foreach(layer IN LISTS layers)
    file(GLOB_RECURSE files "${FERRIN_ROOT}/${layer}/*.h" "${FERRIN_ROOT}/${layer}/*.cpp")
    foreach(file IN LISTS files)
        file(RELATIVE_PATH name "${FERRIN_ROOT}" "${file}")
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            set(wrong "")
            if(line MATCHES "include[ \t]*\"(\\.\\./)*([A-Za-z0-9_]+)/")
                set(folder "${CMAKE_MATCH_2}")
                if(folder IN_LIST project_folders AND NOT folder IN_LIST may_include_${layer})
                    set(wrong "${layer} may not include ${folder}")
                endif()
            elseif(line MATCHES "include[ \t]*<(juce_[a-z_]+)/" AND DEFINED juce_modules_${layer})
                if(NOT CMAKE_MATCH_1 IN_LIST juce_modules_${layer})
                    list(JOIN juce_modules_${layer} ", " modules)
                    set(wrong "${layer} builds on ${modules} only")
                endif()
            endif()
            if(wrong)
                string(STRIP "${line}" line)
                message(STATUS "${name}: ${line}  (${wrong})")
                math(EXPR faults "${faults} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if(NOT faults EQUAL FERRIN_EXPECTED_FAULTS)
    message(FATAL_ERROR "${faults} includes point the wrong way in ${FERRIN_ROOT} (expected ${FERRIN_EXPECTED_FAULTS})")
endif()
message(STATUS "${faults} wrong includes in ${FERRIN_ROOT}, as expected")
