# Shared helpers: one static library per source folder, one test executable per folder.

set(OMBREL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)

add_library(ombrel_options INTERFACE)
target_compile_options(ombrel_options INTERFACE ${OMBREL_WARNINGS})
if(OMBREL_WERROR)
  target_compile_options(ombrel_options INTERFACE -Werror)
endif()
if(OMBREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ombrel_library(<folder> [DEPS libs...])
# Builds every .cpp under src/<folder> into ombrel_<folder> (slashes become underscores).
function(ombrel_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(NOT sources)
    # A folder whose first sources have not landed yet.
    add_library(ombrel_${name} INTERFACE)
    target_include_directories(ombrel_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(ombrel_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(ombrel_${name} STATIC ${sources})
  target_include_directories(ombrel_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(ombrel_${name} PUBLIC ${ARG_DEPS} PRIVATE ombrel_options ${ARG_PRIVATE_DEPS})
endfunction()

# ombrel_tests(<folder> [DEPS libs...] [LABELS labels...])
# Builds every *_test.cpp under tests/<folder> into <folder>_tests and registers it with CTest,
# each test carrying the labels.
function(ombrel_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  # main() comes from the test support library (support/test_main.cpp).
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} ombrel_test_support ombrel_options
                        GTest::gmock GTest::gtest)
  # Tests that run Debian's Wine have a suite or test name that begins with "RealWine" and
  # carry the label "wine", so that `ctest -LE wine` gives a fast loop.
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    TEST_FILTER "-RealWine*:*.RealWine*"
    PROPERTIES ENVIRONMENT "OMBREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}" LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    TEST_FILTER "RealWine*:*.RealWine*"
    TEST_LIST ${name}_wine_tests
    PROPERTIES ENVIRONMENT "OMBREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}" LABELS wine
    DISCOVERY_TIMEOUT 60)
endfunction()
