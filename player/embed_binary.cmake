# Writes the bytes of INPUT as the ROM image template array into OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Generated from the assembled ROM boot code; do not edit.\n"
  "#include \"player/rom_template.h\"\n\n"
  "namespace tsl {\n\n"
  "const unsigned char rom_template_bytes[] = {\n${bytes}\n};\n"
  "const std::size_t rom_template_size = ${size};\n\n"
  "}  // namespace tsl\n")
