# What `cmake --install` and the packages put where. A program is one zul_install_program
# call and its manual page one zul_install_man_page call; everything lands under the
# GNUInstallDirs directories.

# Directories the install makes are 0755 whatever the umask, as a package's must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(ZUL_GZIP gzip DOC "gzip, to compress the manual pages as Debian asks")

# A relative symbolic link <name> -> <target> in <destination>, made in the build tree and
# installed as a link, so that an unpacked package or a moved prefix still resolves it.
function(_zul_install_link target name destination)
  set(folder "${PROJECT_BINARY_DIR}/install-links/${destination}")
  file(MAKE_DIRECTORY "${folder}")
  file(CREATE_LINK "${target}" "${folder}/${name}" SYMBOLIC)
  install(FILES "${folder}/${name}" DESTINATION "${destination}")
endfunction()

# zul_install_program(<target>): the program into the bindir and, when its name has capitals,
# its lower-case name as a link beside it, since that is what a Linux user types.
function(zul_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  string(TOLOWER "${target}" lower)
  if(NOT lower STREQUAL target)
    _zul_install_link("${target}" "${lower}" "${CMAKE_INSTALL_BINDIR}")
  endif()
endfunction()

# zul_man_page_system(posix|windows): the marks a manual page puts around what is for one
# system only, set so that the other system's parts are left out: the parts for this system
# are kept between two comments, the others between .ig and .., which roff skips.
macro(zul_man_page_system system)
  set(ZUL_POSIX_ONLY [[.ig]])
  set(ZUL_POSIX_END [[..]])
  set(ZUL_WINDOWS_ONLY [[.ig]])
  set(ZUL_WINDOWS_END [[..]])
  if("${system}" STREQUAL "posix")
    set(ZUL_POSIX_ONLY [[.\" For POSIX systems:]])
    set(ZUL_POSIX_END [[.\" End of what is for POSIX systems.]])
  else()
    set(ZUL_WINDOWS_ONLY [[.\" For Windows:]])
    set(ZUL_WINDOWS_END [[.\" End of what is for Windows.]])
  endif()
endmacro()

# zul_install_man_page(<NAME.SECTION.in> [ALIASES <name>...]): the page with @VARIABLES@ put
# in (the version, the release date, the doc directory), compressed with gzip -9n where gzip
# is found, into man<SECTION>; every alias becomes a link to it in the same section, so that
# `man <alias>` shows the same page. The doc directory is the one of the prefix the page is
# installed under, `cmake --install --prefix` included, so it is put in at install time; in
# the .tar.gz, which unpacks anywhere, it is written under the folder it was unpacked in.
function(zul_install_man_page source)
  cmake_parse_arguments(PARSE_ARGV 1 page "" "" "ALIASES")
  get_filename_component(page_name "${source}" NAME_WLE)  # NAME.SECTION
  string(REGEX MATCH "[^.]+$" section "${page_name}")
  # Everything but the doc directory now; its placeholders stay for the install.
  set(template "${PROJECT_BINARY_DIR}/man/${page_name}.in")
  set(ZUL_DOC_DIR "@ZUL_DOC_DIR@")
  set(ZUL_DOC_DIR_NOTE "@ZUL_DOC_DIR_NOTE@")
  zul_man_page_system(posix)
  configure_file("${source}" "${template}" @ONLY)
  # The page as the default prefix installs it, to be read in the build tree with man -l.
  set(ZUL_DOC_DIR "${CMAKE_INSTALL_FULL_DOCDIR}")
  set(ZUL_DOC_DIR_NOTE [[.\" The doc directory is the one the build's prefix installs to.]])
  configure_file("${template}" "${PROJECT_BINARY_DIR}/man/${page_name}" @ONLY)
  set(destination "${CMAKE_INSTALL_MANDIR}/man${section}")
  set(suffix "")
  if(ZUL_GZIP)
    set(suffix ".gz")
  endif()
  set(installed_name "${page_name}${suffix}")
  install(CODE "
    set(ZUL_PAGE_TEMPLATE [[${template}]])
    set(ZUL_PAGE_STAGED [[${PROJECT_BINARY_DIR}/man/installed/${page_name}]])
    set(ZUL_PAGE_DESTINATION [[${destination}]])
    set(ZUL_PAGE_DOC_DIR [[${CMAKE_INSTALL_DOCDIR}]])
    set(ZUL_GZIP [[${ZUL_GZIP}]])
    include([[${PROJECT_SOURCE_DIR}/cmake/man_page_install.cmake]])")
  foreach(alias IN LISTS page_ALIASES)
    _zul_install_link("${installed_name}" "${alias}.${section}${suffix}" "${destination}")
  endforeach()
endfunction()
