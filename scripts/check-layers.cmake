# Fails when a library folder includes a header of a folder that comes after it in the
# layering order, the order in which the folders build on each other:
#   cmake -DSOURCE_DIR=<project folder> -DLAYERS="core|mapreader|...|app" -P check-layers.cmake
# An include is resolved as the compiler would find it, first next to the including file,
# then below the project folder, so that "../app/X.h" counts as well as "app/X.h".
# Headers found nowhere in the project (Qt, the C++ library, AGG) are not looked at.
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

if(violations)
    string(REPLACE ";" ", " order "${LAYERS}")
    message(FATAL_ERROR "A folder may only include the folders before it (${order}):\n${violations}")
endif()
list(LENGTH LAYERS layer_count)
message(STATUS "No folder includes a later one (${layer_count} folders checked)")
