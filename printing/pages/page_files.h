#pragma once
// Page files of the page engine and the folder they live in.
//
// One file per page, named by the page number in decimal left-padded with
// "0" to four digits plus ".emf" (0007.emf, 12345.emf): the names the
// preview and older tools look for. The content is a QPicture stream of the
// page in dots (1200 per inch) followed by an 8-byte little-endian trailer:
// the task type of the task that last wrote the page, then the height the
// content fills, in dots from the top of the printable area. The picture
// reader does not know the trailer, so readers go through LoadPagePicture,
// which cuts it off.
//
// The folder also holds the marker "busy" while a preparation pass may still
// write pages.
//
// Threads: every function may run on any thread; they touch only the files.

#include <QPicture>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

inline constexpr const char* kBusyMarker = "busy";
inline constexpr const char* kPageExtension = ".emf";

// $XDG_DATA_HOME/VexaPrintingPages (the temporary folder when the data folder
// cannot be had), without a trailing "/". Not created.
std::string DefaultPagesFolder();

// "0007.emf" for page 7, "12345.emf" for page 12345.
std::string PageFileName(int pageNo);
// The page number of a page file name ("0007.emf" -> 7); nullopt for other
// names.
std::optional<int> PageNumberOfFile(const std::string& name);

struct TPageTrailer {
  int taskType = 0;
  int usedHeight = 0;
};

// The trailer of a page file; a missing or short file reads as {0, 0}.
TPageTrailer ReadPageTrailer(const std::string& path);
// Writes picture + trailer under a temporary name in the same folder and
// renames it over `path`, so that a reader polling the folder never sees
// half a page. Throws std::runtime_error when the file cannot be written.
void WritePageFile(const std::string& path, const QPicture& picture, const TPageTrailer& trailer);
// The page's picture without the trailer; false when the file is missing or
// not a picture.
bool LoadPagePicture(const std::string& path, QPicture& picture);

// The page numbers of the page files in `folder`, ascending.
std::vector<int> ListPages(const std::string& folder);

}  // namespace vexa
