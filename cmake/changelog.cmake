# CHANGELOG.md is the one place where a change is written down; the release date in the
# manual page and the Debian changelog of the package are read from it. A version's entry is
# a heading "## [X.Y.Z] - YYYY-MM-DD" followed by its items ("- " lines and their indented
# continuation lines) under "### " headings.

# zul_release_date(<changelog.md> <version> <variable>): the date of the version's entry. A
# version without an entry stops the configuration, so that no release goes out undescribed.
function(zul_release_date markdown version out)
  file(STRINGS "${markdown}" lines REGEX "^## ")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## \\[([0-9.]+)\\] - ([0-9-]+)$" AND CMAKE_MATCH_1 STREQUAL version)
      set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${markdown}")
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${version}] - YYYY-MM-DD\"")
endfunction()

# The English weekday of a date, which a Debian changelog's trailer line carries. Sakamoto's
# method: a fixed offset per month, January and February counted with the year before.
function(_zul_weekday year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday
       "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${weekday} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# One Debian changelog entry: the header line, the items, the trailer with the date.
function(_zul_debian_entry package maintainer version date items out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "CHANGELOG.md: version ${version} has the date '${date}', not YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "${CMAKE_MATCH_2}")  # without its leading zero
  set(day ${CMAKE_MATCH_3})
  if(items STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md: version ${version} lists no change")
  endif()
  _zul_weekday(${year} ${month} ${day} weekday)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR index "${month} - 1")
  list(GET months ${index} month_name)
  string(CONCAT entry
         "${package} (${version}) unstable; urgency=medium\n\n"
         "${items}\n"
         " -- ${maintainer}  ${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000\n")
  set(${out} "${entry}" PARENT_SCOPE)
endfunction()

# zul_debian_changelog(<changelog.md> <output> <package> <maintainer>): the Debian form of
# CHANGELOG.md, which a native package ships as changelog.gz. One entry for each released
# version, newest first, its items as "  * " items without Markdown's backquotes; the
# "### " headings, other text and the Unreleased section are left out.
function(zul_debian_changelog markdown output package maintainer)
  # Lines as a list: the text's own semicolons stand in as another byte meanwhile.
  string(ASCII 1 semicolon)
  file(READ "${markdown}" text)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(entries "")  # the entries so far, each followed by an empty line
  set(version "")
  foreach(line IN LISTS lines ITEMS "## end")
    if(line MATCHES "^## ")
      if(NOT version STREQUAL "")
        _zul_debian_entry("${package}" "${maintainer}" "${version}" "${date}" "${items}" entry)
        string(APPEND entries "${entry}\n")
      endif()
      set(version "")
      set(items "")
      if(line MATCHES "^## \\[([0-9.]+)\\] - (.*)$")
        set(version "${CMAKE_MATCH_1}")
        set(date "${CMAKE_MATCH_2}")
      endif()
    elseif(NOT version STREQUAL "")
      string(REPLACE "`" "" line "${line}")
      if(line MATCHES "^- (.*)$")
        string(APPEND items "  * ${CMAKE_MATCH_1}\n")
      elseif(line MATCHES "^  +(.*)$" AND NOT items STREQUAL "")
        string(APPEND items "    ${CMAKE_MATCH_1}\n")
      endif()
    endif()
  endforeach()
  if(entries STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md: no released version")
  endif()
  string(REGEX REPLACE "\n$" "" text "${entries}")
  string(REPLACE "${semicolon}" ";" text "${text}")
  # Through a copy, so that the file, and what is made from it, change only with the text.
  file(WRITE "${output}.new" "${text}")
  file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.new")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${markdown}")
endfunction()
