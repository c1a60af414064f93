#pragma once
// One lock per library of the user's files. Every operation that changes the user's patch files
// (save, copy, move, delete) holds the patch lock from its first check to its last write, and the
// sequence operations the sequence lock: two moves of one file can then never both succeed, and a
// file is never moved and deleted at once.
#include <mutex>

namespace tamberline::library {

std::mutex& user_patches_lock();
std::mutex& user_sequences_lock();

}  // namespace tamberline::library
