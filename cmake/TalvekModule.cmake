# talvek_module(NAME DIRS dir... [DEPS target...] [NO_GLOB_RECURSE])
# One static library made of every .cpp/.h directly inside the given source
# directories, so adding a file needs no CMake edit.
function(talvek_module name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# talvek_tests(DIR dir DEPS target... [LABELS label...])
# One executable per tests/<dir>/*_test.cpp, registered with CTest.
function(talvek_tests)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${ARG_DIR}/*_test.cpp)
  foreach(test_src IN LISTS tests)
    get_filename_component(test_name ${test_src} NAME_WE)
    add_executable(${test_name} ${test_src})
    target_link_libraries(${test_name} PRIVATE ${ARG_DEPS} talvek_test_support Qt6::Test)
    add_test(NAME ${test_name} COMMAND ${test_name})
    set_tests_properties(${test_name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVEK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    # A test that cannot run at all (QSKIP in initTestCase: no reference
    # service, no session bus) shows as skipped, never as passed. A skip in
    # any other function leaves the verdict to the exit code, so it cannot
    # hide a failure beside it.
    set_tests_properties(${test_name} PROPERTIES
      SKIP_REGULAR_EXPRESSION "SKIP +: [A-Za-z0-9_]+::initTestCase\\(\\)")
  endforeach()
endfunction()
