# The window: GTK 3 + WebKitGTK 4.1, with the built page (web/dist) compiled in as a GResource.
pkg_check_modules(SHELL_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

set(SORVEK_UPDATE_ENDPOINT "" CACHE STRING "Address of the release manifest (empty: no update channel)")
set(SORVEK_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 of the raw Ed25519 key that signs releases")

# The page's files; a page that was not built gives an empty table (the window then shows nothing).
set(PAGE_DIR ${PROJECT_SOURCE_DIR}/web/dist)
file(GLOB_RECURSE PAGE_FILES CONFIGURE_DEPENDS ${PAGE_DIR}/*)
set(PAGE_XML ${CMAKE_CURRENT_BINARY_DIR}/page.gresource.xml)
set(PAGE_XML_TEXT "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/tr/sorvek/desktop/page\">\n")
foreach(file ${PAGE_FILES})
  file(RELATIVE_PATH rel ${PAGE_DIR} ${file})
  string(APPEND PAGE_XML_TEXT "    <file>${rel}</file>\n")
endforeach()
string(APPEND PAGE_XML_TEXT "  </gresource>\n</gresources>\n")
file(CONFIGURE OUTPUT ${PAGE_XML} CONTENT "${PAGE_XML_TEXT}" @ONLY)
file(MAKE_DIRECTORY ${PAGE_DIR})

set(PAGE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/page_resources.c)
add_custom_command(
  OUTPUT ${PAGE_SOURCE}
  COMMAND ${GLIB_COMPILE_RESOURCES} --target=${PAGE_SOURCE} --sourcedir=${PAGE_DIR}
          --generate-source --manual-register --c-name sorvek_page ${PAGE_XML}
  DEPENDS ${PAGE_XML} ${PAGE_FILES}
  COMMENT "Embedding the built page")

file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/*.cpp)
add_library(sorvek_shell STATIC ${SHELL_SOURCES} ${PAGE_SOURCE})
target_link_libraries(sorvek_shell PUBLIC sorvek_core PkgConfig::SHELL_DEPS)
target_compile_definitions(sorvek_shell PRIVATE
  SORVEK_UPDATE_ENDPOINT="${SORVEK_UPDATE_ENDPOINT}"
  SORVEK_UPDATE_PUBLIC_KEY="${SORVEK_UPDATE_PUBLIC_KEY}")
# glib-compile-resources output is C that our warning flags were not written for.
set_source_files_properties(${PAGE_SOURCE} PROPERTIES COMPILE_OPTIONS "-w")

add_executable(sorvek ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(sorvek PRIVATE sorvek_shell)
