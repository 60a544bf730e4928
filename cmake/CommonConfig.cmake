# One interface target carries the warnings and Qt's strictness macros; every target links it.
add_library(quorvane_common INTERFACE)
target_compile_options(quorvane_common INTERFACE -Wall -Wextra -Wshadow
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor>)
target_compile_definitions(quorvane_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING)
if(QUORVANE_SANITIZE)
    target_compile_options(quorvane_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(quorvane_common INTERFACE -fsanitize=address,undefined)
    # The invariants written as Q_ASSERT are checked in this build (Qt turns them off outside Debug).
    target_compile_options(quorvane_common INTERFACE -UQT_NO_DEBUG)
endif()

# Folders that must not reach the codec libraries or GStreamer get headers of those names that refuse to
# compile, found before the system's.
add_library(quorvane_no_codecs INTERFACE)
target_include_directories(quorvane_no_codecs BEFORE INTERFACE ${CMAKE_CURRENT_LIST_DIR}/guard/codecs)
add_library(quorvane_no_gstreamer INTERFACE)
target_include_directories(quorvane_no_gstreamer BEFORE INTERFACE ${CMAKE_CURRENT_LIST_DIR}/guard/gstreamer)

# quorvane_add_library(<target> <folder> PUBLIC_HEADERS <h...> PRIVATE_HEADERS <h...> SOURCES <cpp...>)
# A static library of one folder of src/. Its headers are included as "<folder>/<path>": the library's own
# sources see all of them, whoever links it only the public ones, so that the build refuses an include of
# another library's internals. <target>_internals gives the library's tests the private headers too.
function(quorvane_add_library target folder)
    cmake_parse_arguments(ARG "" "" "PUBLIC_HEADERS;PRIVATE_HEADERS;SOURCES" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES} ${ARG_PUBLIC_HEADERS} ${ARG_PRIVATE_HEADERS})
    set(public_root ${PROJECT_BINARY_DIR}/include/public/${folder})
    set(private_root ${PROJECT_BINARY_DIR}/include/private/${folder})
    file(REMOVE_RECURSE ${public_root} ${private_root})
    foreach(header IN LISTS ARG_PUBLIC_HEADERS ARG_PRIVATE_HEADERS)
        get_filename_component(dir ${private_root}/${folder}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${dir})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${private_root}/${folder}/${header} SYMBOLIC)
    endforeach()
    foreach(header IN LISTS ARG_PUBLIC_HEADERS)
        get_filename_component(dir ${public_root}/${folder}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${dir})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${public_root}/${folder}/${header} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PRIVATE ${private_root} INTERFACE ${public_root})
    target_link_libraries(${target} PRIVATE quorvane_common)
    add_library(${target}_internals INTERFACE)
    target_include_directories(${target}_internals INTERFACE ${private_root})
    target_link_libraries(${target}_internals INTERFACE ${target})
endfunction()
