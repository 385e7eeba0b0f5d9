# The packages of a release (scripts/release.sh): a Debian package and a .tar.gz of the
# install, each named tile-editor-<version>, made by CPack from the install rules of
# packaging/CMakeLists.txt. Read by the top CMakeLists.txt, after every install rule.
#
#   cpack --config build/CPackConfig.cmake -B dist     (DEB and TGZ)

set(CPACK_PACKAGE_NAME tile-editor)
set(CPACK_PACKAGE_VERSION ${TILE_EDITOR_VERSION})
set(CPACK_PACKAGE_VENDOR "The tile-editor developers")
set(CPACK_PACKAGE_CONTACT "The tile-editor developers <tile-editor@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "editor of 256 tiles of 16 x 16 pixels in 256 colors, their palette and a map")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A full-screen editor for a set of 256 tiles of 16 x 16 pixels in 256 colors, the "
  "palette they are shown with (colors 248-255 cycling) and an 8 x 8 map of tile numbers, "
  "in a 320 x 200 window. tilekit converts its files to and from PNG, GIF, BMP, PCX, "
  "ILBM, Tiled maps, palette files, console fonts and C or NASM source.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME tile-editor-${TILE_EDITOR_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
# The .tar.gz unpacks into tile-editor-<version>/ holding bin/, share/; the .deb installs
# under /usr (packaging/cpack_options.cmake chooses by generator).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)

set(CPACK_DEBIAN_FILE_NAME tile-editor-${TILE_EDITOR_VERSION}.deb)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (SDL2, SDL2_image, libpng, giflib, ...) as dpkg-shlibdeps
# finds them, at the versions this machine built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
