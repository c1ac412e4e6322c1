#pragma once
// The files built into the studio: its page and TSLSHOW.TOS, so that one
// program file runs it.

#include <cstddef>
#include <string>

namespace tsl::studio {

struct EmbeddedFile {
    const char* name;          // as the page asks for it, e.g. "/studio.js"
    const unsigned char* bytes;
    std::size_t size;
};

// The file of that name, or nothing.
const EmbeddedFile* embedded_file(const std::string& name);

}  // namespace tsl::studio
