#pragma once
// Folder archiving: a whole folder tree packed into a new ZIP archive, and the folders of a path created.
#include "zip.h"

// Creates every missing folder of path up to its last separator ("/" or "\"); what follows it is taken as a file
// name. Failures are not reported.
void CreateDirectoriesA(const char* path);
// Packs the tree below folder into a new archive at zipPath (its folders are created); true when every entry was
// added and the archive closed cleanly. False at once, with no archive made, when the folder does not exist.
// Symbolic links are neither followed nor packed, nor are pipes, sockets and devices.
bool ZipFolder(const char* folder, const char* zipPath);
// Adds everything below current (which starts with root; both end with a separator) to the open archive, under
// names relative to root. A file that cannot be opened (another process holds it for writing) is tried 10 times,
// 500 ms apart; any other failure ends the walk at once. Links and special files are skipped.
bool RecursiveAddFile(ZipHandle* zip, const char* current, const char* root);
