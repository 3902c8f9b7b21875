/*
 * Computes BLAKE2b-512, SHA-256 or both over data handed in piece by piece, in the caller's thread
 * or with one thread per hash. With threads, update only queues pointer and length, and each
 * thread walks the same queue at its own pace, under one mutex and condition variable. The bytes
 * must stay unchanged until wait_for or finish has returned for them.
 */
#include "upgrade/file_hashes.h"

#include <algorithm>

#include "upgrade/sodium_ready.h"

// One hash, its state, and how far it has got through the pieces.
struct FileHashes::Hash {
  enum class Kind { blake2b512, sha256 };
  explicit Hash(Kind k) : kind(k) {
    if (kind == Kind::blake2b512) {
      crypto_generichash_init(&blake2b, nullptr, 0, crypto_generichash_BYTES_MAX);
    } else {
      crypto_hash_sha256_init(&sha256);
    }
  }
  void add(const std::uint8_t* data, std::size_t len) {
    if (kind == Kind::blake2b512) {
      crypto_generichash_update(&blake2b, data, len);
    } else {
      crypto_hash_sha256_update(&sha256, data, len);
    }
  }
  void finish_into(ImageDigests& digests) {
    if (kind == Kind::blake2b512) {
      Blake2b512 hash{};
      crypto_generichash_final(&blake2b, hash.data(), hash.size());
      digests.blake2b512 = hash;
    } else {
      Sha256 hash{};
      crypto_hash_sha256_final(&sha256, hash.data());
      digests.sha256 = hash;
    }
  }

  const Kind kind;
  crypto_generichash_state blake2b{};
  crypto_hash_sha256_state sha256{};
  std::size_t done = 0;  // pieces hashed; under the object's mutex when beside
};

FileHashes::FileHashes(ImageDigestRequest wanted, bool beside) : wanted_(wanted) {
  if (!wanted.blake2b512 && !wanted.sha256) return;
  sodium_ready();
  if (wanted.blake2b512) hashes_.push_back(std::make_unique<Hash>(Hash::Kind::blake2b512));
  if (wanted.sha256) hashes_.push_back(std::make_unique<Hash>(Hash::Kind::sha256));
  if (!beside) return;
  for (const std::unique_ptr<Hash>& hash : hashes_) threads_.emplace_back([this, &h = *hash] { follow(h); });
}

// Pieces still queued are dropped: a thread finishes at most the one in hand. After finish there
// is nothing left to join.
FileHashes::~FileHashes() {
  {
    std::lock_guard lock(mutex_);
    no_more_ = true;
    abandoned_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void FileHashes::follow(Hash& hash) {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return abandoned_ || hash.done < pieces_.size() || no_more_; });
    // no_more_ alone lets a thread drain the queue: with 3 pieces queued and 1 done, it hashes two
    // more first.
    if (abandoned_ || hash.done == pieces_.size()) return;  // nothing more will come
    // Copied under the lock, since update may append to pieces_ while the hashing runs unlocked.
    const Piece piece = pieces_[hash.done];
    lock.unlock();
    hash.add(piece.data, piece.len);
    lock.lock();
    // Counted only after add returns, so wait_for cannot release bytes still being read.
    ++hash.done;
    changed_.notify_all();
  }
}

void FileHashes::update(const std::uint8_t* data, std::size_t len) {
  if (hashes_.empty()) return;
  if (threads_.empty()) {
    for (const std::unique_ptr<Hash>& hash : hashes_) hash->add(data, len);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    pieces_.push_back({data, len});
  }
  changed_.notify_all();
}

// pieces counts from the first update. With the hashes at 5 and 3, wait_for(4) blocks until the
// slower reaches 4; without threads, update has already hashed everything.
void FileHashes::wait_for(std::uint64_t pieces) {
  if (threads_.empty()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return std::all_of(hashes_.begin(), hashes_.end(), [&](const auto& h) { return h->done >= pieces; });
  });
}

ImageDigests FileHashes::finish() {
  if (!threads_.empty()) {
    {
      std::lock_guard lock(mutex_);
      no_more_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  ImageDigests digests;
  // The threads are joined by now, so the states are read without the lock.
  for (const std::unique_ptr<Hash>& hash : hashes_) hash->finish_into(digests);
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
    // High half first: 0x3C gives "3c".
    hex += DIGITS[byte >> 4];
    hex += DIGITS[byte & 0xF];
  }
  return hex;
}
