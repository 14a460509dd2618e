# cmake -DBUILD_DIR=... -DPREFIX=... -DGUI=ON|OFF -P CheckInstall.cmake
# Installs the build into PREFIX and checks that each file a desktop expects is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(expected bin/varnhold-cli share/man/man1/varnhold-cli.1.gz)
if(GUI)
  list(APPEND expected bin/varnhold share/applications/varnhold.desktop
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
