# Installs the desktop integration into a prefix of its own and checks that a ".w3d" or ".ww3d"
# opens in quarvelin from there: the file type is known by its globs, the desktop-file database
# lists quarvelin's desktop file as its handler, xdg-mime, asked as a desktop asks, answers with
# it, and the desktop entry, launched as a desktop launches it, runs the program installed in the
# prefix (whose bin folder is not on PATH), also when the prefix's name needs quoting and when the
# install is staged under DESTDIR. Arguments: BUILD_DIR (the configured build), PREFIX (emptied
# first), DATADIR.
file(REMOVE_RECURSE "${PREFIX}")
file(MAKE_DIRECTORY "${PREFIX}")
find_program(gio gio)
if(NOT gio)
  message(FATAL_ERROR "gio (package libglib2.0-bin) is needed to launch the desktop entry")
endif()

# Launches the desktop entry ENTRY on a file, as a desktop does, with a stand-in for the program at
# PROGRAM that writes down how it was started; fails unless the stand-in ran with the file.
function(expect_entry_runs entry program)
  get_filename_component(bin "${program}" DIRECTORY)
  file(MAKE_DIRECTORY "${bin}")
  file(WRITE "${program}" "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$QV_LAUNCHED.part\" && mv \"$QV_LAUNCHED.part\" \"$QV_LAUNCHED\"\n")
  file(CHMOD "${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(launched "${PREFIX}/launched.txt")
  file(REMOVE "${launched}")
  set(data "${PREFIX}/field data.w3d")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "QV_LAUNCHED=${launched}" "PATH=/usr/bin:/bin"
      "${gio}" launch "${entry}" "${data}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  file(READ "${entry}" text)
  if(failed)
    message(FATAL_ERROR "the desktop entry cannot be launched (${failed}): ${said}\n${text}")
  endif()
  # gio ends once the program is started; its note is in place once it has run.
  set(ran "")
  foreach(wait RANGE 600)
    if(EXISTS "${launched}")
      file(READ "${launched}" ran)
      break()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.1)
  endforeach()
  if(NOT ran STREQUAL "${program}\n${data}\n")
    message(FATAL_ERROR "the desktop entry ran \"${ran}\" instead of ${program} on ${data}:\n${text}")
  endif()
endfunction()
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
expect_entry_runs("${share}/applications/quarvelin.desktop" "${PREFIX}/bin/quarvelin")

# A package stages its install under DESTDIR: the entry names the program where the package puts
# it, not the staging folder, in a prefix whose name has characters the entry must quote (not "%":
# gio looks for the program before it undoes the doubled "%"; not "\\", which CMake's own install
# takes for a folder separator).
set(stage "${PREFIX}/stage")
set(prefix "${PREFIX}/opt/quarvelin's \"odd\" $HOME `prefix`")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${stage}"
    "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --component desktop
  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(failed)
  message(FATAL_ERROR "the staged install failed:\n${said}")
endif()
set(entry "${stage}${prefix}/${DATADIR}/applications/quarvelin.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "the staged install wrote no desktop entry at ${entry}")
endif()
find_program(validate desktop-file-validate)
execute_process(COMMAND "${validate}" "${entry}" RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(failed OR said MATCHES "error:")
  message(FATAL_ERROR "the staged desktop entry is not valid: ${said}")
endif()
expect_entry_runs("${entry}" "${prefix}/bin/quarvelin")
file(REMOVE_RECURSE "${PREFIX}")
