#pragma once
// The hashes of a file worked out piece by piece as the read goes, so that
// each piece is hashed while it is still in the cache.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "upgrade/image.h"

class FileHashes {
 public:
  explicit FileHashes(ImageDigestRequest wanted);
  ~FileHashes();
  FileHashes(const FileHashes&) = delete;
  FileHashes& operator=(const FileHashes&) = delete;

  void update(const std::uint8_t* data, std::size_t len);
  // The hashes of everything given to update(), those asked for only.
  ImageDigests finish();

 private:
  struct States;
  ImageDigestRequest wanted_;
  std::unique_ptr<States> states_;
};

Blake2b512 blake2b512_of(std::span<const std::uint8_t> bytes);

// A digest as files and records write it: lower-case hex digits.
std::string hex_text(std::span<const std::uint8_t> bytes);
