# SPDX-License-Identifier: MIT
# The compiler warnings every target of this project is built with, and WENLO_WERROR to
# make them errors (tools/test does; a package build, whose compiler may be newer than
# any we tried, keeps them warnings).
#
# They are set on the targets, not in CMAKE_<LANG>_FLAGS, so the imported targets (Qt, xcb,
# Wayland), whose headers come in as system headers, are left alone. A target's options
# come after the caller's flags on the command line, where clang lets the later flag win:
# the caller's -Wno-* are said once more after ours, so that the caller's choice is kept
# (GCC keeps it in any order).

include(FeatureSummary)
option(WENLO_WERROR "Turn the compiler's warnings into errors" OFF)
add_feature_info("Warnings as errors" WENLO_WERROR "-Werror on every target (WENLO_WERROR)")

set(WENLO_WARNING_FLAGS -Wall -Wextra -Wshadow)
# These two name C++ constructs; a C compiler rejects them.
set(WENLO_CXX_WARNING_FLAGS -Wnon-virtual-dtor -Woverloaded-virtual)

# wenlo_add_warnings(<target>): the warnings (and -Werror with WENLO_WERROR) for one target.
function(wenlo_add_warnings target)
    set(flags ${WENLO_WARNING_FLAGS})
    if(WENLO_WERROR)
        list(APPEND flags -Werror)
    endif()
    target_compile_options(${target} PRIVATE ${flags})
    foreach(flag ${WENLO_CXX_WARNING_FLAGS})
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${flag}>)
    endforeach()
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    foreach(lang CXX C)
        separate_arguments(caller UNIX_COMMAND
            "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${config}}")
        list(FILTER caller INCLUDE REGEX "^-Wno-")
        foreach(flag ${caller})
            target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:${lang}>:${flag}>)
        endforeach()
    endforeach()
endfunction()

# wenlo_add_warnings_below(<folder>): every target that <folder> and the folders below it
# build, so that no new target can be forgotten. Called once the targets exist.
function(wenlo_add_warnings_below dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        # Interface libraries compile nothing; utilities (custom targets, autogen) neither.
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            wenlo_add_warnings(${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        wenlo_add_warnings_below("${subdir}")
    endforeach()
endfunction()
