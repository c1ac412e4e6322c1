# Writes the bytes of INPUT as a byte array into OUTPUT: SYMBOL_bytes and
# SYMBOL_size, declared in HEADER.
if(NOT SYMBOL OR NOT HEADER)
  message(FATAL_ERROR "embed_binary.cmake needs SYMBOL and HEADER")
endif()
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Generated from assembled 68000 code; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace tsl {\n\n"
  "const unsigned char ${SYMBOL}_bytes[] = {\n${bytes}\n};\n"
  "const std::size_t ${SYMBOL}_size = ${size};\n\n"
  "}  // namespace tsl\n")
