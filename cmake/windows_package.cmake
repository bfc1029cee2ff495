# What the .zip gives a Windows user besides the programs: the manual pages as HTML (made
# with mandoc, since Windows has no man) and WINDOWS.txt, the short guide to running the
# programs there, with the CR LF line ends Notepad and every DOS tool expect.
include(cmake/changelog.cmake)
zul_release_date(CHANGELOG.md ${PROJECT_VERSION} ZUL_RELEASE_DATE)
set(ZUL_DOC_DIR ".")  # the example is in the folder the .zip unpacks to

set(windows_docs "${PROJECT_BINARY_DIR}/windows-docs")
# The title's underline is as long as the title with its version.
string(LENGTH "ZUL70 ${PROJECT_VERSION} for Windows" title_length)
string(REPEAT "=" ${title_length} ZUL_WINDOWS_TITLE_UNDERLINE)
configure_file(docs/WINDOWS.txt.in "${windows_docs}/WINDOWS.txt" @ONLY NEWLINE_STYLE CRLF)
install(FILES "${windows_docs}/WINDOWS.txt" DESTINATION .)

find_program(ZUL_MANDOC mandoc DOC "mandoc, to make the manual pages into HTML")
if(NOT ZUL_MANDOC)
  message(WARNING "No mandoc: the Windows package goes without its manual pages")
  return()
endif()
include(cmake/zul_install.cmake)
zul_man_page_system(windows)  # the pages as a Windows user reads them
foreach(page ZUL70.1 zul.1)
  configure_file(docs/${page}.in "${windows_docs}/${page}" @ONLY)
  string(REGEX REPLACE "\\.1$" ".html" html "${page}")
  # mandoc writes to standard output only: the build's shell takes it to the file.
  add_custom_command(OUTPUT "${windows_docs}/${html}"
                     COMMAND "${ZUL_MANDOC}" -Thtml -Oman=%N.html -Wwarning,stop "${windows_docs}/${page}"
                             > "${windows_docs}/${html}"
                     DEPENDS "${windows_docs}/${page}"
                     COMMENT "Making the manual page ${page} into ${html}")
  add_custom_target(html-${page} ALL DEPENDS "${windows_docs}/${html}")
  install(FILES "${windows_docs}/${html}" DESTINATION .)
endforeach()
