# Runs check_fpenv on the library just linked (under EMULATOR for a cross build) and removes the
# library when it fails, so that the next build links it again.
# Usage: cmake -DCHECK=PROGRAM -DLIBRARY=FILE [-DEMULATOR="qemu-aarch64;-L;ROOT"] -P check-fpenv.cmake
execute_process(COMMAND ${EMULATOR} ${CHECK} ${LIBRARY} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${LIBRARY})
  message(FATAL_ERROR "${LIBRARY} failed the check above and is removed")
endif()
