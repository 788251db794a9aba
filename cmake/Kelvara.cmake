# kelvara_library(name folder DEPS ...): a static library of every .cpp in a folder
# (the folder's files are picked up automatically, so adding a file needs no CMake edit).
function(kelvara_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Tests: every tests/<folder>/*_test.cpp becomes one GoogleTest binary and one CTest test.
# The label comes from the file name: *_db_test.cpp -> db, *_gui_test.cpp -> gui,
# *_http_test.cpp -> http, *_e2e_test.cpp -> e2e, anything else -> unit.
function(kelvara_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_target ${folder}_${_n})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE kelvara_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
    set(_label unit)
    if(_n MATCHES "_db_test$")
      set(_label db)
    elseif(_n MATCHES "_gui_test$")
      set(_label gui)
    elseif(_n MATCHES "_http_test$")
      set(_label http)
    elseif(_n MATCHES "_e2e_test$")
      set(_label e2e)
    endif()
    add_test(NAME ${_target} COMMAND ${_target})
    set_tests_properties(${_target} PROPERTIES LABELS "${_label}" TIMEOUT 600
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELVARA_SOURCE_DIR=${CMAKE_SOURCE_DIR};KELVARA_BUILD_DIR=${CMAKE_BINARY_DIR}")
  endforeach()
endfunction()
