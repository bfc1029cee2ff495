# The code is in layers, each a library of its own: platform, conventions, generator and
# companion, each seeing only the layers below it. A source names another file by its layer
# and name ("conventions/text.h"), so the include root cannot be src/: that would show every
# layer to every other. Each layer gets an include root of its own in the build tree instead,
# holding one entry named after the layer that leads to its source folder. The root is a
# PUBLIC include directory of the layer's library, so the layers linked above it see it and
# the layers below it do not: an include upward fails to compile.
#
# The entry is a symbolic link, which both the Linux build and the mingw-w64 cross build,
# which runs on Linux, can follow. Where links cannot be made (a native Windows build without
# the privilege), the layer's headers are copied there instead, and a change to them asks
# for a new configuration so that the copies keep up.

function(zul_layer_include_root target layer)
  set(root "${PROJECT_BINARY_DIR}/layers/${layer}")
  set(source "${PROJECT_SOURCE_DIR}/src/${layer}")
  set(entry "${root}/${layer}")
  file(MAKE_DIRECTORY "${root}")
  if(IS_SYMLINK "${entry}")
    file(READ_SYMLINK "${entry}" target_now)
    if(target_now STREQUAL source)
      target_include_directories(${target} PUBLIC "${root}")
      return()
    endif()
  endif()
  file(REMOVE_RECURSE "${entry}")
  file(CREATE_LINK "${source}" "${entry}" RESULT linked SYMBOLIC)
  if(NOT linked EQUAL 0)
    # Every header of the layer, those in its subfolders too (the kernels' generic code), each
    # at its place below the entry, as the link would show it.
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${source}/*.h")
    file(COPY "${source}/" DESTINATION "${entry}" FILES_MATCHING PATTERN "*.h")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                             ${headers})
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# Each system's platform code lives in the platform's folder named for it, and sees nothing
# of the other's: a source there that includes the other folder's header stops the
# configuration, on every system, before one of the two builds would meet it.
function(zul_check_system_folders)
  set(platform "${PROJECT_SOURCE_DIR}/src/platform")
  foreach(pair "posix;windows" "windows;posix")
    list(GET pair 0 own)
    list(GET pair 1 other)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${platform}/${own}/*.h" "${platform}/${own}/*.cpp")
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" crossing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/${other}/")
      if(crossing)
        message(FATAL_ERROR "${source} includes the ${other} platform's own code: ${crossing}")
      endif()
    endforeach()
  endforeach()
endfunction()
