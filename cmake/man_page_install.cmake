# Run by `cmake --install` and by CPack for each manual page: puts the doc directory of the
# prefix being installed to into the page, compresses it with gzip -9n (no name or time in
# it, so that a rebuild makes the same bytes) and installs it.
#   ZUL_PAGE_TEMPLATE     the page with only @ZUL_DOC_DIR@ and @ZUL_DOC_DIR_NOTE@ left
#   ZUL_PAGE_STAGED       where the finished page is made, in the build tree
#   ZUL_PAGE_DESTINATION  the man<SECTION> directory, relative to the prefix or absolute
#   ZUL_PAGE_DOC_DIR      the doc directory, relative to the prefix or absolute
#   ZUL_GZIP              gzip, or empty to install the page as it is
# In the .tar.gz (ZUL_MANUAL_PATHS=unpacked in the environment, as the CPack configuration
# sets it) the prefix is wherever the archive is unpacked, so the page names the directory
# under a placeholder folder and says what the folder is.

foreach(directory ZUL_PAGE_DESTINATION ZUL_PAGE_DOC_DIR)
  if(NOT IS_ABSOLUTE "${${directory}}")
    set(${directory} "${CMAKE_INSTALL_PREFIX}/${${directory}}")
  endif()
endforeach()

set(ZUL_DOC_DIR "${ZUL_PAGE_DOC_DIR}")
set(ZUL_DOC_DIR_NOTE [[.\" The doc directory is the installed one.]])
if("$ENV{ZUL_MANUAL_PATHS}" STREQUAL "unpacked")
  file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}" "${ZUL_PAGE_DOC_DIR}")
  set(ZUL_DOC_DIR "\\fIfolder\\fP/${relative}")
  set(ZUL_DOC_DIR_NOTE "Here \\fIfolder\\fP is the folder the archive was unpacked in.")
endif()

configure_file("${ZUL_PAGE_TEMPLATE}" "${ZUL_PAGE_STAGED}" @ONLY)
set(page "${ZUL_PAGE_STAGED}")
if(ZUL_GZIP)
  execute_process(COMMAND "${ZUL_GZIP}" -9nkf "${ZUL_PAGE_STAGED}" COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND page ".gz")
endif()
file(INSTALL DESTINATION "${ZUL_PAGE_DESTINATION}" TYPE FILE FILES "${page}")
