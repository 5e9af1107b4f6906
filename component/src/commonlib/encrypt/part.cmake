# The cipher, digest, key and random facilities call the security family; their tests check the results against
# OpenSSL, which only the test program links.
list(APPEND commonlib_links tamsec_crypto tamsec_movra tamsec_osal)
find_package(OpenSSL REQUIRED)
list(APPEND commonlib_test_links OpenSSL::Crypto)
