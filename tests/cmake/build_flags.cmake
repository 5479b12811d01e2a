# SPDX-License-Identifier: MIT
# Configures SOURCE_DIR in BUILD_DIR the way a package build does, with flags of its own
# (CXXFLAGS and LDFLAGS), and checks that they are kept: none of the project's hardening
# flags of the same kind is added after them, where it would win over the caller's. The
# flags the project adds when the caller gives none are checked over a real build by
# tools/check-hardening.

# The caller's choices: a stronger protector, another fortify level, lazy binding, no
# format warnings (and so no -Werror=format-security, which the compiler would ignore).
set(caller_compile "-O2 -fstack-protector-all -D_FORTIFY_SOURCE=3 -Wno-format")
set(caller_link "-Wl,-z,lazy")

file(REMOVE_RECURSE "${BUILD_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -G "${GENERATOR}"
                        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=${caller_compile}"
                        "-DCMAKE_C_FLAGS=${caller_compile}"
                        "-DCMAKE_EXE_LINKER_FLAGS=${caller_link}"
                        "-DCMAKE_SHARED_LINKER_FLAGS=${caller_link}"
                        "-DCMAKE_MODULE_LINKER_FLAGS=${caller_link}"
                        -DWENLO_BUILD_TESTS=OFF -DWENLO_BUILD_BENCH=OFF
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring with the caller's flags failed: ${rc}\n${out}")
endif()

file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(REGEX MATCHALL "\"command\": \"[^\"]*" commands "${commands}")
list(LENGTH commands count)
if(count EQUAL 0)
    message(FATAL_ERROR "no compile commands")
endif()
foreach(command ${commands})
    foreach(flag "-fstack-protector-all" "-D_FORTIFY_SOURCE=3" "-Wno-format")
        string(FIND "${command}" " ${flag} " pos)
        if(pos EQUAL -1)
            message(FATAL_ERROR "the caller's ${flag} is lost: ${command}")
        endif()
    endforeach()
    # The project's warnings come after the caller's flags, where a compiler that lets the
    # last flag win (clang) would turn the caller's -Wno-format back on.
    string(FIND "${command}" " -Wall " wall REVERSE)
    string(FIND "${command}" " -Wno-format " nowarn REVERSE)
    if(wall EQUAL -1)
        message(FATAL_ERROR "the project's warnings are missing: ${command}")
    endif()
    if(nowarn LESS wall)
        message(FATAL_ERROR "the project's -Wall comes after the caller's -Wno-format: ${command}")
    endif()
    foreach(flag "-fstack-protector-strong" "-D_FORTIFY_SOURCE=2" "-Wformat " "-Werror=format")
        string(FIND "${command}" " ${flag}" pos)
        if(NOT pos EQUAL -1)
            message(FATAL_ERROR "${flag} is added to the caller's flags: ${command}")
        endif()
    endforeach()
endforeach()

# The link lines of the generated build (Ninja's rules; Makefiles keep them in link.txt).
file(GLOB_RECURSE link_files "${BUILD_DIR}/build.ninja" "${BUILD_DIR}/*/link.txt")
set(links "")
foreach(f ${link_files})
    file(READ "${f}" text)
    string(APPEND links "${text}")
endforeach()
if(NOT links MATCHES "-Wl,-z,lazy")
    message(FATAL_ERROR "the caller's -Wl,-z,lazy is not on the link lines")
endif()
if(links MATCHES "-Wl,-z,now")
    message(FATAL_ERROR "-Wl,-z,now is added to the caller's -Wl,-z,lazy")
endif()
# RELRO is a kind of its own: the caller said nothing of it, so it is still added.
if(NOT links MATCHES "-Wl,-z,relro")
    message(FATAL_ERROR "-Wl,-z,relro is not added")
endif()
file(REMOVE_RECURSE "${BUILD_DIR}")
