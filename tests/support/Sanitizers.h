// Whether the tests run under the address sanitizer (make sanitize): its
// allocator, and its slower writes, are not those of a release build.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DULVO_TESTS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DULVO_TESTS_UNDER_ASAN 1
#endif
