# The Debian package, made by scripts/package with CPack's DEB generator from the install rules. Paths in the
# package are the install rules' own paths under /usr, whatever the build's install prefix.

# Debian wants a copyright file and a compressed changelog in the package's documentation folder. Both are
# installed by every install, so that the package holds nothing that a plain install does not.
set(debian_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quorvane)
set(debian_generated ${PROJECT_BINARY_DIR}/debian)
# The changelog's date follows SOURCE_DATE_EPOCH when it is set, so that the package can be made again bit
# for bit.
string(TIMESTAMP QUORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/copyright.in ${debian_generated}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${debian_generated}/changelog @ONLY)
add_custom_command(OUTPUT ${debian_generated}/changelog.gz
    COMMAND ${GZIP_EXECUTABLE} -9nf -k ${debian_generated}/changelog
    DEPENDS ${debian_generated}/changelog
    COMMENT "Compressing the Debian changelog")
add_custom_target(quorvane_debian_changelog ALL DEPENDS ${debian_generated}/changelog.gz)
install(FILES ${debian_generated}/copyright ${debian_generated}/changelog.gz DESTINATION ${debian_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "The Quorvane developers <${QUORVANE_CONTACT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut exact, lossless excerpts out of Ogg files")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane plays an Ogg file (Vorbis, Opus, FLAC, Theora or Ogg Media) and
saves a selected range of it as a new file, losslessly: the excerpt holds the
input's own packets, and only the two frames at the ends of a FLAC excerpt are
encoded again. Vorbis, Opus and FLAC audio is cut to the sample at both ends;
Theora and Ogg Media video starts at a key frame, with sound and subtitles kept
in sync. Chained files are cut link by link.

The package holds the desktop program quorvane and the command-line cutter
quorvane-cut.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${QUORVANE_WEBSITE}")
# The libraries come from dpkg-shlibdeps. GStreamer loads its elements at run time, which no library
# dependency shows: base has oggdemux, vorbisdec, decodebin and the converters, good the pulse sink, libav the
# decoders of Ogg Media's video and audio.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Owner and group root for everything in the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
