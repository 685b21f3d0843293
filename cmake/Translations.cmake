# The interface's translations (Qt Linguist files, translations/quorvel_<lang>.ts).
#
# lrelease turns each .ts into a .qm at build time; the .qm files are built into the windows
# library under the resource prefix /i18n, where res::SetLanguage loads them.
#
# After changing texts in the sources, refresh the .ts files with
#     cmake --build --preset default --target update_translations
# (lupdate over src/: new texts come in unfinished, gone ones are dropped), translate the new
# entries in Qt Linguist (linguist translations/quorvel_it.ts) and commit the .ts file.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(QUORVEL_TS_FILES ${CMAKE_CURRENT_SOURCE_DIR}/translations/quorvel_it.ts)
set(QUORVEL_LUPDATE_OPTIONS -locations none -no-ui-lines)

set_source_files_properties(${QUORVEL_TS_FILES} PROPERTIES
    OUTPUT_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/translations)
qt_add_lrelease(quorvel_ui TS_FILES ${QUORVEL_TS_FILES} QM_FILES_OUTPUT_VARIABLE quorvel_qm_files
                OPTIONS -silent)
qt_add_resources(quorvel_ui quorvel_translations PREFIX /i18n
                 BASE ${CMAKE_CURRENT_BINARY_DIR}/translations FILES ${quorvel_qm_files})

add_custom_target(update_translations
    COMMAND Qt6::lupdate ${QUORVEL_LUPDATE_OPTIONS} -no-obsolete src -ts ${QUORVEL_TS_FILES}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Refreshing the translation files from the sources"
    VERBATIM)
