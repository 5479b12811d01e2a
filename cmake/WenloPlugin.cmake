# SPDX-License-Identifier: MIT
# wenlo_add_plugin(<name> SOURCES <files...> [LIBS <targets...>]
#                  [OUTPUT_DIRECTORY <dir>] [NO_INSTALL])
#
# Builds one plug-in as a loadable module named exactly <name>.so (no "lib" prefix), beside
# the other plug-ins, exporting only GetPluginInfo. Its code is the object library
# plugin_<name>_objects, which the module plugin_<name> links; tests and benchmarks link the
# same objects to reach the plug-in's classes without the loader. Users of the objects get
# the plug-in's folder and its forms' ui_*.h on their include path.
#
# OUTPUT_DIRECTORY puts the module elsewhere (the loader's fixture libraries); NO_INSTALL
# leaves it out of the install and out of WENLO_PLUGIN_TARGETS, the list of installed
# plug-ins.
function(wenlo_add_plugin name)
    cmake_parse_arguments(ARG "NO_INSTALL" "OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
    set(target "plugin_${name}")
    set(objects "${target}_objects")
    if(NOT ARG_OUTPUT_DIRECTORY)
        set(ARG_OUTPUT_DIRECTORY "${WENLO_PLUGIN_OUTPUT_DIR}")
    endif()

    add_library(${objects} OBJECT ${ARG_SOURCES})
    # AUTOUIC writes the forms' headers into <AUTOGEN_BUILD_DIR>/include and puts that folder
    # on this target's own path only; naming the folder lets users of the objects have it too.
    set(autogen "${CMAKE_CURRENT_BINARY_DIR}/${objects}_autogen")
    set_target_properties(${objects} PROPERTIES AUTOGEN_BUILD_DIR "${autogen}")
    target_include_directories(${objects} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}"
        INTERFACE "${autogen}/include")
    target_link_libraries(${objects} PUBLIC wenlo_framework wenlocore wenloplatform
        Qt6::Widgets ${ARG_LIBS})

    # Linking the object library puts its objects into the module, moc's and uic's output
    # among them: the module itself has nothing to generate.
    add_library(${target} MODULE)
    target_link_libraries(${target} PRIVATE ${objects})
    set_target_properties(${target} PROPERTIES
        AUTOMOC OFF
        AUTOUIC OFF
        AUTORCC OFF
        OUTPUT_NAME "${name}"
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    if(ARG_NO_INSTALL)
        set_target_properties(${target} PROPERTIES BUILD_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
    else()
        wenlo_origin_rpath(${target} "${WENLO_PLUGIN_SUBDIR}")
        install(TARGETS ${target} LIBRARY DESTINATION "${WENLO_PLUGIN_SUBDIR}")
        set_property(GLOBAL APPEND PROPERTY WENLO_PLUGIN_TARGETS ${target})
    endif()
endfunction()

# wenlo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                [PLUGINS <plug-in names...>] [PLUGIN_CODE <plug-in names...>]
#                [X11PROBE] [DESKTOP] [XFWM4] [WAYLAND <compositors...>]
#                [TIMEOUT <seconds>])
#
# A Qt Test executable registered with CTest. DESKTOP tests run under a private
# Xvfb with openbox (tools/with-desktop); the others use the offscreen platform. XFWM4
# registers a DESKTOP test once more, as <name>_xfwm4, under xfwm4. PLUGINS names the
# plug-in modules the test loads from disk, so that building the test builds them;
# PLUGIN_CODE links the plug-ins' object libraries, for tests of their classes without the
# loader; X11PROBE links the X11 probe of tests/common. WAYLAND runs the test in headless
# Wayland sessions of those compositors as well (wenlo_add_wayland_test); without DESKTOP,
# only there.
function(wenlo_add_test name)
    cmake_parse_arguments(ARG "DESKTOP;XFWM4;X11PROBE" "TIMEOUT"
        "SOURCES;LIBS;LABELS;PLUGINS;PLUGIN_CODE;WAYLAND" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets ${ARG_LIBS})
    if(ARG_X11PROBE)
        if(NOT TARGET wenlo_x11probe)
            message(FATAL_ERROR "${name}: the X11 probe is built only with WENLO_WITH_X11")
        endif()
        target_link_libraries(${name} PRIVATE wenlo_x11probe)
    endif()
    foreach(plugin IN LISTS ARG_PLUGINS)
        add_dependencies(${name} plugin_${plugin})
    endforeach()
    foreach(plugin IN LISTS ARG_PLUGIN_CODE)
        target_link_libraries(${name} PRIVATE plugin_${plugin}_objects)
    endforeach()
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/common")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_compile_definitions(${name} PRIVATE
        WENLO_PLUGIN_DIR="${WENLO_PLUGIN_OUTPUT_DIR}"
        WENLO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
        WENLO_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests"
        WENLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(ARG_WAYLAND)
        wenlo_add_wayland_test(${name} ${name} COMPOSITORS ${ARG_WAYLAND} TIMEOUT ${ARG_TIMEOUT}
            LABELS ${ARG_LABELS})
        if(NOT ARG_DESKTOP)
            return()
        endif()
    endif()
    if(ARG_DESKTOP)
        add_test(NAME ${name} COMMAND "${CMAKE_SOURCE_DIR}/tools/with-desktop" $<TARGET_FILE:${name}>)
        set(labels desktop ${ARG_LABELS})
    else()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        set(labels ${ARG_LABELS})
    endif()
    if(labels)
        set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(ARG_DESKTOP AND ARG_XFWM4)
        wenlo_add_xfwm4_test(${name}_xfwm4 ${name} TIMEOUT ${ARG_TIMEOUT} LABELS ${labels})
    endif()
endfunction()

# wenlo_add_wm_test(<test name> <target> WM <openbox|xfwm4|fluxbox> [ARGS <arguments...>]
#                   [ENVIRONMENT <vars...>] [LABELS <labels...>] [TIMEOUT <seconds>])
#
# Runs a desktop test executable under the window manager WM (tools/with-desktop with
# WENLO_WM), labelled with its name; wenlo_add_xfwm4_test(...) is the same with WM xfwm4.
function(wenlo_add_wm_test name target)
    cmake_parse_arguments(ARG "" "TIMEOUT;WM" "ARGS;ENVIRONMENT;LABELS" ${ARGN})
    add_test(NAME ${name}
        COMMAND "${CMAKE_SOURCE_DIR}/tools/with-desktop" $<TARGET_FILE:${target}> ${ARG_ARGS})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(labels ${ARG_LABELS} desktop ${ARG_WM})
    list(REMOVE_DUPLICATES labels)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "WENLO_WM=${ARG_WM};${ARG_ENVIRONMENT}" LABELS "${labels}"
        TIMEOUT ${ARG_TIMEOUT})
endfunction()

function(wenlo_add_xfwm4_test name target)
    wenlo_add_wm_test(${name} ${target} WM xfwm4 ${ARGN})
endfunction()

# wenlo_add_wayland_test(<test name> <target> COMPOSITORS <weston|kwin|mutter...>
#                        [ARGS <arguments...>] [ENVIRONMENT <vars...>]
#                        [LABELS <labels...>] [TIMEOUT <seconds>])
#
# Runs a desktop test executable once per compositor, as <test name>_<compositor>, in a
# headless Wayland session with XWayland (tools/with-wayland) and on Qt's xcb platform.
# ENVIRONMENT reaches the test through the session; the session sets its own display
# variables and WENLO_SESSION.
function(wenlo_add_wayland_test name target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "COMPOSITORS;ARGS;ENVIRONMENT;LABELS" ${ARGN})
    if(NOT ARG_COMPOSITORS)
        message(FATAL_ERROR "wenlo_add_wayland_test(${name}): no COMPOSITORS")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(labels ${ARG_LABELS} desktop wayland)
    list(REMOVE_DUPLICATES labels)
    foreach(compositor ${ARG_COMPOSITORS})
        if(NOT compositor MATCHES "^(weston|kwin|mutter)$")
            message(FATAL_ERROR "wenlo_add_wayland_test(${name}): no compositor ${compositor}")
        endif()
        add_test(NAME ${name}_${compositor}
            COMMAND "${CMAKE_SOURCE_DIR}/tools/with-wayland" ${compositor}
                env QT_QPA_PLATFORM=xcb ${ARG_ENVIRONMENT} $<TARGET_FILE:${target}> ${ARG_ARGS})
        set_tests_properties(${name}_${compositor} PROPERTIES
            LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT})
    endforeach()
endfunction()
