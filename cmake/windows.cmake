# The Windows build (see cmake/mingw-w64-x86_64.cmake): the two console
# programs, the zip users download, and the unit tests, which run under
# Wine here.

# cpack -G ZIP: the programs, the README and the licence in one folder.
install(TARGETS moriven kovdump RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME moriven-${PROJECT_VERSION}-windows-x64)
include(CPack)

if(NOT MORIVEN_TESTS)
  return()
endif()

# GoogleTest built for the target from its source (Debian's libgtest-dev).
set(MORIVEN_GTEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's source, built for the target")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${MORIVEN_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)

# The unit tests that need no POSIX system. The end-to-end tests under
# tests/ start the Linux programs through pseudo-terminals and fork;
# scripts/windows compares the Windows programs with them instead.
file(GLOB_RECURSE MORIVEN_TEST_SOURCES CONFIGURE_DEPENDS src/*_test.cc)
list(FILTER MORIVEN_TEST_SOURCES EXCLUDE REGEX "_posix_test\\.cc$")
set(MORIVEN_POSIX_ONLY_TESTS
  src/app/word_source_test.cc          # pipes, mkstemp
  src/platform/console_test.cc         # pipes, /dev/full
  src/platform/path_test.cc            # POSIX path forms
  src/platform/terminal_text_test.cc   # locales, pipes
  src/text/sjis_literal_test.cc        # checked against iconv
)
foreach(test ${MORIVEN_POSIX_ONLY_TESTS})
  list(REMOVE_ITEM MORIVEN_TEST_SOURCES ${CMAKE_SOURCE_DIR}/${test})
endforeach()

enable_testing()
add_executable(moriven_tests ${MORIVEN_TEST_SOURCES})
target_link_libraries(moriven_tests PRIVATE moriven_app gmock gtest_main)
target_include_directories(moriven_tests PRIVATE tests)
# GCC 12 sees overlapping copies in std::string's inlined operator+ that
# cannot happen (a false positive at -O3).
target_compile_options(moriven_tests PRIVATE -Wno-restrict)
add_dependencies(moriven_tests moriven kovdump)
target_compile_definitions(moriven_tests PRIVATE
  MORIVEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME moriven_tests COMMAND moriven_tests)
