# The check that the test data of the repository is all there. Without it the corpus tests would
# fail as if the decoder were broken, so a checkout that lacks any file of the bitmap suite stops
# at the configure. Included by tests/CMakeLists.txt; also runs alone, for its own test:
#   cmake -DQEL_BMPSUITE_DIR=DIR -P cmake/QelTestData.cmake

# qel_check_bmpsuite(DIR): a fatal error unless DIR holds SHA256SUMS and every file it lists.
function(qel_check_bmpsuite dir)
    if(NOT EXISTS ${dir}/SHA256SUMS)
        message(FATAL_ERROR "The bitmap test suite is missing (${dir}/SHA256SUMS): the "
            "checkout is incomplete. Configure with -DQEL_BUILD_TESTS=OFF to build without tests.")
    endif()
    file(STRINGS ${dir}/SHA256SUMS entries)
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^[0-9a-f]+ [ *]" "" listed "${entry}")
        if(NOT EXISTS ${dir}/${listed})
            message(FATAL_ERROR "The bitmap test suite lacks ${dir}/${listed}: the checkout is "
                "incomplete. Configure with -DQEL_BUILD_TESTS=OFF to build without tests.")
        endif()
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    qel_check_bmpsuite(${QEL_BMPSUITE_DIR})
endif()
