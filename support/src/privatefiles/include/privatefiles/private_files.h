#ifndef VELKARO_PRIVATEFILES_PRIVATE_FILES_H
#define VELKARO_PRIVATEFILES_PRIVATE_FILES_H
// The one way the system's programs make their folders and files: what they write (logs, settings, the connection
// history, reports, archives) is the user's alone, folders 0700 and files 0600, whichever writer makes them first
// and whatever the process's file mode mask lets through beyond that.
#include <stdio.h>
#include <sys/types.h>

#include <string>

namespace privatefiles {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Makes path and every missing folder above it, each with mode 0700 (as the XDG rules ask of a missing data
// folder); folders that exist are left as they are. True when path is a folder afterwards. Async-signal-safe: no
// allocation, for paths shorter than PATH_MAX.
bool MakeFolders(const char* path);
inline bool MakeFolders(const std::string& path) { return MakeFolders(path.c_str()); }
// The folders of a file's path, made as MakeFolders; true for a bare name (the working folder).
bool MakeFoldersOf(const std::string& file);

// The mode a file of the user's that the programs write keeps: its owner's bits alone (nothing for the group or others), for a
// file the user made before with a wider mode (a settings file written by hand).
constexpr mode_t Narrowed(mode_t mode) { return mode & 0700; }

// open(2) with O_CLOEXEC added; a file it creates gets mode 0600, and an existing regular file of the user's own
// opened for writing is narrowed to its owner's bits (Narrowed). -1 and errno on failure. Async-signal-safe.
int Open(const char* path, int flags);
// fopen(3) of the modes "r", "w", "a", "r+", "w+", "a+" (each may also carry "b", "x" and "e"); a file it creates
// gets mode 0600 and one it opens for writing is narrowed as by Open. Null and errno on failure, EINVAL for another
// mode.
FILE* OpenStream(const char* path, const char* mode);
// Makes an empty file of mode 0600 at path where there is none, for a writer that makes its files itself with a
// wider mode (a library that takes none, a stream): it then writes into this one. An existing file keeps what it
// holds, narrowed as by Open when it is the user's. True when path is a regular file afterwards.
bool Reserve(const std::string& path);
// Copies the file from to the file to, replaced when it is there, made (or left) mode 0600 whatever from's mode is;
// a link at to is not followed. False, and errno, when anything could not be read or written.
bool CopyFile(const std::string& from, const std::string& to);
// Narrows a folder of the user's own to 0700 (one an earlier version made open to others); a link in its place is
// not followed. True when it is then the user's and 0700.
bool Narrow(const std::string& folder);

// The user's folder for sockets and locks: $XDG_RUNTIME_DIR when it is set (the system makes it the user's own),
// else "<cache folder>/velkaro-runtime-<host>" ($XDG_CACHE_HOME, else ~/.cache), made 0700 and checked to be a
// folder of the user's that no one else can enter. Empty when there is none: *problem (when given) then says which
// folder and what the user can do.
std::string RuntimeFolder(std::string* problem = nullptr);

}  // namespace privatefiles

#endif
