# One interface target carries the warnings and Qt's strictness macros; every target links it.
add_library(quorvane_common INTERFACE)
target_compile_options(quorvane_common INTERFACE -Wall -Wextra)
target_compile_definitions(quorvane_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING)
if(QUORVANE_SANITIZE)
    target_compile_options(quorvane_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(quorvane_common INTERFACE -fsanitize=address,undefined)
endif()

# quorvane_add_tests(<folder> LIBS <libs...>): one QtTest executable per tst_*.cpp in the folder,
# registered with CTest under the folder's name.
function(quorvane_add_tests folder)
    cmake_parse_arguments(ARG "" "" "LIBS;ENV" ${ARGN})
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(src IN LISTS test_sources)
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE Qt6::Test quorvane_common ${ARG_LIBS})
        add_test(NAME ${folder}/${name} COMMAND ${name})
        set_tests_properties(${folder}/${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORVANE_AUDIO_SINK=fakesink sync=true;QUORVANE_VIDEO_SINK=fakesink sync=true;QUORVANE_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;${ARG_ENV}"
            TIMEOUT 300)
    endforeach()
endfunction()
