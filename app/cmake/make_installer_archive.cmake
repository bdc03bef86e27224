# Writes the installer archive of a built bundle: every entry below the bundle's Contents, named
# "Contents/...", with its Unix mode and links kept as links. "Contents/Info.plist" is the first entry,
# so a reader looking for the first "Info.plist" finds the bundle's own.
#
#     cmake -DBUNDLE=<bundle.app> -DARCHIVE=<archive.zip> -DZIP=<zip program> -P make_installer_archive.cmake
foreach(variable BUNDLE ARCHIVE ZIP)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "make_installer_archive: ${variable} is not set")
    endif()
endforeach()
if(NOT EXISTS "${BUNDLE}/Contents/Info.plist")
    message(FATAL_ERROR "make_installer_archive: ${BUNDLE} has no Contents/Info.plist")
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${BUNDLE}" "${BUNDLE}/Contents/*")
list(SORT entries)
list(REMOVE_ITEM entries "Contents/Info.plist")
# A folder sorts before what it holds, so folders are made before their files when unpacked.
set(names "Contents/Info.plist\nContents\n")
foreach(entry IN LISTS entries)
    string(APPEND names "${entry}\n")
endforeach()

set(partial "${ARCHIVE}.partial")
file(REMOVE "${partial}")
file(WRITE "${ARCHIVE}.names" "${names}")
# No -r: each name is added once, a folder as a folder entry; -X leaves out uid, gid and extra times.
execute_process(COMMAND "${ZIP}" -q -X -y "${partial}" -@
                INPUT_FILE "${ARCHIVE}.names"
                WORKING_DIRECTORY "${BUNDLE}"
                RESULT_VARIABLE result)
file(REMOVE "${ARCHIVE}.names")
if(NOT result EQUAL 0)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "make_installer_archive: zip failed (${result})")
endif()
file(RENAME "${partial}" "${ARCHIVE}")
