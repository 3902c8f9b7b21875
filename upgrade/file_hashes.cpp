#include "upgrade/file_hashes.h"

#include "upgrade/sodium_ready.h"

struct FileHashes::States {
  crypto_generichash_state blake2b;
  crypto_hash_sha256_state sha256;
};

FileHashes::FileHashes(ImageDigestRequest wanted) : wanted_(wanted) {
  if (!wanted.blake2b512 && !wanted.sha256) return;
  sodium_ready();
  states_ = std::make_unique<States>();
  if (wanted_.blake2b512) crypto_generichash_init(&states_->blake2b, nullptr, 0, crypto_generichash_BYTES_MAX);
  if (wanted_.sha256) crypto_hash_sha256_init(&states_->sha256);
}

FileHashes::~FileHashes() = default;

void FileHashes::update(const std::uint8_t* data, std::size_t len) {
  if (!states_) return;
  if (wanted_.blake2b512) crypto_generichash_update(&states_->blake2b, data, len);
  if (wanted_.sha256) crypto_hash_sha256_update(&states_->sha256, data, len);
}

ImageDigests FileHashes::finish() {
  ImageDigests digests;
  if (!states_) return digests;
  if (wanted_.blake2b512) {
    Blake2b512 hash{};
    crypto_generichash_final(&states_->blake2b, hash.data(), hash.size());
    digests.blake2b512 = hash;
  }
  if (wanted_.sha256) {
    Sha256 hash{};
    crypto_hash_sha256_final(&states_->sha256, hash.data());
    digests.sha256 = hash;
  }
  return digests;
}

Blake2b512 blake2b512_of(std::span<const std::uint8_t> bytes) {
  FileHashes hashes({.blake2b512 = true, .sha256 = false});
  hashes.update(bytes.data(), bytes.size());
  return *hashes.finish().blake2b512;
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    hex += DIGITS[byte >> 4];
    hex += DIGITS[byte & 0xF];
  }
  return hex;
}
