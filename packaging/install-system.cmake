# Install step for what lies outside the suite folder: the desktop entry for
# the launcher at CMAKE_INSTALL_PREFIX, its icons and AppStream description,
# a link to it on the PATH, its manual page and the package's documents.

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

set(QUENVAR_EXEC "${CMAKE_INSTALL_PREFIX}/quenvar")
if(QUENVAR_EXEC MATCHES "\n")
    message(FATAL_ERROR "A desktop entry cannot name a launcher whose path holds a line break: ${QUENVAR_EXEC}")
endif()
# The quoting and the escapes the desktop entry format asks for in Exec.
if(QUENVAR_EXEC MATCHES "[^A-Za-z0-9/._+,=@:-]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" QUENVAR_EXEC "${QUENVAR_EXEC}")
    set(QUENVAR_EXEC "\"${QUENVAR_EXEC}\"")
endif()
string(REPLACE "\\" "\\\\" QUENVAR_EXEC "${QUENVAR_EXEC}")
string(REPLACE "%" "%%" QUENVAR_EXEC "${QUENVAR_EXEC}")
string(REPLACE "\\" "\\\\" QUENVAR_PATH "${CMAKE_INSTALL_PREFIX}")

# One work folder per destination, so that installs into several places do
# not share the generated entry.
string(MD5 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(entry "${QUENVAR_WORK_DIR}/${key}/${QUENVAR_APP_ID}.desktop")
configure_file("${QUENVAR_PACKAGING_DIR}/${QUENVAR_APP_ID}.desktop.in" "${entry}" @ONLY)

file(INSTALL "${entry}" DESTINATION "${share}/applications")
file(INSTALL "${QUENVAR_PACKAGING_DIR}/${QUENVAR_APP_ID}.metainfo.xml" DESTINATION "${share}/metainfo")
foreach(size ${QUENVAR_ICON_SIZES})
    file(INSTALL "${QUENVAR_ASSETS_DIR}/quenvar-${size}.png"
        DESTINATION "${share}/icons/hicolor/${size}x${size}/apps" RENAME "${QUENVAR_APP_ID}.png")
endforeach()
file(INSTALL "${QUENVAR_ASSETS_DIR}/quenvar.svg"
    DESTINATION "${share}/icons/hicolor/scalable/apps" RENAME "${QUENVAR_APP_ID}.svg")

set(link "${QUENVAR_WORK_DIR}/${key}/quenvar")
file(CREATE_LINK "${CMAKE_INSTALL_PREFIX}/quenvar" "${link}" SYMBOLIC)
file(INSTALL "${link}" DESTINATION "${bin}")
file(INSTALL "${QUENVAR_DOCUMENTS_DIR}/quenvar.1.gz" DESTINATION "${share}/man/man1")
file(INSTALL "${QUENVAR_DOCUMENTS_DIR}/changelog.gz" "${QUENVAR_PACKAGING_DIR}/copyright"
    DESTINATION "${share}/doc/quenvar")
file(INSTALL "${QUENVAR_PACKAGING_DIR}/lintian-overrides"
    DESTINATION "${share}/lintian/overrides" RENAME quenvar)
