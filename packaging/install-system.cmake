# Install step for what lies outside the suite folder: the desktop entry for
# the launcher at CMAKE_INSTALL_PREFIX, its icons and AppStream description,
# a script on the PATH that starts it there, its manual page and the
# package's documents.

# Desktops search only the data folders of XDG_DATA_DIRS and shells only the
# PATH, never a suite folder under /opt: there the files go to the system's
# folders, as a package puts them; any other prefix keeps them inside it.
if(CMAKE_INSTALL_PREFIX MATCHES "^/opt/")
    set(share /usr/share)
    set(bin /usr/bin)
else()
    set(share "${CMAKE_INSTALL_PREFIX}/share")
    set(bin "${CMAKE_INSTALL_PREFIX}/bin")
endif()

if(CMAKE_INSTALL_PREFIX MATCHES "\n")
    message(FATAL_ERROR "A desktop entry cannot name a suite folder whose path holds a line break: ${CMAKE_INSTALL_PREFIX}")
endif()

# One argument of an Exec line, quoted and escaped as the desktop entry
# format asks when it holds more than plain path characters.
function(exec_argument out value)
    if(value MATCHES "[^A-Za-z0-9/._+,=@:-]")
        string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" value "${value}")
        set(value "\"${value}\"")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Some desktops (IceWM among them) ignore Path=, so the command itself
# changes into the suite folder; Path= stays for those that read it. There
# it starts the launcher in the user's view of the folder (quenvar-view).
exec_argument(folder "${CMAKE_INSTALL_PREFIX}")
exec_argument(start "${CMAKE_INSTALL_PREFIX}/quenvar-view")
set(QUENVAR_EXEC "env -C ${folder} ${start}")
string(REPLACE "\\" "\\\\" QUENVAR_EXEC "${QUENVAR_EXEC}")
string(REPLACE "%" "%%" QUENVAR_EXEC "${QUENVAR_EXEC}")
string(REPLACE "\\" "\\\\" QUENVAR_PATH "${CMAKE_INSTALL_PREFIX}")

# One work folder per destination, so that installs into several places do
# not share the generated entry.
string(MD5 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(entry "${QUENVAR_WORK_DIR}/${key}/${QUENVAR_APP_ID}.desktop")
configure_file("${QUENVAR_PACKAGING_DIR}/${QUENVAR_APP_ID}.desktop.in" "${entry}" @ONLY)

file(INSTALL "${entry}" DESTINATION "${share}/applications")
file(INSTALL "${QUENVAR_DOCUMENTS_DIR}/${QUENVAR_APP_ID}.metainfo.xml" DESTINATION "${share}/metainfo")
foreach(size ${QUENVAR_ICON_SIZES})
    file(INSTALL "${QUENVAR_ASSETS_DIR}/quenvar-${size}.png"
        DESTINATION "${share}/icons/hicolor/${size}x${size}/apps" RENAME "${QUENVAR_APP_ID}.png")
endforeach()
file(INSTALL "${QUENVAR_ASSETS_DIR}/quenvar.svg"
    DESTINATION "${share}/icons/hicolor/scalable/apps" RENAME "${QUENVAR_APP_ID}.svg")

# The command on the PATH is a script that starts the launcher in the suite
# folder, the prefix in single quotes for the shell.
string(REPLACE "'" "'\\''" QUENVAR_SH_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(QUENVAR_SH_PREFIX "'${QUENVAR_SH_PREFIX}'")
set(script "${QUENVAR_WORK_DIR}/${key}/quenvar.sh")
configure_file("${QUENVAR_PACKAGING_DIR}/quenvar.sh.in" "${script}" @ONLY)
file(INSTALL "${script}" DESTINATION "${bin}" RENAME quenvar FILE_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(INSTALL "${QUENVAR_DOCUMENTS_DIR}/quenvar.1.gz" DESTINATION "${share}/man/man1")
file(INSTALL "${QUENVAR_DOCUMENTS_DIR}/changelog.gz" "${QUENVAR_PACKAGING_DIR}/copyright"
    DESTINATION "${share}/doc/quenvar")
file(INSTALL "${QUENVAR_PACKAGING_DIR}/lintian-overrides"
    DESTINATION "${share}/lintian/overrides" RENAME quenvar)
