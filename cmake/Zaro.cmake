# Shared build helpers.

# A lean precompiled header of the Qt and standard headers every target uses,
# made once and reused by every library, module and program; the test areas
# share a second one that adds the test support's header. A precompiled
# header of Qt's headers with debug information is over 100 MB, so one per
# target filled gigabytes. A reusing target must compile with its owner's
# options (Qt's -fPIC comes last for programs too); GCC refuses a header made
# otherwise (-Winvalid-pch says so) and reads the headers as usual.
set(ZARO_PCH_HEADERS <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QVariant>
    <QtCore/QHash> <QtCore/QStringList> <cstdint> <cstring> <vector> <memory>)

# zaro_pch_owner(OWNER [LINK lib...] [HEADERS header...]): the target that
# makes a shared precompiled header, once per configuration.
function(zaro_pch_owner owner)
  cmake_parse_arguments(ARG "" "" "LINK;HEADERS" ${ARGN})
  if(TARGET ${owner})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch/${owner}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Owner of a shared precompiled header.\n")
  endif()
  add_library(${owner} OBJECT ${source})
  target_link_libraries(${owner} PRIVATE Qt6::Core ${ARG_LINK})
  target_precompile_headers(${owner} PRIVATE ${ZARO_PCH_HEADERS} ${ARG_HEADERS})
endfunction()

function(zaro_pch target)
  zaro_pch_owner(zaro_pch)
  target_precompile_headers(${target} REUSE_FROM zaro_pch)
endfunction()

# zaro_library(NAME [SHARED|STATIC] [DIRS dir...] [LINK lib...])
# Builds every .cpp/.h (and .c, .ui, .qrc) of the calling folder (and DIRS
# below it) into one library. Include paths start at the repository root.
function(zaro_library name)
  cmake_parse_arguments(ARG "SHARED;STATIC" "" "DIRS;LINK" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
            ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(d ${ARG_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
                      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.ui
                      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.qrc)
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

# zaro_bundle(NAME BUNDLE <folder name> IDENTIFIER <id> [PANE] [DIRS dir...] [LINK lib...]
#             [RESOURCES file-or-folder...])
# Builds the calling folder (and DIRS) into a Qt plugin module inside a bundle
# folder beside the program: bin/Plugins/<BUNDLE>.bundle, or with PANE
# bin/PreferencePanes/<BUNDLE>.prefPane. Info.json names the identifier and the
# module; RESOURCES are copied into the bundle after each build.
function(zaro_bundle name)
  cmake_parse_arguments(ARG "PANE" "BUNDLE;IDENTIFIER" "DIRS;LINK;RESOURCES" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(d ${ARG_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
                      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.qrc)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(ARG_PANE)
    set(dir ${CMAKE_BINARY_DIR}/bin/PreferencePanes/${ARG_BUNDLE}.prefPane)
  else()
    set(dir ${CMAKE_BINARY_DIR}/bin/Plugins/${ARG_BUNDLE}.bundle)
  endif()
  add_library(${name} MODULE ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  zaro_pch(${name})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${dir} PREFIX "lib")
  file(WRITE ${dir}/Info.json
       "{\"identifier\": \"${ARG_IDENTIFIER}\", \"executable\": \"lib${name}.so\"}\n")
  foreach(r ${ARG_RESOURCES})
    get_filename_component(abs ${r} ABSOLUTE)
    get_filename_component(leaf ${r} NAME)
    if(IS_DIRECTORY ${abs})
      add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${abs} ${dir}/${leaf})
    else()
      add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${abs} ${dir}/${leaf})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZARO_BUNDLES ${name})
endfunction()

# zaro_test_area(NAME LINK lib... [PERMISSIONS regex...] [HOSTILE regex...])
# One GoogleTest executable per area from every .cpp of the calling folder;
# the tests are named "NAME.<suite>.<test>" so that ctest -R NAME picks them.
# Value-parameterised cases keep gtest's own names (see zarotest::ParamName):
# CMake's "pretty" names put the printed parameter, bytes and all, into them.
#
# The regexes pick tests for a CTest label by the name after "NAME."
# ("<suite>.<test>", "<instantiation>/<suite>.<test>/<case>" for a
# parameterised one), matched from its start:
#   PERMISSIONS  tests whose outcome depends on file modes binding the user;
#                test.sh runs them again as an unprivileged user when it runs
#                as root (label "permissions").
#   HOSTILE      damaged, fuzzed and hostile input for the parsers; CI runs them
#                in a sanitizer build as well (label "hostile").
function(zaro_test_area name)
  cmake_parse_arguments(ARG "" "" "LINK;PERMISSIONS;HOSTILE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(exe test_${name})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE zaro_testsupport ${ARG_LINK})
  # The tests' own objects are most of a build folder: with line tables only
  # they take a third of the space and backtraces still name file and line.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  # Every test file sees the shared printers (QString first of all): a file
  # without them would print raw bytes, and gtest's printer templates would
  # differ between files, the linker keeping either.
  zaro_pch_owner(zaro_pch_tests LINK zaro_testsupport
                 HEADERS "${PROJECT_SOURCE_DIR}/tests/support/TestSupport.h")
  target_precompile_headers(${exe} REUSE_FROM zaro_pch_tests)
  gtest_discover_tests(${exe} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

  # Labels go on at ctest time, when the discovered names are known.
  set(script "")
  foreach(label PERMISSIONS HOSTILE)
    if(ARG_${label})
      list(JOIN ARG_${label} "|" alternatives)
      string(TOLOWER ${label} lower)
      string(APPEND script
        "    if(test MATCHES [==[^${name}\\.(${alternatives})]==])\n"
        "      list(APPEND labels ${lower})\n"
        "    endif()\n")
    endif()
  endforeach()
  if(script)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake")
    file(WRITE "${file}"
      "foreach(test IN LISTS ${exe}_TESTS)\n"
      "  set(labels)\n"
      "${script}"
      "  if(labels)\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  endif()
endfunction()
