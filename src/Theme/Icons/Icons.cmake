# The Lucide icons the views draw: the npm package pinned in package.json and package-lock.json is
# installed into the build folder when missing (nothing is fetched at run time), and the icons that
# symbols.txt names are copied into the resources of pallwyn_ui under :/lucide/.
find_program(PALLWYN_NPM npm REQUIRED)

set(_icons_source ${CMAKE_CURRENT_LIST_DIR})
set(_icons_build ${CMAKE_CURRENT_BINARY_DIR}/lucide)
set(_lucide_package ${_icons_build}/node_modules/lucide-static)
file(MAKE_DIRECTORY ${_icons_build}/svg)

add_custom_command(OUTPUT ${_lucide_package}/package.json
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_icons_source}/package.json ${_icons_source}/package-lock.json
            ${_icons_build}
    COMMAND ${PALLWYN_NPM} ci --no-audit --no-fund --ignore-scripts --loglevel=error
    WORKING_DIRECTORY ${_icons_build}
    DEPENDS ${_icons_source}/package.json ${_icons_source}/package-lock.json
    COMMENT "Installing the icon set with npm"
    VERBATIM)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_icons_source}/symbols.txt)
file(STRINGS ${_icons_source}/symbols.txt _icon_lines REGEX "^(map|icon) ")
set(_lucide_ids)
foreach(_line ${_icon_lines})
    string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
    list(GET _fields 0 _kind)
    if(_kind STREQUAL "map")
        list(GET _fields 2 _id)
    else()
        list(GET _fields 1 _id)
    endif()
    list(APPEND _lucide_ids ${_id})
endforeach()
list(REMOVE_DUPLICATES _lucide_ids)

set(_icon_files)
set(_copy_commands)
foreach(_id ${_lucide_ids})
    list(APPEND _icon_files ${_icons_build}/svg/${_id}.svg)
    list(APPEND _copy_commands COMMAND ${CMAKE_COMMAND} -E copy ${_lucide_package}/icons/${_id}.svg
        ${_icons_build}/svg/${_id}.svg)
endforeach()
add_custom_command(OUTPUT ${_icon_files}
    ${_copy_commands}
    DEPENDS ${_lucide_package}/package.json ${_icons_source}/symbols.txt
    COMMENT "Copying the icons the views draw"
    VERBATIM)

qt_add_resources(pallwyn_ui pallwyn_lucide_icons PREFIX /lucide BASE ${_icons_build}/svg FILES ${_icon_files})
qt_add_resources(pallwyn_ui pallwyn_icon_table PREFIX /lucide BASE ${_icons_source}
    FILES ${_icons_source}/symbols.txt)
