# Makes a text a Windows user can open in Notepad: CR LF line ends, and
# links to the other pages named as the files that stand beside it in the
# zip.
#   cmake -DIN=FILE -DOUT=FILE -DKIND=markdown|manual [-DGROFF=PATH]
#         [-DFIRST=FILE] -P cmake/notepad_text.cmake
# FIRST is plain text put before the converted one (the README's Windows
# quick start).
# A manual page is formatted by groff as plain UTF-8 text, without the
# overstrikes and escapes of a terminal.
if(KIND STREQUAL "manual")
  execute_process(
    COMMAND ${GROFF} -man -Tutf8 -P-cbou ${IN}
    OUTPUT_VARIABLE text
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "groff failed on ${IN}: ${errors}")
  endif()
else()
  file(READ ${IN} text)
  # [name](docs/page.md) in the README, [name](page.md) between pages,
  # [name](../README.md) back: the .txt files of the zip.
  string(REGEX REPLACE "\\]\\(docs/([A-Za-z_]+)\\.md" "](docs\\\\\\1.txt" text
         "${text}")
  string(REGEX REPLACE "\\]\\(([A-Za-z_]+)\\.md" "](\\1.txt" text "${text}")
  string(REPLACE "](../README.md" "](..\\README.txt" text "${text}")
  # A page that is not in the zip: named as it stands in the source.
  string(REGEX REPLACE "\\]\\(\\.\\./([A-Za-z_/]+)\\.md\\)"
         "] (\\1.md in the source tree)" text "${text}")
  string(REPLACE "](examples/words.txt)" "](examples\\words.txt)" text
         "${text}")
  string(REPLACE "[Windows](#windows)" "\"Windows\" (near the end)" text
         "${text}")
endif()
if(FIRST)
  file(READ ${FIRST} first)
  string(PREPEND text "${first}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
