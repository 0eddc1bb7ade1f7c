# Makes the demonstration suite folder SUITE: the stand-in STANDIN under every
# program name of TOOLS (hard links, or copies where the folder lies on
# another file system), HELP as HELP_NAME and SOUND as SOUND_NAME (paths in
# the folder). A name written by an earlier run (NAMES_FILE) that is no
# longer a tool is removed; nothing else in the folder is touched.
cmake_minimum_required(VERSION 3.25)
file(READ ${TOOLS} tools)
string(JSON count LENGTH "${tools}")
set(names "")
if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON name MEMBER "${tools}" ${i})
        list(APPEND names "${name}")
    endforeach()
endif()

if(EXISTS ${NAMES_FILE})
    file(STRINGS ${NAMES_FILE} earlier)
    foreach(name IN LISTS earlier)
        if(NOT name IN_LIST names)
            file(REMOVE "${SUITE}/${name}")
        endif()
    endforeach()
endif()

get_filename_component(help_folder "${SUITE}/${HELP_NAME}" DIRECTORY)
get_filename_component(sound_folder "${SUITE}/${SOUND_NAME}" DIRECTORY)
file(MAKE_DIRECTORY "${help_folder}" "${sound_folder}")
# The linker writes a new file on every build: each name is linked anew.
foreach(name IN LISTS names)
    file(REMOVE "${SUITE}/${name}")
    file(CREATE_LINK ${STANDIN} "${SUITE}/${name}" COPY_ON_ERROR)
endforeach()
list(JOIN names "\n" lines)
file(WRITE ${NAMES_FILE} "${lines}\n")

file(COPY_FILE ${HELP} "${SUITE}/${HELP_NAME}" ONLY_IF_DIFFERENT)
file(COPY_FILE ${SOUND} "${SUITE}/${SOUND_NAME}" ONLY_IF_DIFFERENT)
