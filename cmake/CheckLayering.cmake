# The code's layers include only downward: the DSP stages know neither the editor nor the
# processor, and the processor knows nothing of the editor.
#   cmake -DSOURCE_DIR=<repository> -P cmake/CheckLayering.cmake
# Fails, naming each offending line, when a file in dsp/ includes a gui/ header or
# processor/PluginProcessor.h, or a file in processor/ includes a gui/ header.

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(gw_layering_faults "")

# layer: a folder; pattern: the include targets forbidden there.
function(gw_check_layer layer pattern what)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.hpp" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
            if(line MATCHES "#[ \t]*include[ \t]*[<\"](\\.\\./)*(${pattern})")
                file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
                string(STRIP "${line}" line)
                list(APPEND gw_layering_faults "${name}: ${line} (${what})")
            endif()
        endforeach()
    endforeach()
    set(gw_layering_faults "${gw_layering_faults}" PARENT_SCOPE)
endfunction()

gw_check_layer(dsp "gui/|processor/PluginProcessor\\.h" "dsp/ includes neither gui/ nor the processor")
gw_check_layer(processor "gui/" "processor/ includes no gui/ header")

if(gw_layering_faults)
    list(JOIN gw_layering_faults "\n  " report)
    message(FATAL_ERROR "Includes against the layering:\n  ${report}")
endif()
message(STATUS "Layering kept: dsp/ and processor/ include nothing above them")
