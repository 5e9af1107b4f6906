#ifndef VELKARO_OWNFOLDER_OWN_FOLDER_H
#define VELKARO_OWNFOLDER_OWN_FOLDER_H
// The one way a library opens another from its own folder: the system ships from one folder, and what it loads by
// name at run time (engines, the tunnel library, the media sockets, plug-ins, the colour-space library and the
// decoder) is looked up in the folder of the library that loads it, never on the loader's search path. A static
// library each loader links for its own copy; the folder is that of the file holding an address the caller gives
// (one of its own functions), so that each library finds its own folder whatever else links this code.
#include <string>

namespace ownfolder {

// The path of the loaded file (shared library or program) that holds address, as the loader knows it; empty when
// it cannot be told (a null or unmapped address).
std::string FileOf(const void* address);
// The folder of that file with its trailing "/"; empty when it cannot be told.
std::string FolderOf(const void* address);
// Opens the library at path with every name bound now and kept local (RTLD_NOW | RTLD_LOCAL), the flags of every
// library the system loads by name: one that lacks a name fails here, not at its first call. Null on failure
// (dlerror() says why).
void* Open(const std::string& path);
// Open(FolderOf(address) + file); null, without a search elsewhere, when the folder cannot be told.
void* OpenBeside(const void* address, const char* file);

}  // namespace ownfolder

#endif
