# SPDX-License-Identifier: MIT
# Where the host's own libraries go, how its binaries find them, and the hardening every
# build gets unless it is a sanitizer or fuzzing build.

# The host's libraries are its private ones (no other program links them and their
# interface has no stability promise), so they live beside the plug-ins in
# WENLO_LIB_SUBDIR rather than in the public library folder, as distributions expect of a
# program's private libraries.

# wenlo_origin_rpath(<target> <folder>)
#
# The target lives in <folder> (relative to the prefix, and the same in the build tree);
# it finds the private libraries through an $ORIGIN-relative RUNPATH. The build tree has
# the installed shape, so the build uses the same RUNPATH: no absolute build path, and no
# padding for an installer to edit (whose empty entries would mean the current folder).
function(wenlo_origin_rpath target folder)
    file(RELATIVE_PATH rel "/${folder}" "/${WENLO_LIB_SUBDIR}")
    string(REGEX REPLACE "/$" "" rel "${rel}")
    if(rel STREQUAL "")
        set(rpath "$ORIGIN")
    else()
        set(rpath "$ORIGIN/${rel}")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}"
        BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# wenlo_install_library(<target>): one of the host's private shared libraries.
function(wenlo_install_library target)
    wenlo_origin_rpath(${target} "${WENLO_LIB_SUBDIR}")
    install(TARGETS ${target} LIBRARY DESTINATION "${WENLO_LIB_SUBDIR}")
endfunction()

# Hardening as Debian builds its packages. Each flag is added only where the caller chose
# none of its kind (a package build passes its own CFLAGS, CXXFLAGS and LDFLAGS, which
# CMake starts from), so a caller's choice is kept. The sanitizer and fuzzing builds bring
# their own instrumentation and keep it alone.
function(wenlo_add_hardening)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    # C is enabled later, where a C source needs it: until then its flags are the
    # environment's (or the cache's, when given with -D).
    foreach(lang CXX C)
        if(DEFINED CMAKE_${lang}_FLAGS)
            set(compile "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${config}}")
        elseif(lang STREQUAL "C")
            set(compile "$ENV{CFLAGS}")
        else()
            set(compile "$ENV{CXXFLAGS}")
        endif()
        set(flags)
        if(NOT compile MATCHES "-f(no-)?stack-protector")
            list(APPEND flags -fstack-protector-strong)
        endif()
        # Fortified functions need optimisation; unoptimised builds would only get a
        # warning from every file.
        if(NOT compile MATCHES "_FORTIFY_SOURCE")
            list(APPEND flags $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
        endif()
        if(NOT compile MATCHES "-W(no-)?format( |=|$)")
            list(APPEND flags -Wformat)
        endif()
        # Without the format warnings (a caller's -Wno-format) the compiler ignores this
        # one, with a warning of its own.
        if(NOT compile MATCHES "format-security" AND NOT compile MATCHES "-Wno-format( |$)")
            list(APPEND flags -Werror=format-security)
        endif()
        foreach(flag ${flags})
            add_compile_options($<$<COMPILE_LANGUAGE:${lang}>:${flag}>)
        endforeach()
    endforeach()
    set(link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS} ${CMAKE_MODULE_LINKER_FLAGS}")
    if(NOT link MATCHES "relro")
        add_link_options(-Wl,-z,relro)
    endif()
    if(NOT link MATCHES "-z[, ]?(now|lazy)")
        add_link_options(-Wl,-z,now)
    endif()
endfunction()

if(NOT WENLO_SANITIZE AND NOT WENLO_FUZZ)
    wenlo_add_hardening()
endif()
# Executables are position independent too (CMAKE_POSITION_INDEPENDENT_CODE), linked -pie.
include(CheckPIESupported)
check_pie_supported()

# $<LINK_LIBRARY:WENLO_NO_AS_NEEDED,lib>: links a library that registers itself when it is
# loaded and whose symbols the linking binary never names, so that a linker that drops
# unused libraries (--as-needed, the default of some distributions) keeps it.
set(CMAKE_LINK_LIBRARY_USING_WENLO_NO_AS_NEEDED
    "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_WENLO_NO_AS_NEEDED_SUPPORTED TRUE)
