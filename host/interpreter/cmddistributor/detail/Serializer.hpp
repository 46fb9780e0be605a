#pragma once

#include <cstdint>
#include <vector>

class txArray;

namespace cmddistributor::detail {

using ByteVector = std::vector<std::uint8_t>;

// Both directions need the interpreter array lock (tlutil::cmddistributor::LockBFLHelper) held
// by the calling thread; without it they throw std::logic_error.

// One byte vector per array (a null array has a form of its own). The caller keeps the arrays.
std::vector<ByteVector> serializeTxArrays(const std::vector<txArray*>& arrays);
std::vector<ByteVector> serializeTxArrays(const std::vector<const txArray*>& arrays);

// New arrays, owned by the caller, from byte vectors made by serializeTxArrays. Throws
// std::runtime_error naming the vector and byte offset when one is malformed; the arrays made
// before it are destroyed then.
std::vector<txArray*> deserializeTxArrays(const std::vector<ByteVector>& bytes);

// Destroy every non-null array of the list and clear it.
void nullSafeTxVecDestroy(std::vector<txArray*>& arrays);
void nullSafeTxConstVecDestroy(std::vector<const txArray*>& arrays);

} // namespace cmddistributor::detail
