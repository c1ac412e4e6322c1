# Writes the files of FILES (a list of name=path) as a table of byte arrays
# into OUTPUT, for studio/embedded_files.h.
set(arrays "")
set(table "")
set(index 0)
string(REPLACE "|" ";" FILES "${FILES}")
foreach(entry IN LISTS FILES)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char file_${index}[] = {\n${bytes}\n};\n")
  string(APPEND table "    {\"${name}\", file_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}
  "// Generated from the studio's page and the machine's program; do not edit.\n"
  "#include \"studio/embedded_files.h\"\n\n"
  "namespace tsl::studio {\n\n"
  "namespace {\n\n${arrays}\n"
  "const EmbeddedFile files[] = {\n${table}};\n\n"
  "}  // namespace\n\n"
  "const EmbeddedFile* embedded_file(const std::string& name) {\n"
  "    for (const EmbeddedFile& file : files) {\n"
  "        if (name == file.name) return &file;\n"
  "    }\n"
  "    return nullptr;\n"
  "}\n\n"
  "}  // namespace tsl::studio\n")
