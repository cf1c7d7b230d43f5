// "qvxhost gallery DIR": the test card through a representative call of every
// method and class the plugin registers, each result a PNG file, and DIR/index.html
// showing before and after side by side with the call, what it answered and its time.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace subhost {

// One call of the gallery, written as a "qvxhost run" step on the test card.
struct GalleryRow {
    const char* subject;  // the declaration as registered, or "class " and a class's name
    const char* step;
    const char* note;     // what a reader should know beside the result, or ""
};

const std::vector<GalleryRow>& galleryRows();

// The file a row's result picture goes to: the method's name, with its parameter
// count where rows share the name, or "class-" and the class's name.
std::string galleryPictureName(const GalleryRow& row);

// Everything the plugin registered that no row shows, and every row whose subject
// is not registered or whose step calls something else. Empty when in step.
std::vector<std::string> galleryGaps(const Plugin& plugin);

// Writes the gallery into `dir` (made when missing). Rows that fail are shown as
// failures; throws std::runtime_error only when files cannot be written.
// Answers the number of rows whose call failed.
int writeGallery(Plugin& plugin, const std::string& dir);

}  // namespace subhost
