# SPDX-License-Identifier: MIT
# Installs a build and checks that the installed wenlo lists the installed plug-ins with no
# environment to help it. Two layouts:
#  - relocatable (default): BUILD_DIR installed into PREFIX, then moved elsewhere;
#  - usr (MODE=usr): SOURCE_DIR configured as a distribution package does
#    (-DCMAKE_INSTALL_PREFIX=/usr, so the libraries go to the multiarch folder), built in
#    USR_BUILD_DIR (kept, so a later run builds only what changed) and installed with
#    DESTDIR into PREFIX.

# Checks the plug-ins and translation installed under `root` (a prefix) and what its wenlo
# lists.
function(check_installed root)
    string(REPLACE "," ";" expected "${EXPECTED}")
    file(GLOB_RECURSE plugins "${root}/lib*/*.so")
    list(FILTER plugins INCLUDE REGEX "/lib[^/]*/(.*/)?wenlo/plugins/[^/]+\\.so$")
    foreach(name ${expected})
        if(NOT "${plugins}" MATCHES "/${name}\\.so(;|$)")
            message(FATAL_ERROR "plug-in ${name} not installed under ${root}")
        endif()
    endforeach()
    if(NOT EXISTS "${root}/share/wenlo/translations/wenlo_ru.qm")
        message(FATAL_ERROR "the Russian translation is not installed under ${root}")
    endif()
    execute_process(COMMAND env -u LD_LIBRARY_PATH "${root}/bin/wenlo" --list-plugins
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    message(STATUS "${out}${err}")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the installed wenlo could not load its plug-ins: ${rc}")
    endif()
    foreach(p ${plugins})
        get_filename_component(name "${p}" NAME_WE)
        string(FIND "${out}" "${name}: " pos)
        if(pos EQUAL -1)
            message(FATAL_ERROR "installed plug-in ${name} not listed")
        endif()
    endforeach()
endfunction()

if(MODE STREQUAL "usr")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${USR_BUILD_DIR}"
                            -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
                            -DCMAKE_INSTALL_PREFIX=/usr -DWENLO_BUILD_TESTS=OFF
                            -DWENLO_BUILD_BENCH=OFF
                    RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "configuring for /usr failed: ${rc}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${USR_BUILD_DIR}" --parallel 4
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "building for /usr failed: ${rc}\n${out}")
    endif()
    file(REMOVE_RECURSE "${PREFIX}")
    execute_process(COMMAND env "DESTDIR=${PREFIX}" "${CMAKE_COMMAND}" --install
                            "${USR_BUILD_DIR}"
                    RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "install with DESTDIR failed: ${rc}")
    endif()
    # Where a Debian package puts libraries; the host must look there, not in lib/.
    file(GLOB multiarch "${PREFIX}/usr/lib/*-linux-gnu*/wenlo/plugins")
    if(NOT multiarch)
        message(FATAL_ERROR "the plug-ins are not in the multiarch library folder")
    endif()
    check_installed("${PREFIX}/usr")
    file(REMOVE_RECURSE "${PREFIX}")
    return()
endif()

file(REMOVE_RECURSE "${PREFIX}" "${PREFIX}-moved")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed: ${rc}")
endif()
file(RENAME "${PREFIX}" "${PREFIX}-moved")
check_installed("${PREFIX}-moved")
file(REMOVE_RECURSE "${PREFIX}-moved")
