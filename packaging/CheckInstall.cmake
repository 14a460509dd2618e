# cmake -DBUILD_DIR=... -DPREFIX=... -DPACKAGE_DIR=... -DGUI=ON|OFF -P CheckInstall.cmake
# Installs the build into PREFIX and checks that each file a desktop expects is there and
# passes its validator; then makes the .deb in PACKAGE_DIR, has lintian check it and, where
# root or sudo without a password allows, installs and removes it with apt.

# Runs a checking program; its failure, or its absence, fails the check with what it said.
function(run_check package)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}; the program is in the Debian package "
                        "${package}):\n${out}")
  endif()
endfunction()
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(expected bin/varnhold-cli share/man/man1/varnhold-cli.1.gz
  share/doc/varnhold/copyright share/doc/varnhold/changelog.gz)
set(metainfo share/metainfo/org.example.varnhold.metainfo.xml)
if(GUI)
  list(APPEND expected bin/varnhold share/applications/varnhold.desktop ${metainfo}
    share/man/man1/varnhold.1.gz
    share/icons/hicolor/16x16/apps/varnhold.png share/icons/hicolor/32x32/apps/varnhold.png)
endif()
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# Nothing but these: no test, benchmark or helper program goes along.
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files: ${installed}\nexpected: ${expected}")
endif()

if(GUI)
  run_check(desktop-file-utils desktop-file-validate ${PREFIX}/share/applications/varnhold.desktop)
  run_check(appstream appstreamcli validate --no-net ${PREFIX}/${metainfo})
  file(READ ${PREFIX}/share/applications/varnhold.desktop entry)
  foreach(line "[Desktop Entry]" "Type=Application" "Name=Varnhold" "Exec=varnhold"
               "Icon=varnhold" "Categories=")
    string(FIND "${entry}" "${line}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the desktop entry lacks ${line}")
    endif()
  endforeach()
  foreach(size 16 32)
    file(READ ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/varnhold.png header
      LIMIT 24 HEX)
    # The PNG signature, then the IHDR chunk with the width and height.
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 16 dimensions)
    math(EXPR hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${hex}" 2 -1 digits)
    string(LENGTH "${digits}" length)
    if(length LESS 2)
      set(digits "0${digits}")
    endif()
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR
       NOT dimensions STREQUAL "000000${digits}000000${digits}")
      message(FATAL_ERROR "${size}x${size}/apps/varnhold.png is not a ${size}x${size} PNG: ${header}")
    endif()
  endforeach()
endif()

# The .deb, as cpack makes it in the build folder, but into a folder of its own.
file(REMOVE_RECURSE ${PACKAGE_DIR})
run_check(cmake ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake
  -B ${PACKAGE_DIR})
file(GLOB deb ${PACKAGE_DIR}/*.deb)
list(LENGTH deb debs)
if(NOT debs EQUAL 1)
  message(FATAL_ERROR "cpack made ${debs} packages in ${PACKAGE_DIR}: ${deb}")
endif()
run_check(lintian lintian --fail-on error,warning ${deb})

# Installing the package needs root: sudo is only used where it asks for no password.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(sudo)
if(NOT uid EQUAL 0)
  execute_process(COMMAND sudo -n true RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(STATUS "apt install and remove skipped: not root, and sudo needs a password")
    return()
  endif()
  set(sudo sudo -n)
endif()
# A package the user installed is never removed by a test.
execute_process(COMMAND dpkg-query -W -f=\${Status} varnhold OUTPUT_VARIABLE state ERROR_QUIET)
if(state MATCHES "ok installed")
  message(STATUS "apt install and remove skipped: varnhold is installed on this system")
  return()
endif()
set(apt ${sudo} env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=300)
run_check(apt ${apt} install --no-install-recommends ${deb})
execute_process(COMMAND /usr/bin/varnhold-cli --version RESULT_VARIABLE status
  OUTPUT_VARIABLE version ERROR_VARIABLE version)
run_check(apt ${apt} remove varnhold)
if(NOT status EQUAL 0 OR NOT version MATCHES "^varnhold-cli ")
  message(FATAL_ERROR "the installed varnhold-cli --version gave ${status}: ${version}")
endif()
if(EXISTS /usr/bin/varnhold-cli OR EXISTS /usr/share/doc/varnhold/copyright)
  message(FATAL_ERROR "apt remove left the package's files behind")
endif()
