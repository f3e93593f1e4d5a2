include(${CMAKE_CURRENT_LIST_DIR}/Pch.cmake)

# Unity builds: a library's sources are compiled a batch at a time, one
# translation unit per batch. Nearly all of a file's compile time goes on the
# Qt headers it includes, so a batch of sixteen costs little more than one
# file. Names with internal linkage must therefore be unique within a library.
option(TC_UNITY "Compile the libraries' sources in batches" ON)
function(tc_unity target)
    if(TC_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    endif()
endfunction()

# Compiler flags shared by every target.
add_library(tc_flags INTERFACE)
target_compile_options(tc_flags INTERFACE -Wall -Wextra -Wno-unused-parameter -Winvalid-pch)
target_compile_definitions(tc_flags INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT
    QT_DISABLE_DEPRECATED_UP_TO=0x060000)
target_include_directories(tc_flags INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(TC_SANITIZE)
    # Any finding ends the program, so a test that meets one fails.
    target_compile_options(tc_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                                              -fno-omit-frame-pointer)
    target_link_options(tc_flags INTERFACE -fsanitize=address,undefined)
endif()
if(TC_FUZZ)
    # Coverage for libFuzzer in our own code; the fuzz targets add its main.
    target_compile_options(tc_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# tc_add_area(<name> [DEPENDS libs...] [UI_DEPENDS libs...])
# Sources directly in src/<name>/ form tc_<name>, which must not need widgets.
# With UI_DEPENDS, the sources in src/<name>/ui/ form tc_<name>_ui at once
# (platform and core); the areas add theirs with tc_add_area_ui once the
# libraries below them exist.
function(tc_add_area name)
    cmake_parse_arguments(A "" "" "DEPENDS;UI_DEPENDS" ${ARGN})
    file(GLOB core_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
    if(NOT core_src)
        set(core_src ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(tc_${name} STATIC ${core_src})
    target_link_libraries(tc_${name} PUBLIC tc_flags Qt6::Core Qt6::Network Qt6::Concurrent ${A_DEPENDS})
    tc_use_pch(tc_${name} tc_pch_libs)
    tc_unity(tc_${name})
    if(A_UI_DEPENDS AND NOT TC_WIDGET_FREE_ONLY)
        tc_add_area_ui(${name} DEPENDS ${A_UI_DEPENDS})
    endif()
endfunction()

# tc_add_area_ui(<name> [DEPENDS libs...]): tc_<name>_ui from src/<name>/ui/,
# on top of tc_<name>.
function(tc_add_area_ui name)
    if(TC_WIDGET_FREE_ONLY)
        return()
    endif()
    cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
    file(GLOB ui_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/ui/*.h
                                       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/ui/*.qrc)
    if(NOT ui_src)
        set(ui_src ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(tc_${name}_ui STATIC ${ui_src})
    target_link_libraries(tc_${name}_ui PUBLIC tc_${name} Qt6::Widgets ${A_DEPENDS})
    tc_use_pch(tc_${name}_ui tc_pch_screens)
    tc_unity(tc_${name}_ui)
endfunction()
