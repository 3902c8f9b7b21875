#pragma once
// The hashes of a file worked out piece by piece as the read goes. Hashing
// costs several times what reading and the CRC-32 cost, so a pass of many
// pieces gives each hash asked for a thread of its own that follows the
// reader: the pass then takes as long as its slowest part, not the sum of its
// parts. The threads live no longer than the object.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "upgrade/image.h"

class FileHashes {
 public:
  // beside: the hashes run on threads of their own, behind the caller's
  // update() calls; else each update hashes at once.
  FileHashes(ImageDigestRequest wanted, bool beside = false);
  // Abandons what is not hashed yet and joins the threads.
  ~FileHashes();
  FileHashes(const FileHashes&) = delete;
  FileHashes& operator=(const FileHashes&) = delete;

  // Adds the next piece. Beside the caller, its bytes are read later, on the
  // hashes' threads: they must stay unchanged until wait_for counts it.
  void update(const std::uint8_t* data, std::size_t len);
  // Returns once the first `pieces` pieces given to update() are hashed by
  // every hash, so their buffers may be used again.
  void wait_for(std::uint64_t pieces);
  // The hashes of everything given to update(), those asked for only.
  ImageDigests finish();

 private:
  struct Hash;
  struct Piece {
    const std::uint8_t* data;
    std::size_t len;
  };
  void follow(Hash& hash);

  ImageDigestRequest wanted_;
  std::vector<std::unique_ptr<Hash>> hashes_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Piece> pieces_;  // every piece handed over, in order
  bool no_more_ = false;       // finish() or the destructor: nothing more comes
  bool abandoned_ = false;     // the destructor: stop at once
  std::vector<std::thread> threads_;
};

Blake2b512 blake2b512_of(std::span<const std::uint8_t> bytes);

// A digest as files and records write it: lower-case hex digits.
std::string hex_text(std::span<const std::uint8_t> bytes);
