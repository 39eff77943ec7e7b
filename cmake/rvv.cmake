# Helpers shared by every folder: one library per folder, one test program per test folder.

add_library(rvv_warnings INTERFACE)
target_compile_options(rvv_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(RVV_WERROR)
    target_compile_options(rvv_warnings INTERFACE -Werror)
endif()

# rvv_add_library(<name> [DEPS ...] [PRIVATE_DEPS ...])
# Builds every .cpp file of the calling folder into one static library. A folder that has no
# sources yet becomes an interface library, so later folders can already depend on it.
function(rvv_add_library name)
    cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(srcs)
        add_library(${name} STATIC ${srcs} ${hdrs})
        target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS} rvv_warnings)
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${A_DEPS})
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    endif()
endfunction()

# rvv_add_test(<name> [DEPS ...])
# Builds every .cpp file of the calling test folder into the program test_<name> and registers
# its GoogleTest cases with CTest. Tests run headless: Qt's offscreen platform and the test-owned
# ALSA configuration, so no display or sound card of the machine is ever used, and under the
# terminal guard, so no serial port of the machine is ever opened.
# CTest's timeout is a last resort for a wait that was never bounded, not a speed target: it must
# hold for the sanitizer build on a busy machine, where a case that starts whole programs one
# after another, or runs a thousand blocks of DSP, takes minutes (four at load 40).
set(RVV_TEST_TIMEOUT 900)
function(rvv_add_test name)
    cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(test_${name} ${srcs})
    target_link_libraries(test_${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock
                                                GTest::gtest_main rvv_warnings)
    target_compile_definitions(test_${name} PRIVATE
        RVV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        RVV_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        RVV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Every test runs in RVV_TEST_ENV, under the terminal guard whose log the suite checks
    # last. The environment is given by `env` in front of the program (the test discovery
    # would split an ENVIRONMENT list into properties of their own).
    add_dependencies(test_${name} rvv_tty_guard)
    set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${RVV_TEST_ENV}")
    gtest_discover_tests(test_${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${RVV_TEST_TIMEOUT} FIXTURES_REQUIRED tty_guard)
endfunction()

# rvv_forbid_links(<target> <forbidden target>...)
# Stops the configuration when <target> links any of the forbidden targets, directly or through
# the libraries it links: keeps one program's windows from pulling in the other's.
function(rvv_forbid_links target)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        if(current IN_LIST ARGN)
            message(FATAL_ERROR "${target} must not link ${current}")
        endif()
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND links ${iface})
        endif()
        list(APPEND queue ${links})
    endwhile()
endfunction()

# rvv_add_framed_test(<test name> <test program> <gtest filter> [ENV <variable=value>...]
#                     [TIMEOUT <seconds>])
# Runs the filtered cases of a test program once more under a real window frame (Xvfb with the
# openbox window manager, scripts/run-framed), where both are installed; elsewhere those cases
# run on the offscreen platform only. ENV adds to the tests' environment (a scale factor, the
# framed screen's size in RVV_FRAMED_SCREEN). TIMEOUT (default 180 s) is CTest's last resort,
# above every bounded wait of the cases as the sanitizer build on a busy machine stretches it.
find_program(RVV_XVFB Xvfb)
find_program(RVV_OPENBOX openbox)
find_program(RVV_XPROP xprop)
function(rvv_add_framed_test name program filter)
    cmake_parse_arguments(A "" "TIMEOUT" "ENV" ${ARGN})
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 180)
    endif()
    if(NOT RVV_XVFB OR NOT RVV_OPENBOX OR NOT RVV_XPROP)
        return()
    endif()
    add_test(NAME ${name}
             COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/run-framed $<TARGET_FILE:${program}>
                     --gtest_filter=${filter})
    # Alone: a loaded machine delays the window manager past what the placement waits for.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${RVV_TEST_ENV};${A_ENV}" TIMEOUT ${A_TIMEOUT}
                                            FIXTURES_REQUIRED tty_guard RUN_SERIAL TRUE)
endfunction()
