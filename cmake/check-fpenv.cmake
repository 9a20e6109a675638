# Runs check_fpenv on the library just linked (under EMULATOR for a cross build) and removes the
# library when it fails, with the symbolic links to it (LINKS: libTOPLNseasonal.so.0 and
# libTOPLNseasonal.so), so that the next build links it again and nothing points to a removed file.
# Usage: cmake -DCHECK=PROGRAM -DLIBRARY=FILE [-DLINKS="LINK;..."] [-DEMULATOR="qemu-aarch64;-L;ROOT"]
#          -P check-fpenv.cmake
execute_process(COMMAND ${EMULATOR} ${CHECK} ${LIBRARY} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  foreach(link IN LISTS LINKS)
    if(IS_SYMLINK ${link})
      file(REMOVE ${link})
    endif()
  endforeach()
  file(REMOVE ${LIBRARY})
  message(FATAL_ERROR "${LIBRARY} failed the check above and is removed")
endif()
