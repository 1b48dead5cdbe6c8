# Run by cpack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS): sets the
# package's Installed-Size to what its files take, counted as dpkg-gencontrol counts them.
#
# cpack's own figure follows symbolic links, so the link bin/norvellix counts the whole program a
# second time. Here a regular file counts its size, a link the length of its target, and a
# folder 1 KiB; the sum is rounded up to whole KiB. The package is unpacked with dpkg-deb, its
# control file corrected and packed again; the files themselves are left as they are.
cmake_minimum_required(VERSION 3.25)

find_program(NORVELLIX_DPKG_DEB dpkg-deb REQUIRED)

function(norvellix_installed_size root out_var)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  set(bytes 0)
  foreach(entry IN LISTS entries)
    file(RELATIVE_PATH relative "${root}" "${entry}")
    if(relative STREQUAL "DEBIAN" OR relative MATCHES "^DEBIAN/")
      continue()
    endif()
    if(IS_SYMLINK "${entry}")
      file(READ_SYMLINK "${entry}" target)
      string(LENGTH "${target}" size)
    elseif(IS_DIRECTORY "${entry}")
      set(size 1024)
    else()
      file(SIZE "${entry}" size)
    endif()
    math(EXPR bytes "${bytes} + ${size}")
  endforeach()
  math(EXPR kib "(${bytes} + 1023) / 1024")
  set(${out_var} ${kib} PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(folder "${deb}" DIRECTORY)
  set(root "${folder}/installed-size-root")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND "${NORVELLIX_DPKG_DEB}" --raw-extract "${deb}" "${root}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${deb}: ${status}")
  endif()
  norvellix_installed_size("${root}" kib)
  file(READ "${root}/DEBIAN/control" control)
  string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+" "\\1Installed-Size: ${kib}" control "${control}")
  file(WRITE "${root}/DEBIAN/control" "${control}")
  execute_process(COMMAND "${NORVELLIX_DPKG_DEB}" --root-owner-group --build "${root}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE status)
  file(REMOVE_RECURSE "${root}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not pack ${deb} again: ${status}")
  endif()
  message(STATUS "${deb}: Installed-Size ${kib} KiB")
endforeach()
