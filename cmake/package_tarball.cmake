# Run by CPack after it made the packages: packs the .tar.gz again from the staging folder
# so that two builds of the same commit give the same bytes, whoever builds where: names in
# sorted order, every date SOURCE_DATE_EPOCH, owner and group root, modes from the install
# rules with write for the owner only, and gzip with no name or time in it.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
  get_filename_component(parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
  execute_process(
    COMMAND tar --create --file=- --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
            "--mtime=@$ENV{SOURCE_DATE_EPOCH}" "--mode=u+rwX,go+rX,go-w" -- "${top}"
    COMMAND gzip -9n
    WORKING_DIRECTORY "${parent}"
    OUTPUT_FILE "${package}.new"
    COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME "${package}.new" "${package}")
endforeach()
