# Writes a C++ source holding every preset file below PRESET_DIR (one folder per bank) as a
# byte array, with a table that registers itself with FactoryPresets at start-up.
#
#   cmake -DPRESET_DIR=<folder> -DOUTPUT=<file.cpp> -P EmbedFactoryPresets.cmake
#
# Banks and presets are sorted by name (byte order), as the menu bar sorts preset folders.

file(GLOB banks LIST_DIRECTORIES true RELATIVE "${PRESET_DIR}" "${PRESET_DIR}/*")
list(SORT banks)

set(arrays "")
set(entries "")
set(index 0)
foreach(bank IN LISTS banks)
    if(NOT IS_DIRECTORY "${PRESET_DIR}/${bank}")
        continue()
    endif()
    file(GLOB files RELATIVE "${PRESET_DIR}/${bank}" "${PRESET_DIR}/${bank}/*.xml")
    list(SORT files)
    foreach(file IN LISTS files)
        file(READ "${PRESET_DIR}/${bank}/${file}" hex HEX)
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
        string(APPEND arrays "const unsigned char preset${index}[] = {\n    ${bytes}\n};\n\n")

        string(REGEX REPLACE "\\.xml$" "" name "${file}")
        foreach(var bank name)
            string(REPLACE "\\" "\\\\" ${var}_c "${${var}}")
            string(REPLACE "\"" "\\\"" ${var}_c "${${var}_c}")
        endforeach()
        string(APPEND entries "    { \"${bank_c}\", \"${name_c}\", preset${index}, sizeof (preset${index}) },\n")
        math(EXPR index "${index} + 1")
    endforeach()
endforeach()

if(index EQUAL 0)
    message(FATAL_ERROR "EmbedFactoryPresets: no presets below ${PRESET_DIR}")
endif()

set(content "// Written by tools/presets/EmbedFactoryPresets.cmake from ${PRESET_DIR}; do not edit.
#include \"processor/FactoryPresets.h\"

namespace
{
${arrays}const FactoryPresets::Preset presets[] = {
${entries}};

[[maybe_unused]] const bool installed = (FactoryPresets::install (presets, (int) (sizeof (presets) / sizeof (presets[0]))), true);
} // namespace
")

# Rewritten only when it changes, so an unchanged set of presets compiles nothing again.
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
