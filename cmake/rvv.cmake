# Helpers shared by every folder: one library per folder, one test program per test folder.

add_library(rvv_warnings INTERFACE)
target_compile_options(rvv_warnings INTERFACE -Wall -Wextra -Wpedantic)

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
# ALSA configuration, so no display or sound card of the machine is ever used.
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
    gtest_discover_tests(test_${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${RVV_TEST_ENV}" TIMEOUT 300)
endfunction()
