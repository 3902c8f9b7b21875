#pragma once
// Reasons the journal is refused that no errno names. They are given where an
// errno would be (errno values are positive), so every caller that words an
// error can word these too.

namespace site {

// The journal's path ends in a symbolic link: a link planted there would send
// the lines, and the rights of whoever runs ketra, to any file.
inline constexpr int JOURNAL_IS_SYMLINK = -1;
// A FIFO, a device or a socket stands where the journal belongs: lines written
// into it would be lost, and reading it could block.
inline constexpr int JOURNAL_NOT_REGULAR = -2;

}  // namespace site
