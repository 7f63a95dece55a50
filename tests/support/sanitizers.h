// Whether this build runs under AddressSanitizer. GCC says so with __SANITIZE_ADDRESS__, Clang
// only through __has_feature; a test that depends on it asks here, whichever compiled it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PIKO_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIKO_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace piko::test {

#if defined(PIKO_TEST_ADDRESS_SANITIZER)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace piko::test
