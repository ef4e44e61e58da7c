# Compiles every source of one folder with clang, syntax only, with the defines, include paths and
# language standard the build itself records for it: the engine must stay portable beyond GCC, whose
# vector built-ins clang does not all have although it defines __GNUC__ too.
#
#   cmake -DFERRIN_CLANG=<clang++> -DFERRIN_COMPILE_COMMANDS=<compile_commands.json>
#         -DFERRIN_SOURCE_DIR=<folder> -P CheckClangSyntax.cmake
cmake_minimum_required(VERSION 3.22)

if(NOT FERRIN_CLANG OR NOT EXISTS "${FERRIN_CLANG}")
    message(FATAL_ERROR "clang++ is not installed (scripts/packages.txt lists clang)")
endif()
if(NOT EXISTS "${FERRIN_COMPILE_COMMANDS}")
    message(FATAL_ERROR "no ${FERRIN_COMPILE_COMMANDS}: configure the build with CMAKE_EXPORT_COMPILE_COMMANDS")
endif()

file(READ "${FERRIN_COMPILE_COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR lastIndex "${count} - 1")

set(checked 0)
set(failed "")
foreach(index RANGE ${lastIndex})
    string(JSON file GET "${commands}" ${index} file)
    get_filename_component(folder "${file}" DIRECTORY)
    if(NOT folder STREQUAL FERRIN_SOURCE_DIR)
        continue()
    endif()

    # Only what decides how the source reads: GCC's code generation flags mean nothing to clang.
    string(JSON command GET "${commands}" ${index} command)
    separate_arguments(arguments UNIX_COMMAND "${command}")
    set(flags "")
    set(takeNext OFF)
    foreach(argument IN LISTS arguments)
        if(takeNext)
            list(APPEND flags "${argument}")
            set(takeNext OFF)
        elseif(argument MATCHES "^-(D|I|std=)")
            list(APPEND flags "${argument}")
        elseif(argument STREQUAL "-isystem")
            list(APPEND flags "${argument}")
            set(takeNext ON)
        endif()
    endforeach()

    execute_process(COMMAND "${FERRIN_CLANG}" -fsyntax-only ${flags} "${file}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    math(EXPR checked "${checked} + 1")
    if(NOT status EQUAL 0)
        message("${output}")
        list(APPEND failed "${file}")
    endif()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "no source of ${FERRIN_SOURCE_DIR} in ${FERRIN_COMPILE_COMMANDS}")
endif()
if(failed)
    list(LENGTH failed failures)
    list(JOIN failed "\n  " names)
    message(FATAL_ERROR "${failures} of ${checked} sources do not compile with clang:\n  ${names}")
endif()
message("${checked} sources compile with clang")
