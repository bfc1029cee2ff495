# Run by CPack once the files to pack are staged, before it packs them: every folder 0755 and
# every file 0644, or 0755 where it is a program, whatever the builder's umask. The install
# asks for these modes, but a folder it makes gets them less the umask, so that under umask
# 077 the packages would carry folders no other user can enter.
execute_process(COMMAND chmod -R u+rwX,go+rX,go-w -- "${CPACK_TEMPORARY_DIRECTORY}"
                COMMAND_ERROR_IS_FATAL ANY)
