# Installs the desktop integration into a prefix of its own and checks that a ".w3d" or ".ww3d"
# opens in quarvelin from there: the file type is known by its globs, the desktop-file database
# lists quarvelin's desktop file as its handler, and xdg-mime, asked as a desktop asks, answers
# with it. Arguments: BUILD_DIR (the configured build), PREFIX (emptied first), DATADIR.
file(REMOVE_RECURSE "${PREFIX}")
file(MAKE_DIRECTORY "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component desktop
  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(failed)
  message(FATAL_ERROR "the install failed:\n${said}")
endif()
if(said MATCHES "is not installed")
  message(FATAL_ERROR "the install could not register the file type:\n${said}")
endif()

set(type "application/x-quarvelin-data")
set(share "${PREFIX}/${DATADIR}")
if(NOT EXISTS "${share}/mime/globs2")
  message(FATAL_ERROR "no MIME database in ${share}/mime")
endif()
file(READ "${share}/mime/globs2" globs)
foreach(pattern "*.w3d" "*.ww3d")
  if(NOT globs MATCHES ":${type}:\\${pattern}\n")
    message(FATAL_ERROR "the MIME database does not give ${pattern} the type ${type}:\n${globs}")
  endif()
endforeach()
if(NOT EXISTS "${share}/applications/mimeinfo.cache")
  message(FATAL_ERROR "no desktop-file database in ${share}/applications")
endif()
file(READ "${share}/applications/mimeinfo.cache" handlers)
if(NOT handlers MATCHES "\n${type}=([^\n]*;)?quarvelin.desktop;")
  message(FATAL_ERROR "the desktop-file database does not list quarvelin.desktop for ${type}:\n${handlers}")
endif()

# A desktop asks xdg-mime; the user's own folders are empty ones of the prefix, so only the
# install answers.
find_program(xdg_mime xdg-mime)
if(NOT xdg_mime)
  message(FATAL_ERROR "xdg-mime (package xdg-utils) is needed to ask for the handler")
endif()
file(MAKE_DIRECTORY "${PREFIX}/home/.config" "${PREFIX}/home/.local/share")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=XDG_CURRENT_DESKTOP --unset=DESKTOP_SESSION
    --unset=KDE_FULL_SESSION --unset=GNOME_DESKTOP_SESSION_ID
    "HOME=${PREFIX}/home" "XDG_CONFIG_HOME=${PREFIX}/home/.config" "XDG_CONFIG_DIRS=${PREFIX}/home/.config"
    "XDG_DATA_HOME=${PREFIX}/home/.local/share" "XDG_DATA_DIRS=${share}"
    "${xdg_mime}" query default "${type}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE handler ERROR_VARIABLE said OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed OR NOT handler STREQUAL "quarvelin.desktop")
  message(FATAL_ERROR "xdg-mime gives \"${handler}\" as the handler of ${type} (status ${failed}) ${said}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
