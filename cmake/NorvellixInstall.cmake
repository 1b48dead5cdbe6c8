# Install rules and the Debian package.
#
# `cmake --install` lays out a self-contained tree under the prefix:
#   lib/norvellix/norvellix            the program
#   share/norvellix/                   the logos it loads at run time (its RESOURCES_DIR, found
#                                      relative to the program's folder)
#   bin/norvellix                      a relative link to the program
#   share/applications/norvellix.desktop, share/icons/hicolor/..., share/metainfo/...
#   share/man/man1/norvellix.1.gz      the manual page
#   share/doc/norvellix/               copyright (machine-readable), changelog.gz and README.Debian
#   share/gnome-shell/extensions/norvellix-foreground@quastrel.com/   the GNOME Shell extension
# The program finds its resources in share/norvellix only when built with NORVELLIX_INSTALLED_LAYOUT=ON;
# an install from a build without it warns, since that program still reads the source tree.
# `cpack -G DEB` in the build folder (or scripts/package) makes norvellix_<version>_<arch>.deb.

set(NORVELLIX_METAINFO_ID com.quastrel.Norvellix)

install(TARGETS norvellix RUNTIME DESTINATION ${NORVELLIX_INSTALL_DIR})
# A stripped install (the package, `cmake --install --strip`) also drops the compilers' notes,
# as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${NORVELLIX_INSTALL_DIR}/norvellix\")
  endif()
")
# The art sources stay behind: the program loads only the rendered files. So does icons/, the
# folder a program run from the source tree keeps for itself; an installed one reads nothing there.
# The control arrows and check marks are compiled into the program (Qt resources), so their files
# stay behind as well.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${NORVELLIX_DATA_INSTALL_DIR}
  PATTERN art EXCLUDE PATTERN icons EXCLUDE PATTERN arrows EXCLUDE PATTERN checks EXCLUDE)
install(CODE "
  set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${bin_dir}\")
  file(REMOVE \"\${bin_dir}/norvellix\")
  file(CREATE_LINK ../${NORVELLIX_INSTALL_DIR}/norvellix \"\${bin_dir}/norvellix\" SYMBOLIC)
  message(STATUS \"Installing: \${bin_dir}/norvellix -> ../${NORVELLIX_INSTALL_DIR}/norvellix\")
")
# The menu entry names the program by its installed path, which is known only at install time
# (a package installs under /usr whatever the build's prefix).
install(CODE "
  set(NORVELLIX_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/bin/norvellix\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/norvellix.desktop.in\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/norvellix.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/norvellix.desktop\")
")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor DESTINATION share/icons)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${NORVELLIX_METAINFO_ID}.metainfo.xml DESTINATION share/metainfo)

# The manual page and the changelog are installed as Debian wants them: gzip at its best
# compression, without the file name or time in the header, so two builds give the same bytes.
find_program(NORVELLIX_GZIP gzip REQUIRED)
configure_file(${CMAKE_SOURCE_DIR}/packaging/norvellix.1.in ${CMAKE_BINARY_DIR}/packaging/norvellix.1 @ONLY)
function(norvellix_install_gzipped source destination)
  get_filename_component(name "${source}" NAME)
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
    file(MAKE_DIRECTORY \"\${dir}\")
    message(STATUS \"Installing: \${dir}/${name}.gz\")
    execute_process(COMMAND \"${NORVELLIX_GZIP}\" -9 -n -c \"${source}\"
      OUTPUT_FILE \"\${dir}/${name}.gz\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"gzip failed on ${source}: \${status}\")
    endif()
    file(CHMOD \"\${dir}/${name}.gz\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  ")
endfunction()
norvellix_install_gzipped(${CMAKE_BINARY_DIR}/packaging/norvellix.1 share/man/man1)
norvellix_install_gzipped(${CMAKE_SOURCE_DIR}/packaging/changelog share/doc/norvellix)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_SOURCE_DIR}/packaging/README.Debian
  DESTINATION share/doc/norvellix)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/norvellix.lintian-overrides DESTINATION share/lintian/overrides
  RENAME norvellix)

# The GNOME Shell extension that shows the program the focused window on a GNOME Wayland session;
# GNOME Shell finds it at the next login, and the user enables it once (gnome-extensions enable
# norvellix-foreground@quastrel.com): the manual page, README.Debian and the package description
# say so.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/gnome-shell/norvellix-foreground@quastrel.com
  DESTINATION share/gnome-shell/extensions)
if(NOT NORVELLIX_INSTALLED_LAYOUT)
  install(CODE "message(WARNING \"This build reads its resources from ${CMAKE_SOURCE_DIR}; \"
    \"configure with -DNORVELLIX_INSTALLED_LAYOUT=ON for an installed tree that stands on its own.\")")
endif()

set(CPACK_PACKAGE_NAME norvellix)
set(CPACK_PACKAGE_VENDOR Quastrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen time and wellbeing for the desktop")
# Debian's extended description: lines of at most 80 columns (dpkg shows them as they are). The
# command line is verbatim (cpack adds one space to the one it starts with, so front ends show
# it apart); it is not the last line, whose leading blanks cpack drops.
set(CPACK_PACKAGE_DESCRIPTION [[
Norvellix records which application is in front, once a second, and shows
where the day went: time per application and category, trends and idle
periods, kept in a local database that never leaves the computer. It offers
an app lock with daily limits, focus sessions, a tray icon and a desktop
companion that answers questions about the recorded usage.
.
It records on X11, and on Wayland under KDE Plasma, sway and other wlroots
compositors with nothing to set up. On GNOME Shell under Wayland it needs the
Shell extension this package installs: log in again after installing it, then
enable the extension once with this command:
 gnome-extensions enable norvellix-foreground@quastrel.com
or switch it on in the Extensions application.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quastrel <packages@quastrel.invalid>" CACHE STRING
  "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded only when the release check or the feedback mail first needs it, so
# dpkg-shlibdeps cannot see it; HTTPS needs the certificate store.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libcurl4)
# On a Wayland session the program runs through XWayland, which not every compositor's package
# brings along (sway's does not).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, xwayland")
# cpack counts the program twice (once through the link bin/norvellix): the package's
# Installed-Size is set afresh from its files once the package is made.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/NorvellixDebInstalledSize.cmake)
include(CPack)
