// readDescriptor: reads an open file to its end with a cap on what it keeps, so a file that another
// account can grow (shared data folder, plug-in folders) never makes the reader allocate without bound.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

// Reads fd from its current position to the end into bytes (cleared first), keeping at most maxBytes.
// Returns 0 at the end of the file, EFBIG when more bytes follow the first maxBytes (which bytes then
// holds), or the errno of a failed read (bytes holds what came before it). EINTR is retried.
int readDescriptor(int fd, std::size_t maxBytes, std::string& bytes);

// The same, appending to bytes: keeps at most maxBytes after what bytes held. It reads into the room
// bytes has reserved before it grows it, so a caller that reserved the file's size and one byte more
// gets the file without a copy of it.
int appendDescriptor(int fd, std::size_t maxBytes, std::string& bytes);

}  // namespace qm
