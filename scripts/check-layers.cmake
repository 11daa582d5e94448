# Checks the includes of the project's own files:
#   cmake -DSOURCE_DIR=<project folder> -DLAYERS="core|mapreader|...|app" -P check-layers.cmake
#
# Layers: fails when a library folder includes a header of a folder that comes after it
# in the layering order, the order in which the folders build on each other. An include
# is resolved as the compiler would find it, first next to the including file, then below
# the project folder, so that "../app/X.h" counts as well as "app/X.h". Headers found
# nowhere in the project (Qt, the C++ library, AGG) are not looked at.
#
# AGG templates: canvas/AggPixelBlend.h and canvas/AggCellSort.h replace AGG's pixel
# blend and cell sort by explicit specialisations, which a translation unit must see
# before its first use of the template. A file that includes AGG's header of such a
# template, or any AGG header that includes one, without going through those two would
# compile AGG's generic code beside the specialisation (an ODR violation the linker does
# not report). So only the two may include them; every source folder is looked at,
# tests and benchmarks too, all but build folders and third-party code. The AGG headers
# are those of /usr/include/agg2 that include agg_pixfmt_rgba.h or
# agg_rasterizer_cells_aa.h, directly or through one another.
if(NOT SOURCE_DIR OR NOT LAYERS)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<folder> -DLAYERS=\"a|b|c\" -P check-layers.cmake")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" REALPATH)
string(REPLACE "|" ";" LAYERS "${LAYERS}")

set(violations "")
set(position 0)
foreach(layer IN LISTS LAYERS)
    file(GLOB_RECURSE files LIST_DIRECTORIES false
        "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.hpp"
        "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.c")
    foreach(file IN LISTS files)
        get_filename_component(file_dir "${file}" DIRECTORY)
        file(RELATIVE_PATH shown_file "${SOURCE_DIR}" "${file}")
        file(STRINGS "${file}" include_lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS include_lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" included "${line}")
            set(found "")
            foreach(base IN ITEMS "${file_dir}" "${SOURCE_DIR}")
                if(NOT found AND EXISTS "${base}/${included}")
                    get_filename_component(found "${base}/${included}" REALPATH)
                endif()
            endforeach()
            if(NOT found)
                continue()
            endif()
            file(RELATIVE_PATH in_project "${SOURCE_DIR}" "${found}")
            string(REGEX REPLACE "/.*$" "" target_folder "${in_project}")
            list(FIND LAYERS "${target_folder}" target_position)
            if(target_position GREATER position)
                string(APPEND violations
                    "  ${shown_file} includes ${in_project}, but ${layer}/ comes before ${target_folder}/\n")
            endif()
        endforeach()
    endforeach()
    math(EXPR position "${position} + 1")
endforeach()

# AGG header -> the project header that alone may include it.
set(agg_pixel_blend "canvas/AggPixelBlend.h")
set(agg_cell_sort "canvas/AggCellSort.h")
set(agg_gated_headers
    "agg_pixfmt_rgba.h|${agg_pixel_blend}"
    "agg_span_gradient_image.h|${agg_pixel_blend}"
    "agg_rasterizer_cells_aa.h|${agg_cell_sort}"
    "agg_rasterizer_scanline_aa.h|${agg_cell_sort}"
    "agg_rasterizer_scanline_aa_nogamma.h|${agg_cell_sort}"
    "agg_rasterizer_compound_aa.h|${agg_cell_sort}"
    "agg_font_freetype.h|${agg_cell_sort}")
set(agg_names "")
set(agg_gates "")
foreach(entry IN LISTS agg_gated_headers)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 gate)
    list(APPEND agg_names "${name}")
    list(APPEND agg_gates "${gate}")
endforeach()

file(GLOB top_entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(agg_violations "")
set(scanned 0)
foreach(entry IN LISTS top_entries)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${entry}" OR entry MATCHES "^(build|third_party$|\\.)")
        continue()
    endif()
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
        "${SOURCE_DIR}/${entry}/*.h" "${SOURCE_DIR}/${entry}/*.hh" "${SOURCE_DIR}/${entry}/*.hpp"
        "${SOURCE_DIR}/${entry}/*.inl" "${SOURCE_DIR}/${entry}/*.c" "${SOURCE_DIR}/${entry}/*.cc"
        "${SOURCE_DIR}/${entry}/*.cpp" "${SOURCE_DIR}/${entry}/*.cxx")
    foreach(shown_file IN LISTS files)
        math(EXPR scanned "${scanned} + 1")
        file(STRINGS "${SOURCE_DIR}/${shown_file}" include_lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS include_lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" included "${line}")
            # <agg2/agg_pixfmt_rgba.h> is the same header.
            string(REGEX REPLACE "^.*/" "" name "${included}")
            list(FIND agg_names "${name}" index)
            if(index LESS 0)
                continue()
            endif()
            list(GET agg_gates ${index} gate)
            if(NOT shown_file STREQUAL gate)
                string(APPEND agg_violations "  ${shown_file} includes ${included}: include ${gate} instead\n")
            endif()
        endforeach()
    endforeach()
endforeach()

set(report "")
if(violations)
    string(REPLACE ";" ", " order "${LAYERS}")
    string(APPEND report "A folder may only include the folders before it (${order}):\n${violations}")
endif()
if(agg_violations)
    string(APPEND report
        "These AGG headers bring in templates that ${agg_pixel_blend} or ${agg_cell_sort} "
        "specialise; included anywhere else they compile AGG's generic code beside the "
        "specialisation:\n${agg_violations}")
endif()
if(report)
    message(FATAL_ERROR "${report}")
endif()
list(LENGTH LAYERS layer_count)
message(STATUS "No folder includes a later one (${layer_count} folders checked)")
message(STATUS "No file but ${agg_pixel_blend} and ${agg_cell_sort} includes the AGG headers they stand in for "
               "(${scanned} files checked)")
