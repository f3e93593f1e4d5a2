#pragma once

// The library's pictures ("Btndownload.png", the tab pictures, …) join the
// app's image resources; every library screen calls this before it loads
// one by name.
namespace LibraryImages {
void registerImages();
}
