// The program's 16-bit float table stands in for Imath's: every entry must
// hold the same bits as the table in Imath's own library.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#if TSL5_DEFERRED_DECODERS

extern "C" const uint32_t* const imath_half_to_float_table;

namespace {

TEST(HalfFloats, EveryEntryHasImathsBits) {
    void* imath = dlopen("libImath-3_1.so.29", RTLD_NOW | RTLD_LOCAL);
    if (imath == nullptr) GTEST_SKIP() << "Imath's library is not installed: " << dlerror();
    auto* theirs = static_cast<const uint32_t* const*>(dlsym(imath, "imath_half_to_float_table"));
    ASSERT_NE(theirs, nullptr);
    for (uint32_t half = 0; half < 65536; ++half) {
        ASSERT_EQ(imath_half_to_float_table[half], (*theirs)[half]) << "half 0x" << std::hex << half;
    }
    dlclose(imath);
}

}  // namespace

#endif
