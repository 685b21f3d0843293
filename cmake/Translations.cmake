# The interface's translations (Qt Linguist files, translations/quorvel_<lang>.ts).
#
# lrelease turns each .ts into a .qm at build time; the .qm files are built, with res::SetLanguage
# that loads them from the resource prefix /i18n, into a library of their own (QtCore only), which
# the windows and the command-line program both link.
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
add_library(quorvel_translations STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/texts/translations.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/src/texts/translations.h
            ${CMAKE_CURRENT_SOURCE_DIR}/src/texts/string_table.h ${CMAKE_CURRENT_SOURCE_DIR}/src/texts/resource.h)
target_include_directories(quorvel_translations PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(quorvel_translations PUBLIC Qt6::Core PRIVATE quorvel_warnings)
target_link_libraries(quorvel_ui PUBLIC quorvel_translations)
qt_add_lrelease(quorvel_translations TS_FILES ${QUORVEL_TS_FILES} QM_FILES_OUTPUT_VARIABLE quorvel_qm_files
                OPTIONS -silent)
qt_add_resources(quorvel_translations quorvel_qm PREFIX /i18n
                 BASE ${CMAKE_CURRENT_BINARY_DIR}/translations FILES ${quorvel_qm_files})

add_custom_target(update_translations
    COMMAND Qt6::lupdate ${QUORVEL_LUPDATE_OPTIONS} -no-obsolete src -ts ${QUORVEL_TS_FILES}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Refreshing the translation files from the sources"
    VERBATIM)
