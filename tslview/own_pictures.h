#pragma once
// The PNG files tslview writes carry a mark of their own (a text chunk
// "Software" = "tslview"), so that a name it chose itself is written over
// only when it holds an earlier picture of tslview's, never a user's photo.

#include <string>

typedef struct FIBITMAP FIBITMAP;

namespace tsl {

// Puts the mark on a picture before it is saved as PNG.
void mark_as_ours(FIBITMAP* bitmap);

// Whether the file at `path` is a PNG file with the mark.
bool is_our_picture(const std::string& path);

}  // namespace tsl
