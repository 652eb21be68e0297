# Copies SOURCE to OUTPUT with PATCH applied (a unified diff of the file alone), line endings
# made LF first: the packaged JUCE sources use CRLF, our patches LF.
#
#   cmake -DSOURCE=<file> -DPATCH=<file.patch> -DOUTPUT=<file> -P PatchSource.cmake

find_program(PATCH_PROGRAM patch REQUIRED)
file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
file(WRITE "${OUTPUT}.orig" "${text}")
execute_process(
    COMMAND ${PATCH_PROGRAM} --batch --forward --no-backup-if-mismatch --reject-file=- -o "${OUTPUT}.tmp" "${OUTPUT}.orig" "${PATCH}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE log
    ERROR_VARIABLE log)
file(REMOVE "${OUTPUT}.orig")
if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.tmp")
    message(FATAL_ERROR "${PATCH} does not apply to ${SOURCE}:\n${log}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
