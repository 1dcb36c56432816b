# trelvix_test_folder(<name> LIBS <targets...> [LABELS <labels...>] [STANDINS])
# Builds every *.cpp of the calling folder into one GoogleTest executable
# test_<name> and registers its tests with ctest. STANDINS: the stand-in
# makers' libraries are built first and found on TRELVIX_LIBRARY_PATH
# (STANDIN_LIBRARY_DIR names their folder).
function(trelvix_test_folder name)
  cmake_parse_arguments(T "STANDINS" "" "LIBS;LABELS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(test_${name} ${_sources})
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_${name} PRIVATE TRELVIX_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set(_library_path ${CMAKE_BINARY_DIR}/bin)
  if(T_STANDINS)
    add_dependencies(test_${name} standins)
    target_compile_definitions(test_${name} PRIVATE STANDIN_LIBRARY_DIR="${TRELVIX_STANDIN_DIR}")
    string(APPEND _library_path ":${TRELVIX_STANDIN_DIR}")
  endif()
  set(_props ENVIRONMENT "TRELVIX_LIBRARY_PATH=${_library_path}")
  if(T_LABELS)
    list(APPEND _props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${_props})
endfunction()
