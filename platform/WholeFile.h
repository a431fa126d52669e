// Writing a whole file or nothing: screenshots and recordings. A file is written beside its place under a
// temporary name and moved over it once every byte is down, so a full disk, a file-size limit or a crash never
// leaves part of one; a place that is no regular file (a device such as /dev/full) is written in place, and
// every failed write or close is reported either way.
#pragma once
#include <string>

// False with the reason ("No space left on device") when the bytes are not all in the file.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string* error);
