#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// A set of non-zero 64-bit keys (hashes, addresses) by open addressing: two slots per key at least,
// one probe touching one slot, and no allocation per key. Sized once for the keys it will hold.
class TKeySet
{
  public:
    explicit TKeySet(std::size_t keys = 0) { Reset(keys); }

    // Empties the set and makes room for this many keys.
    void Reset(std::size_t keys)
    {
        std::size_t size = 16;
        while (size < 2 * keys)
            size *= 2;
        FSlots.assign(size, 0);
        FShift = 64 - std::countr_zero(size);
    }

    // Gives back the slots.
    void Clear() { std::vector<std::uint64_t>().swap(FSlots); }

    // Adds the key; true when it was there already.
    bool Insert(std::uint64_t key)
    {
        for (std::size_t i = Slot(key);; i = (i + 1) & (FSlots.size() - 1)) {
            if (FSlots[i] == key)
                return true;
            if (FSlots[i] == 0) {
                FSlots[i] = key;
                return false;
            }
        }
    }

    bool Contains(std::uint64_t key) const
    {
        if (FSlots.empty())
            return false;
        for (std::size_t i = Slot(key);; i = (i + 1) & (FSlots.size() - 1)) {
            if (FSlots[i] == key)
                return true;
            if (FSlots[i] == 0)
                return false;
        }
    }

  private:
    // Fibonacci hashing: the high bits of the product spread keys that differ only in low bits,
    // as the addresses of records do.
    std::size_t Slot(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> FShift);
    }

    std::vector<std::uint64_t> FSlots; // 0 marks a free slot
    int FShift = 60;
};
