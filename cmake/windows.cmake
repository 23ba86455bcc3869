# The Windows build (see cmake/mingw-w64-x86_64.cmake): the two console
# programs, the zip users download, and the unit tests, which run under
# Wine here.

# A version resource in each program (Properties, Details): the product,
# the version, the licence's copyright line and what the program is.
enable_language(RC)
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE MORIVEN_COPYRIGHT
     REGEX "^Copyright " LIMIT_COUNT 1)
function(moriven_version_resource target description)
  set(MORIVEN_RC_NAME ${target})
  set(MORIVEN_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
moriven_version_resource(moriven
  "MORIVEN: conjugated forms of 行く, 来る and する for a KOV dictionary")
moriven_version_resource(kovdump "kovdump: KOV dictionary dump and check")

# cpack -G ZIP: the stripped programs and what a Windows user reads, made
# for Notepad (cmake/notepad_text.cmake): the README and the docs pages as
# text with CR LF line ends (the README after a Windows quick start), the
# manual pages formatted as text, the
# example word file and the licence.
find_program(MORIVEN_GROFF groff REQUIRED)
set(MORIVEN_NOTEPAD_DIR ${CMAKE_BINARY_DIR}/notepad)
set(MORIVEN_NOTEPAD_TEXTS)
# An optional fourth argument names a text put before it.
function(moriven_notepad_text source target kind)
  set(output ${MORIVEN_NOTEPAD_DIR}/${target})
  set(first)
  set(first_depends)
  if(ARGC GREATER 3)
    set(first -DFIRST=${CMAKE_SOURCE_DIR}/${ARGV3})
    set(first_depends ${CMAKE_SOURCE_DIR}/${ARGV3})
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${source}
            -DOUT=${output} -DKIND=${kind} -DGROFF=${MORIVEN_GROFF} ${first}
            -P ${CMAKE_SOURCE_DIR}/cmake/notepad_text.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${first_depends}
            ${CMAKE_SOURCE_DIR}/cmake/notepad_text.cmake
    VERBATIM)
  set(MORIVEN_NOTEPAD_TEXTS ${MORIVEN_NOTEPAD_TEXTS} ${output} PARENT_SCOPE)
endfunction()
# The README a Windows user opens begins with what to do on Windows.
moriven_notepad_text(README.md README.txt markdown
                     cmake/windows_quick_start.txt)
moriven_notepad_text(LICENSE LICENSE.txt markdown)
moriven_notepad_text(docs/moriven.1 moriven.txt manual)
moriven_notepad_text(docs/kovdump.1 kovdump.txt manual)
file(GLOB MORIVEN_DOC_PAGES RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/docs/*.md)
foreach(page ${MORIVEN_DOC_PAGES})
  get_filename_component(name ${page} NAME_WE)
  moriven_notepad_text(${page} docs/${name}.txt markdown)
endforeach()
add_custom_target(notepad_texts ALL DEPENDS ${MORIVEN_NOTEPAD_TEXTS})

install(TARGETS moriven kovdump RUNTIME DESTINATION .)
install(DIRECTORY ${MORIVEN_NOTEPAD_DIR}/ DESTINATION .)
# A word file's bytes are its own: Shift_JIS with CR LF already.
install(FILES examples/words.txt DESTINATION examples)
set(CPACK_STRIP_FILES TRUE)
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
moriven_reach_every_layer(moriven_tests)
# GCC 12 sees overlapping copies in std::string's inlined operator+ that
# cannot happen (a false positive at -O3).
target_compile_options(moriven_tests PRIVATE -Wno-restrict)
add_dependencies(moriven_tests moriven kovdump)
target_compile_definitions(moriven_tests PRIVATE
  MORIVEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME moriven_tests COMMAND moriven_tests)
