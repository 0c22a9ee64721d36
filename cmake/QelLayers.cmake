# The layering of the targets as data for scripts/check-layers.sh: for every target of ours,
# build/.../layers/TARGET.sources lists its own files and TARGET.reach every file of the
# targets it links, directly or through them (both relative to the source root). An include of
# a file of the tree that is in neither list crosses a layer that the target does not link.

# The source files of TARGET, relative to the source root, into VAR.
function(qel_layer_files target var)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(files)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR source STREQUAL "sources-NOTFOUND")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE inside)
        if(inside)
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
            list(APPEND files ${path})
        endif()
    endforeach()
    set(${var} ${files} PARENT_SCOPE)
endfunction()

# The targets of ours that TARGET links, directly or through them, appended to the list VAR.
function(qel_layer_closure target var)
    set(closure ${${var}})
    set(links)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
        if(TARGET ${link} AND NOT ${link} IN_LIST closure)
            get_target_property(imported ${link} IMPORTED)
            if(NOT imported)
                list(APPEND closure ${link})
                qel_layer_closure(${link} closure)
            endif()
        endif()
    endforeach()
    set(${var} ${closure} PARENT_SCOPE)
endfunction()

# Every target of DIR and its subfolders, appended to the list VAR.
function(qel_layer_targets dir var)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    set(all ${${var}} ${targets})
    foreach(subdir IN LISTS subdirs)
        qel_layer_targets(${subdir} all)
    endforeach()
    set(${var} ${all} PARENT_SCOPE)
endfunction()

# Writes the lists of every target; called at the end of the top CMakeLists.txt.
function(qel_write_layers)
    set(out ${CMAKE_BINARY_DIR}/layers)
    file(REMOVE_RECURSE ${out})
    qel_layer_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|INTERFACE_LIBRARY)$")
            continue()
        endif()
        qel_layer_files(${target} own)
        set(linked)
        qel_layer_closure(${target} linked)
        set(reach)
        foreach(link IN LISTS linked)
            qel_layer_files(${link} files)
            list(APPEND reach ${files})
        endforeach()
        list(JOIN own "\n" own_text)
        list(JOIN reach "\n" reach_text)
        file(WRITE ${out}/${target}.sources "${own_text}\n")
        file(WRITE ${out}/${target}.reach "${reach_text}\n")
        list(APPEND checked_files ${own})
        list(APPEND checked_targets ${target})
    endforeach()

    # The check is a step of the build that runs before any of our targets compiles, again
    # whenever a file of ours changes: an include across a layer fails the build itself.
    list(REMOVE_DUPLICATES checked_files)
    list(TRANSFORM checked_files PREPEND ${CMAKE_SOURCE_DIR}/)
    add_custom_command(OUTPUT ${out}/checked.stamp
        COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh ${CMAKE_BINARY_DIR}
        COMMAND ${CMAKE_COMMAND} -E touch ${out}/checked.stamp
        DEPENDS ${checked_files} ${CMAKE_SOURCE_DIR}/scripts/check-layers.sh
        COMMENT "Checking that every include stays within the targets it links"
        VERBATIM)
    add_custom_target(check_layers DEPENDS ${out}/checked.stamp)
    foreach(target IN LISTS checked_targets)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            add_dependencies(${target} check_layers)
        endif()
    endforeach()
endfunction()
