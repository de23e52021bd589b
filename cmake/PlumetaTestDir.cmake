# korvel_test_dir(<sub> LIBS <targets…>)
# Every *Test.cpp below the calling folder becomes an executable of its own, so that one file that
# does not build never hides another's results. *GuiTest.cpp carry the label "gui" (an X server is
# needed), *LongTest.cpp the label "long" (skipped by CI). A line "// ctest-lock: <name>" in a test
# source makes its cases hold that lock (see korvel_add_test). Sources in support/ folders form a
# library that every test of the folder links.
function(korvel_test_dir sub)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  set(libs ${T_LIBS})
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*/support/*.cpp)
  if(support)
    add_library(${sub}_test_support STATIC ${support})
    target_include_directories(${sub}_test_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${sub}_test_support PUBLIC ${libs} korvel_test_fixtures GTest::gtest GTest::gmock)
    target_compile_definitions(${sub}_test_support PUBLIC
      PLUMETA_RESOURCES_DIR="${PLUMETA_RESOURCES_DIR}" PLUMETA_FIXTURES_DIR="${PLUMETA_FIXTURES_DIR}"
      PLUMETA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set(libs ${sub}_test_support ${libs})
  endif()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(labels "")
    set(locks "")
    if(name MATCHES "GuiTest$")
      # One X server serves every gui test, and its root window (properties, stacking) is shared:
      # they run one at a time.
      set(labels gui)
      set(locks x-server)
    elseif(name MATCHES "LongTest$")
      set(labels long)
    endif()
    file(STRINGS ${src} lock_lines REGEX "^// ctest-lock: [a-z-]+")
    foreach(line ${lock_lines})
      string(REGEX REPLACE "^// ctest-lock: ([a-z-]+).*$" "\\1" lock "${line}")
      list(APPEND locks ${lock})
    endforeach()
    korvel_add_test(${sub}_${name} SOURCES ${src} LIBS ${libs} korvel_test_fixtures LABELS ${labels} LOCKS ${locks})
  endforeach()
endfunction()
