# A Windows build is packed as a .zip of its install rules, in a folder of its own name
# (`cpack --preset windows`, which the windows workflow runs): nothing below is Windows'.
if(WIN32)
  set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
  set(CPACK_PACKAGE_VENDOR "the ZUL70 authors")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64")
  # One folder named as the .zip, so that unpacking it never scatters files among others.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)  # with the cross toolchain's strip
  include(CPack)
  return()
endif()

# The .deb and the .tar.gz, made by CPack from the install rules (`cpack --preset package`).
# The .deb also carries what Debian asks of every package: the copyright file in the
# machine-readable format and the changelog of a native package, both made here from
# LICENSE and CHANGELOG.md. They belong to the component "debian", which a plain
# `cmake --install` and the .tar.gz leave out.

set(ZUL_MAINTAINER "ZUL70 authors <maintainers@zul70.invalid>")
set(debian "${PROJECT_BINARY_DIR}/debian")

# /usr/share/doc/zul70/copyright: LICENSE's notice and text as one Files paragraph.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission.*)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the MIT licence text")
endif()
set(copyright_holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" licence_text)
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REGEX REPLACE "\n" "\n " licence_text "${licence_text}")
file(CONFIGURE OUTPUT "${debian}/copyright" @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@
Upstream-Contact: @ZUL_MAINTAINER@

Files: *
Copyright: @copyright_holders@
License: Expat
 @licence_text@
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")

# /usr/share/doc/zul70/changelog.gz, compressed as Debian asks: -9, and no name or time in it.
zul_debian_changelog("${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${debian}/changelog"
                     "${PROJECT_NAME}" "${ZUL_MAINTAINER}")
set(debian_files "${debian}/copyright")
if(ZUL_GZIP)
  add_custom_command(OUTPUT "${debian}/changelog.gz"
                     COMMAND "${ZUL_GZIP}" -9nkf "${debian}/changelog"
                     DEPENDS "${debian}/changelog"
                     COMMENT "Compressing the Debian changelog"
                     VERBATIM)
  add_custom_target(debian-changelog ALL DEPENDS "${debian}/changelog.gz")
  list(APPEND debian_files "${debian}/changelog.gz")
endif()
install(FILES ${debian_files} DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "the ZUL70 authors")
set(CPACK_PACKAGE_CONTACT "${ZUL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"ZUL70 reads the configuration ZUL.CFG in the current directory and writes,
for each directory of a multi-directory file listing, a header file: a box
of seven rows in code page 437 line characters, with colour codes such as
@X07 as plain text, that shows the title and subtitle, the directory's
number and description, the number of files in its listing, their total
size in thousands of bytes and the date of the run.

ZUL70X is the same program, but its headers end the last row with CR LF.
The configuration and the listings are DOS text files (CR LF line ends).

zul, the companion program, draws a header in its colours on a terminal
or as a web page (zul view), and makes a dry run of ZUL70 that writes
nothing and tells what the run would do and what in the set-up looks
wrong (zul check).")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zul70_1.0.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A cross build is packed for the architecture it was built for (its toolchain file names
# it), not for the build machine's, which is CPack's default; dpkg-shlibdeps then works the
# Depends out from that architecture's libraries, as DEB_HOST_ARCH tells it.
if(CMAKE_CROSSCOMPILING AND ZUL_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${ZUL_DEBIAN_ARCHITECTURE}")
endif()

# Per generator: the .deb installs the "debian" component as well as the default one.
# Two builds of the same commit, in other folders and at other times, make the same bytes:
# every date in the packages is SOURCE_DATE_EPOCH, which CPack honours; when the builder sets
# none, it is the date of the commit built, or the release date outside a git checkout. The
# modes are the same whatever the umask (cmake/package_modes.cmake, and for the .deb's own
# members cmake/package_deb_headers.cmake); the .deb's entries are sorted and owned by root
# already, and the .tar.gz is packed again so (cmake/package_tarball.cmake).
# The release date's midnight UTC in seconds since 1970, by the civil calendar's days: March
# counted as the year's first month, so that February's leap day falls at its end.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" release_date "${ZUL_RELEASE_DATE}")
math(EXPR year "${CMAKE_MATCH_1}")
math(EXPR month "${CMAKE_MATCH_2}")
math(EXPR day "${CMAKE_MATCH_3}")
if(month LESS_EQUAL 2)
  math(EXPR year "${year} - 1")
  math(EXPR month "${month} + 9")
else()
  math(EXPR month "${month} - 3")
endif()
math(EXPR ZUL_RELEASE_EPOCH
     "(${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400
       + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468) * 86400")
find_package(Git QUIET)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package_deb_headers.cmake"
                              "${PROJECT_SOURCE_DIR}/cmake/package_tarball.cmake")

# The .tar.gz unpacks anywhere, so its manual pages name their paths under the folder it was
# unpacked in (see cmake/man_page_install.cmake).
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/cpack_project_config.cmake" @ONLY CONTENT
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @ZUL_RELEASE_EPOCH@)
  if(EXISTS [[@GIT_EXECUTABLE@]])
    execute_process(COMMAND [[@GIT_EXECUTABLE@]] log -1 --format=%ct
                    WORKING_DIRECTORY [[@PROJECT_SOURCE_DIR@]]
                    OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_date MATCHES \"^[0-9]+$\")
      set(ENV{SOURCE_DATE_EPOCH} \"\${commit_date}\")
    endif()
  endif()
endif()
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} \"${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}\")
endif()
if(CPACK_GENERATOR STREQUAL \"DEB\")
  set(CPACK_INSTALL_CMAKE_PROJECTS
      \"@PROJECT_BINARY_DIR@;@PROJECT_NAME@;Unspecified;/\"
      \"@PROJECT_BINARY_DIR@;@PROJECT_NAME@;debian;/\")
endif()
if(CPACK_GENERATOR STREQUAL \"TGZ\")
  set(ENV{ZUL_MANUAL_PATHS} unpacked)
else()
  unset(ENV{ZUL_MANUAL_PATHS})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/cpack_project_config.cmake")

include(CPack)
