# The version resource of a Windows program: what its Properties show (product, file and
# product version, the copyright and the licence), made with windres from
# src/version_resource.rc.in, so that a sysop can tell which release a program is.
enable_language(RC)

file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" ZUL_RESOURCE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT ZUL_RESOURCE_COPYRIGHT)
  message(FATAL_ERROR "LICENSE: no copyright line for the version resource")
endif()

# zul_version_resource(<target> <description>): the target carries the resource, its
# description as the file's.
function(zul_version_resource target description)
  set(ZUL_RESOURCE_PROGRAM "${target}")
  set(ZUL_RESOURCE_DESCRIPTION "${description}")
  set(rc "${PROJECT_BINARY_DIR}/version_resource/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/src/version_resource.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()
