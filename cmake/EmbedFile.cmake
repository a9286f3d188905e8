# qinghe_embed_file(TARGET FILE SYMBOL)
# Compiles the bytes of FILE into TARGET as
#   extern const std::uint8_t SYMBOL[]; extern const std::size_t SYMBOLSize;
function(qinghe_embed_file target input symbol)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
  file(WRITE "${output}.in"
    "// Generated from ${input}; do not edit.\n"
    "#include <cstddef>\n#include <cstdint>\n"
    "extern const std::uint8_t ${symbol}[] = {${bytes}};\n"
    "extern const std::size_t ${symbol}Size = sizeof(${symbol});\n")
  configure_file("${output}.in" "${output}" COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
  target_sources(${target} PRIVATE "${output}")
endfunction()
