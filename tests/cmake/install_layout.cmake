# SPDX-License-Identifier: MIT
# Installs a build and checks that the installed wenlo lists the installed plug-ins with no
# environment to help it. Two layouts:
#  - relocatable (default): BUILD_DIR installed into PREFIX, then moved elsewhere;
#  - usr (MODE=usr): SOURCE_DIR configured as a distribution package does
#    (-DCMAKE_INSTALL_PREFIX=/usr, so the libraries go to the multiarch folder), built in
#    USR_BUILD_DIR (kept, so a later run builds only what changed) and installed with
#    DESTDIR into PREFIX.

# The host's libraries are private: beside the plug-ins in LIBDIR/wenlo, none in the public
# library folder, and every installed binary finds them through $ORIGIN alone (an empty
# RUNPATH entry would be the current folder, an absolute one a folder outside the prefix).
function(check_libraries root)
    file(GLOB_RECURSE public LIST_DIRECTORIES false "${root}/lib*/*.so*")
    list(FILTER public EXCLUDE REGEX "/wenlo/")
    if(public)
        message(FATAL_ERROR "libraries in the public library folder: ${public}")
    endif()
    foreach(name wenlocore wenlowidgets wenloplatform wenloplatform_qt wenloplatform_x11)
        file(GLOB found "${root}/lib*/wenlo/lib${name}.so" "${root}/lib*/*/wenlo/lib${name}.so")
        if(NOT found)
            message(FATAL_ERROR "lib${name}.so is not in LIBDIR/wenlo under ${root}")
        endif()
    endforeach()
    file(GLOB_RECURSE binaries LIST_DIRECTORIES false "${root}/lib*/*.so" "${root}/bin/*")
    foreach(binary ${binaries})
        execute_process(COMMAND readelf -d "${binary}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                        ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "readelf cannot read ${binary}: ${err}")
        endif()
        if(NOT out MATCHES "\\(RUNPATH\\)[^[]*\\[([^]]*)\\]")
            message(FATAL_ERROR "${binary} has no RUNPATH")
        endif()
        string(REPLACE ":" ";" entries "x${CMAKE_MATCH_1}x")
        foreach(entry ${entries})
            string(REGEX REPLACE "^x|x$" "" entry "${entry}")
            if(NOT entry MATCHES "^\\$ORIGIN(/|$)")
                message(FATAL_ERROR "${binary}: RUNPATH [${CMAKE_MATCH_1}] has an entry "
                                    "\"${entry}\" that is not relative to $ORIGIN")
            endif()
        endforeach()
    endforeach()
endfunction()

# The width and height of a PNG file, from its header.
function(png_size file out)
    file(READ "${file}" header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${header}" 0 8 w)
    string(SUBSTRING "${header}" 8 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    set(${out} "${w}x${h}" PARENT_SCOPE)
endfunction()

# Runs a validator; its complaints fail the check.
function(validate what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} does not validate (${rc}):\n${out}")
    endif()
endfunction()

# What a desktop needs: the menu entry, the icon, the AppStream metadata, the manual page;
# each valid, and naming this release and these options.
function(check_desktop_files root)
    set(id io.github.wenlo.Wenlo)
    set(entry "${root}/share/applications/${id}.desktop")
    validate("the menu entry" desktop-file-validate "${entry}")
    file(READ "${entry}" text)
    foreach(line "Exec=wenlo" "Icon=${id}" "Categories=Network\\;InstantMessaging\\;")
        string(REGEX REPLACE "[\\\\]" "" shown "${line}")
        if(NOT text MATCHES "\n${line}\n")
            message(FATAL_ERROR "the menu entry lacks \"${shown}\"")
        endif()
    endforeach()
    foreach(key Name GenericName Comment)
        if(NOT text MATCHES "\n${key}=[^\n]" OR NOT text MATCHES "\n${key}\\[ru\\]=[^\n]")
            message(FATAL_ERROR "the menu entry lacks ${key} or its Russian")
        endif()
    endforeach()

    set(svg "${root}/share/icons/hicolor/scalable/apps/${id}.svg")
    if(NOT EXISTS "${svg}")
        message(FATAL_ERROR "no scalable icon")
    endif()
    # GTK's image loader tells SVG from its first bytes (shared-mime-info's magic: "<svg"
    # within 256 bytes); an icon that opens with long comments is shown as no icon at all.
    file(READ "${svg}" start LIMIT 256)
    if(NOT start MATCHES "<svg[ >]")
        message(FATAL_ERROR "the scalable icon has no <svg element in its first 256 bytes")
    endif()
    foreach(size 16 22 24 32 48 64 128 256)
        set(png "${root}/share/icons/hicolor/${size}x${size}/apps/${id}.png")
        if(NOT EXISTS "${png}")
            message(FATAL_ERROR "no ${size}x${size} icon")
        endif()
        png_size("${png}" got)
        if(NOT got STREQUAL "${size}x${size}")
            message(FATAL_ERROR "the ${size}x${size} icon is ${got}")
        endif()
    endforeach()

    execute_process(COMMAND env -u LD_LIBRARY_PATH "${root}/bin/wenlo" --version
                    OUTPUT_VARIABLE version ERROR_QUIET)
    string(REGEX MATCH "[0-9]+(\\.[0-9]+)+" version "${version}")
    set(metainfo "${root}/share/metainfo/${id}.metainfo.xml")
    validate("the AppStream metadata" appstreamcli validate --no-net "${metainfo}")
    file(READ "${metainfo}" xml)
    if(NOT xml MATCHES "<release version=\"${version}\"")
        message(FATAL_ERROR "the AppStream metadata names no release ${version}")
    endif()

    set(manual "${root}/share/man/man1/wenlo.1")
    if(NOT EXISTS "${manual}")
        message(FATAL_ERROR "no manual page")
    endif()
    execute_process(COMMAND groff -man -ww -z "${manual}" ERROR_VARIABLE warnings)
    if(warnings)
        message(FATAL_ERROR "the manual page has faults:\n${warnings}")
    endif()
    file(READ "${manual}" roff)
    # Every option --help lists is described (the manual writes each - as \-).
    execute_process(COMMAND env -u LD_LIBRARY_PATH "${root}/bin/wenlo" --help
                    OUTPUT_VARIABLE help ERROR_QUIET)
    string(REGEX MATCHALL "(^|[ ,])--?[a-z][a-z:-]*" options "${help}")
    foreach(option ${options})
        string(REGEX REPLACE "^[ ,]" "" option "${option}")
        string(REPLACE "-" "\\-" escaped "${option}")
        string(FIND "${roff}" "${escaped}" pos)
        if(pos EQUAL -1)
            message(FATAL_ERROR "the manual page does not describe ${option}")
        endif()
    endforeach()
    foreach(status 0 1 2)
        if(NOT roff MATCHES "\\.SH EXIT STATUS.*\\.B ${status}\n")
            message(FATAL_ERROR "the manual page does not give exit status ${status}")
        endif()
    endforeach()
endfunction()

# Checks the plug-ins and translation installed under `root` (a prefix) and what its wenlo
# lists.
function(check_installed root)
    check_libraries("${root}")
    check_desktop_files("${root}")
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
