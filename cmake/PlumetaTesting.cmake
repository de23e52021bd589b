# korvel_add_test(<name> SOURCES <files…> LIBS <targets…> [LABELS <labels…>] [TIMEOUT <s>]
#                 [LOCKS <resources…>])
# One GoogleTest executable, its cases registered with ctest one by one.
# Label "gui": needs the X server that scripts/test starts. Label "long": skipped by CI.
# LOCKS: machine-wide resources (such as the loop devices) that its cases must not share with other
# tests running at the same time; ctest runs the holders of one lock one after another.
function(korvel_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    PLUMETA_RESOURCES_DIR="${PLUMETA_RESOURCES_DIR}"
    PLUMETA_FIXTURES_DIR="${PLUMETA_FIXTURES_DIR}"
    PLUMETA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Mesa's software renderer starts a pool of render threads with every GL context; for the small
  # frames of a test that start-up costs far more than the drawing (seconds per test), and tests run
  # many at once anyway. One thread per context. Other tests ignore the variable.
  set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT LP_NUM_THREADS=1)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_LOCKS)
    list(APPEND props RESOURCE_LOCK "${T_LOCKS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${props})
endfunction()
