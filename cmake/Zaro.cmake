# Shared build helpers.

# A lean precompiled header of the Qt and standard headers every target uses.
function(zaro_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QVariant>
    <QtCore/QHash> <QtCore/QStringList> <cstdint> <cstring> <vector> <memory>)
endfunction()

# zaro_library(NAME [SHARED|STATIC] [DIRS dir...] [LINK lib...])
# Builds every .cpp/.h of the calling folder (and DIRS below it) into one
# library. Include paths start at the repository root.
function(zaro_library name)
  cmake_parse_arguments(ARG "SHARED;STATIC" "" "DIRS;LINK" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
            ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(d ${ARG_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
                      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.ui)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(ARG_STATIC)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} SHARED ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  zaro_pch(${name})
endfunction()

# zaro_test_area(NAME LINK lib...)
# One GoogleTest executable per area from every .cpp of the calling folder;
# the tests are named "NAME.<suite>.<test>" so that ctest -R NAME picks them.
# Value-parameterised cases keep gtest's own names (see zarotest::ParamName):
# CMake's "pretty" names put the printed parameter, bytes and all, into them.
function(zaro_test_area name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(exe test_${name})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE zaro_testsupport ${ARG_LINK})
  zaro_pch(${exe})
  # Every test file sees the shared printers (QString first of all): a file
  # without them would print raw bytes, and gtest's printer templates would
  # differ between files, the linker keeping either.
  target_precompile_headers(${exe} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/TestSupport.h")
  gtest_discover_tests(${exe} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
