# Turns the configured PSF console font into a glyph table for the platform layer.
add_executable(stormap_psf_to_glyphs ${CMAKE_SOURCE_DIR}/src/platform/tools/psf_to_glyphs.cpp)
target_link_libraries(stormap_psf_to_glyphs PRIVATE ZLIB::ZLIB)
set(STORMAP_GLYPHS_INC ${CMAKE_BINARY_DIR}/generated/platform/console_glyphs.inc)
add_custom_command(
  OUTPUT ${STORMAP_GLYPHS_INC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/platform
  COMMAND stormap_psf_to_glyphs ${STORMAP_CONSOLE_FONT} ${STORMAP_GLYPHS_INC}
  DEPENDS stormap_psf_to_glyphs ${STORMAP_CONSOLE_FONT}
  COMMENT "Converting console font ${STORMAP_CONSOLE_FONT}")
add_custom_target(stormap_console_glyphs DEPENDS ${STORMAP_GLYPHS_INC})
