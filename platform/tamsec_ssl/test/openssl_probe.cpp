// What this machine's OpenSSL offers, asked of OpenSSL itself: builds differ (some leave the finite-field DHE key
// exchange out), and the layer leaves out what OpenSSL will not offer. Apart from the layer's header, whose names
// are not OpenSSL's.
#include <openssl/err.h>
#include <openssl/ssl.h>

bool OpenSslOffers(const char* name) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    const bool offered = ctx != nullptr && SSL_CTX_set_cipher_list(ctx, name) == 1;
    SSL_CTX_free(ctx);
    ERR_clear_error();
    return offered;
}
