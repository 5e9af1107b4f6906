// The TLS library's client side over OpenSSL. The handles wrap OpenSSL's objects so that no OpenSSL type reaches
// callers; certificates cross between this system's codec and OpenSSL as DER.
#include "tamsec_ssl/tamsec_ssl.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <signal.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "tamsec_osal.h"

// Runs TLS client connections on OpenSSL behind opaque handles. A context is set up first, then
// connections are made from it, given a socket and names, driven through the handshake, used for
// data and shut down. Calls that drive the engine sit between beginCall and endCall, which empty
// the thread's error queue and afterwards note its newest entry without removing anything;
// SSL_getError depends on those entries still being queued. Contexts, stores and connections are
// small wrapper objects, while a session handle is OpenSSL's own pointer under another type. The
// key-usage switch is shared by the whole process and is read by the verify callback during
// handshakes.
struct TAMSEC_SSL_METHOD_S {
    const SSL_METHOD* method;
};

// Borrows the store of the context it is embedded in and holds no reference, so a store handle
// ends with its context.
struct TAMSEC_X509_STORE_S {
    X509_STORE* store;
};

// OpenSSL keeps a raw pointer to the characters of password, so an object of this type must stay
// where it was allocated and must not be copied or moved.
struct TAMSEC_SSL_CTX_S {
    SSL_CTX* ctx = nullptr;
    std::string password;
    // The option word as last set, not the versions in force; applyVersions must run after each
    // change to carry it over to OpenSSL.
    long options = 0;
    TAMSEC_X509_STORE_S store{};
};

struct TAMSEC_SSL_S {
    SSL* ssl = nullptr;
};

namespace {

// The last OpenSSL error of this thread's last engine call; every such call starts from an empty queue.
thread_local unsigned long t_lastError = 0;
// Atomic because one thread may set it while others are in handshakes; verifyCallback loads it
// afresh for each certificate reported to it.
std::atomic<int> g_caKeyUsageMandatory{0};
std::atomic<TAMSEC_SSL_LOCKING_CB> g_lockingCallback{nullptr};
std::atomic<TAMSEC_SSL_ID_CB> g_idCallback{nullptr};

// SSL_get_error also looks at the queue, so an entry left by an earlier call could make a harmless
// "want read" look like a failure.
void beginCall() {
    ERR_clear_error();
    t_lastError = 0;
}

// Peeks instead of popping: the entries must stay queued for SSL_getError. When several are
// queued, the newest is the one kept.
void endCall() { t_lastError = ERR_peek_last_error(); }

// Sessions have no wrapper object, so the handle is just the pointer cast, and reference counts
// are OpenSSL's own.
SSL_SESSION* native(TAMSEC_SSL_SESSION_S* session) { return reinterpret_cast<SSL_SESSION*>(session); }

// Every CA of the chain (depth above 0) must say it may sign certificates when the mandatory check is on;
// OpenSSL itself only checks a key usage that is present.
int verifyCallback(int ok, X509_STORE_CTX* storeCtx) {
    // A failure OpenSSL has already found is passed on unchanged, so this callback can add a
    // refusal but does not lift one. Depth 0 is the server's own certificate, which the CA rule
    // does not concern.
    if (ok != 1 || g_caKeyUsageMandatory.load() == 0 || X509_STORE_CTX_get_error_depth(storeCtx) == 0) {
        return ok;
    }
    X509* cert = X509_STORE_CTX_get_current_cert(storeCtx);
    if (cert != nullptr && (X509_get_extension_flags(cert) & EXFLAG_KUSAGE) == 0) {
        // Without an error set here, SSL_getVerifyResult would not show why the chain was refused.
        // The 0 returned next ends the handshake in verify mode 1; in mode 0 the handshake goes
        // on.
        X509_STORE_CTX_set_error(storeCtx, X509_V_ERR_KEYUSAGE_NO_CERTSIGN);
        return 0;
    }
    return ok;
}

// The option word names protocols switched off; OpenSSL takes a range. TLS 1.2 stands for itself and 1.3.
void applyVersions(TAMSEC_SSL_CTX_S* ctx) {
    struct Row {
        int version;
        unsigned long offBit;
    };
    // Rows must stay in ascending version order, since the first allowed row gives the lowest
    // version and the last one the highest. SSLv2 has no row, so its bit has no effect on the
    // range.
    static const Row rows[] = {{SSL3_VERSION, TAMSEC_SSL_OP_NO_SSLv3},
                               {TLS1_VERSION, TAMSEC_SSL_OP_NO_TLSv1},
                               {TLS1_1_VERSION, TAMSEC_SSL_OP_NO_TLSv1_1},
                               {TLS1_2_VERSION, TAMSEC_SSL_OP_NO_TLSv1_2}};
    int lowest = 0;
    int highest = 0;
    for (const Row& row : rows) {
        // With the word 0x87000000 set by SSL_ctxNew, just the TLS 1.2 row passes, so the range
        // becomes TLS 1.2 to 1.3. With 0x03000400 the TLS 1.0 and 1.1 rows pass, and the range
        // ends at 1.1 without TLS 1.3.
        if ((static_cast<unsigned long>(ctx->options) & row.offBit) == 0) {
            if (lowest == 0) {
                lowest = row.version;
            }
            highest = row.version;
        }
    }
    if (lowest == 0) {
        // Nothing allowed: an empty range, so every handshake fails with "no protocols available".
        SSL_CTX_set_min_proto_version(ctx->ctx, TLS1_3_VERSION);
        SSL_CTX_set_max_proto_version(ctx->ctx, TLS1_2_VERSION);
        return;
    }
    SSL_CTX_set_min_proto_version(ctx->ctx, lowest);
    SSL_CTX_set_max_proto_version(ctx->ctx, highest == TLS1_2_VERSION ? TLS1_3_VERSION : highest);
}

// Takes over both certificates: on success they belong to the result, and on failure they are
// released here, so callers return the outcome without any clean-up of their own.
X509_CERT_EXTENDED_S* makeExtended(X509_CERT_S* copy, X509* x509) {
    auto* extended = new (std::nothrow) X509_CERT_EXTENDED_S{copy, x509};
    if (extended == nullptr) {
        X509_freeCert(copy);
        X509_free(x509);
    }
    return extended;
}

// Transport threads may still be in a handshake while the process exits: OpenSSL's own clean-up at exit would
// free its locks under them. Asked for when the library loads, before anything else can start OpenSSL.
__attribute__((constructor)) void KeepOpenSslUntilTheEnd() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace

extern "C" {

int SSL_libraryInit(void) {
    // OpenSSL writes to sockets with write(): a peer that has gone would end the process with SIGPIPE. Left
    // alone when the program has chosen a handler of its own.
    struct sigaction current {};
    // Passing a null new action only queries the current one, so a handler chosen by the program
    // is not disturbed even for a moment.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
    }
    return OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                            nullptr) == 1
               ? 1
               : 0;
}

unsigned long SSL_getLastError(void) { return t_lastError; }

void SSL_errorText(unsigned long code, char* buffer, size_t size) {
    if (buffer != nullptr && size > 0) {
        ERR_error_string_n(code, buffer, size);
    }
}

void SSL_setLockingCallback(TAMSEC_SSL_LOCKING_CB callback) { g_lockingCallback.store(callback); }

void SSL_setIdCallback(TAMSEC_SSL_ID_CB callback) { g_idCallback.store(callback); }

// A refused value leaves the current setting as it was.
int SSL_setCAKeyUsageMandatoryCheck(int flag) {
    if (flag != 0 && flag != 1) {
        return -1;
    }
    g_caKeyUsageMandatory.store(flag);
    return 0;
}

const TAMSEC_SSL_METHOD_S* SSL_clientMethod(void) {
    // Built once, on the first call; later calls return the same address, so the handle may be
    // compared or kept freely.
    static const TAMSEC_SSL_METHOD_S client{TLS_client_method()};
    return client.method != nullptr ? &client : nullptr;
}

TAMSEC_SSL_CTX_S* SSL_ctxNew(const TAMSEC_SSL_METHOD_S* method) {
    if (method == nullptr) {
        return nullptr;
    }
    auto* ctx = new (std::nothrow) TAMSEC_SSL_CTX_S;
    if (ctx == nullptr) {
        return nullptr;
    }
    beginCall();
    ctx->ctx = SSL_CTX_new(method->method);
    // Recorded before the failure check, so that SSL_getLastError can still explain a null result
    // after the wrapper is gone.
    endCall();
    if (ctx->ctx == nullptr) {
        delete ctx;
        return nullptr;
    }
    // Without the moving-buffer mode, OpenSSL refuses a repeated write whose buffer address
    // differs from the first attempt.
    SSL_CTX_set_mode(ctx->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(ctx->ctx, SSL_VERIFY_NONE, verifyCallback);
    SSL_CTX_set_verify_depth(ctx->ctx, 10);
    // No reference is taken: SSL_CTX_free releases the store together with the context.
    ctx->store.store = SSL_CTX_get_cert_store(ctx->ctx);
    ctx->options = static_cast<long>(TAMSEC_SSL_OP_NO_SSLv2 | TAMSEC_SSL_OP_NO_SSLv3 | TAMSEC_SSL_OP_NO_TLSv1 |
                                     TAMSEC_SSL_OP_NO_TLSv1_1);
    applyVersions(ctx);
    return ctx;
}

void SSL_ctxFree(TAMSEC_SSL_CTX_S* ctx) {
    if (ctx == nullptr) {
        return;
    }
    // Must come before the delete, which would release the characters without wiping them.
    OPENSSL_cleanse(ctx->password.data(), ctx->password.size());
    SSL_CTX_free(ctx->ctx);
    delete ctx;
}

// The old password is wiped before the assignment, because a longer one may move the string to new
// storage and release the old characters as they are. For the same reason the pointer is handed to
// OpenSSL again after each assignment. Call this before loading an encrypted key.
int SSL_ctxSetDefaultPasswd_cb(TAMSEC_SSL_CTX_S* ctx, const char* password) {
    if (ctx == nullptr || password == nullptr) {
        return 0;
    }
    try {
        OPENSSL_cleanse(ctx->password.data(), ctx->password.size());
        ctx->password.assign(password);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // OpenSSL's default callback copies the user data as the password.
    SSL_CTX_set_default_passwd_cb_userdata(ctx->ctx, ctx->password.data());
    return 1;
}

const char* SSL_ctxGetDefaultPasswd(const TAMSEC_SSL_CTX_S* ctx) {
    // An empty password is reported as none.
    return ctx == nullptr || ctx->password.empty() ? nullptr : ctx->password.c_str();
}

int SSL_ctxUseCertificateChainFile(TAMSEC_SSL_CTX_S* ctx, const char* path) {
    if (ctx == nullptr || path == nullptr) {
        return -1;
    }
    beginCall();
    const int result = SSL_CTX_use_certificate_chain_file(ctx->ctx, path);
    endCall();
    return result == 1 ? 1 : 0;
}

// Load the certificate chain first: while the context has no certificate the match check is
// skipped, and 1 then says just that the key was loaded.
int SSL_ctxUsePrivateKeyFile(TAMSEC_SSL_CTX_S* ctx, const char* path, int type) {
    if (ctx == nullptr || path == nullptr || (type != 1 && type != 2)) {
        return -1;
    }
    beginCall();
    int result = SSL_CTX_use_PrivateKey_file(ctx->ctx, path, type == 1 ? SSL_FILETYPE_PEM : SSL_FILETYPE_ASN1);
    // A key that does not belong to the chain's certificate is refused here, not at the first handshake.
    if (result == 1 && SSL_CTX_get0_certificate(ctx->ctx) != nullptr) {
        result = SSL_CTX_check_private_key(ctx->ctx);
    }
    endCall();
    return result == 1 ? 1 : 0;
}

int SSL_ctxSetVerify(TAMSEC_SSL_CTX_S* ctx, int mode, void* callback) {
    if (ctx == nullptr || callback != nullptr || (mode != 0 && mode != 1)) {
        return 0;
    }
    // SSL_new copies the verify mode, so a change here reaches connections made afterwards, not
    // existing ones.
    SSL_CTX_set_verify(ctx->ctx, mode == 1 ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, verifyCallback);
    return 1;
}

void SSL_ctxSetVerifyDepth(TAMSEC_SSL_CTX_S* ctx, int depth) {
    if (ctx != nullptr) {
        SSL_CTX_set_verify_depth(ctx->ctx, depth < 0 ? 0 : depth);
    }
}

// Sorts the numbers into two name lists, because OpenSSL configures TLS 1.3 suites separately from
// the earlier ones. The caller's order is kept within each list.
int SSL_ctxSetCipherList(TAMSEC_SSL_CTX_S* ctx, const uint32_t* suites, uint32_t count) {
    if (ctx == nullptr || (suites == nullptr && count != 0)) {
        return 0;
    }
    beginCall();
    // A throwaway connection serves for looking up suites and trying out names, so the context's
    // own list stays untouched until the names are known to work.
    SSL* probe = SSL_new(ctx->ctx);
    if (probe == nullptr) {
        endCall();
        return 0;
    }
    std::string tls12;
    std::string tls13;
    for (uint32_t i = 0; i < count; ++i) {
        // Numbers without the 0x0300 upper half are skipped, not treated as an error.
        if ((suites[i] & 0xFFFF0000u) != 0x03000000u) {
            continue;
        }
        // High byte first, as in the TLS handshake: 0x0300C02F gives C0 2F.
        const unsigned char bytes[2] = {static_cast<unsigned char>(suites[i] >> 8),
                                        static_cast<unsigned char>(suites[i])};
        const SSL_CIPHER* cipher = SSL_CIPHER_find(probe, bytes);
        if (cipher == nullptr) {
            continue;
        }
        // The high byte of the suite number decides: 0x1301 goes to the TLS 1.3 list, 0xC02F to
        // the other.
        std::string& list = (SSL_CIPHER_get_protocol_id(cipher) >> 8) == 0x13 ? tls13 : tls12;
        // Each name alone must be usable here, so that one unusable suite does not take the others down.
        if (&list == &tls12 && SSL_set_cipher_list(probe, SSL_CIPHER_get_name(cipher)) != 1) {
            continue;
        }
        list += list.empty() ? "" : ":";
        list += SSL_CIPHER_get_name(cipher);
    }
    SSL_free(probe);
    // Drops errors left by names the probe refused; otherwise SSL_getLastError could report one
    // although the context accepted the rest.
    ERR_clear_error();
    int taken = 0;
    // An empty list is not passed on, as OpenSSL would treat it as an error. Success with either
    // list is enough for 1.
    if (!tls12.empty() && SSL_CTX_set_cipher_list(ctx->ctx, tls12.c_str()) == 1) {
        taken = 1;
    }
    if (!tls13.empty() && SSL_CTX_set_ciphersuites(ctx->ctx, tls13.c_str()) == 1) {
        taken = 1;
    }
    endCall();
    return taken;
}

long SSL_ctxCtrl(TAMSEC_SSL_CTX_S* ctx, int command, long value, void* arg) {
    if (ctx == nullptr || command != TAMSEC_SSL_CTRL_OPTIONS || arg != nullptr) {
        return 0;
    }
    // Replaces the whole word instead of adding bits: value 0 allows everything from SSLv3 up to
    // TLS 1.3, as far as OpenSSL permits.
    ctx->options = value;
    applyVersions(ctx);
    return ctx->options;
}

void TAMSEC_SSL_ctxEnableTLS12(TAMSEC_SSL_CTX_S* ctx) {
    if (ctx != nullptr) {
        // The bits of the older protocols keep their state, so with SSL_ctxNew's defaults the
        // range is TLS 1.2 to 1.3.
        ctx->options = static_cast<long>(static_cast<unsigned long>(ctx->options) & ~TAMSEC_SSL_OP_NO_TLSv1_2);
        applyVersions(ctx);
    }
}

TAMSEC_X509_STORE_S* SSL_ctxGetCertStore(TAMSEC_SSL_CTX_S* ctx) { return ctx == nullptr ? nullptr : &ctx->store; }

// Goes through DER because the two certificate forms share no memory layout. OpenSSL's form is
// made first, so a certificate it cannot parse is refused before the other copy is taken.
X509_CERT_EXTENDED_S* X509_createCertExtnd(X509_CERT_S* cert) {
    if (cert == nullptr) {
        return nullptr;
    }
    uint32_t length = 0;
    uint8_t* der = X509_encodeCert(cert, &length);
    if (der == nullptr) {
        return nullptr;
    }
    // d2i_X509 moves the pointer it is given past the bytes it read, so a second pointer is used
    // and der stays valid for freeing.
    const unsigned char* cursor = der;
    beginCall();
    X509* x509 = d2i_X509(nullptr, &cursor, static_cast<long>(length));
    endCall();
    tamsec_free(der);
    if (x509 == nullptr) {
        return nullptr;
    }
    X509_CERT_S* copy = SEC_dupCertificate(cert);
    if (copy == nullptr) {
        X509_free(x509);
        return nullptr;
    }
    return makeExtended(copy, x509);
}

// Searches the store for an equal certificate before adding. The cost grows with the number of
// objects held, on each call.
int X509_storeAddCert(TAMSEC_X509_STORE_S* store, X509_CERT_EXTENDED_S* cert) {
    if (store == nullptr || store->store == nullptr || cert == nullptr || cert->pvNative == nullptr) {
        return 0;
    }
    X509* x509 = static_cast<X509*>(cert->pvNative);
    // OpenSSL accepts a repeated certificate silently; callers tell the two apart.
    int present = 0;
    X509_STORE_lock(store->store);
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store->store);
    for (int i = 0; i < sk_X509_OBJECT_num(objects) && present == 0; ++i) {
        // The store can also hold revocation lists; for those this gives null and the entry is
        // passed over.
        X509* held = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        present = held != nullptr && X509_cmp(held, x509) == 0 ? 1 : 0;
    }
    // Must be released before the add below, because X509_STORE_add_cert takes the same lock
    // itself.
    X509_STORE_unlock(store->store);
    if (present != 0) {
        return -1;
    }
    beginCall();
    const int result = X509_STORE_add_cert(store->store, x509);
    endCall();
    return result == 1 ? 1 : 0;
}

void X509_freeCertExtended(X509_CERT_EXTENDED_S* cert) {
    if (cert == nullptr) {
        return;
    }
    // Each form goes back to the library it came from; the two are counted separately.
    X509_freeCert(cert->pstCert);
    X509_free(static_cast<X509*>(cert->pvNative));
    delete cert;
}

TAMSEC_SSL_S* TAMSEC_SSL_new(TAMSEC_SSL_CTX_S* ctx) {
    if (ctx == nullptr) {
        return nullptr;
    }
    auto* ssl = new (std::nothrow) TAMSEC_SSL_S;
    if (ssl == nullptr) {
        return nullptr;
    }
    beginCall();
    // SSL_new takes its own reference to the OpenSSL context, which is why the context wrapper may
    // be freed while connections live on.
    ssl->ssl = SSL_new(ctx->ctx);
    endCall();
    if (ssl->ssl == nullptr) {
        delete ssl;
        return nullptr;
    }
    // Fixes the client role, so that a read or write made before TAMSEC_SSL_connect would know
    // which side of the handshake to run.
    SSL_set_connect_state(ssl->ssl);
    return ssl;
}

void TAMSEC_SSL_free(TAMSEC_SSL_S* ssl) {
    if (ssl != nullptr) {
        SSL_free(ssl->ssl);
        delete ssl;
    }
}

int SSL_setSockId(TAMSEC_SSL_S* ssl, int socket) {
    if (ssl == nullptr || socket < 0) {
        return 0;
    }
    beginCall();
    // SSL_set_fd does not hand over the descriptor: TAMSEC_SSL_free leaves the socket open and the
    // caller closes it.
    const int result = SSL_set_fd(ssl->ssl, socket);
    endCall();
    return result == 1 ? 1 : 0;
}

int SSL_setServerName(TAMSEC_SSL_S* ssl, const char* hostName) {
    if (ssl == nullptr || hostName == nullptr || hostName[0] == '\0') {
        return 0;
    }
    beginCall();
    const long result = SSL_set_tlsext_host_name(ssl->ssl, hostName);
    endCall();
    return result == 1 ? 1 : 0;
}

// Sets what the certificate is matched against, separately from SSL_setServerName, which sets what
// is sent to the server. Both must be done before the handshake.
int SSL_setVerifyName(TAMSEC_SSL_S* ssl, const char* hostOrAddress) {
    if (ssl == nullptr || hostOrAddress == nullptr || hostOrAddress[0] == '\0') {
        return 0;
    }
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl->ssl);
    beginCall();
    // An address literal is checked against the certificate's IP addresses, anything else as a DNS name.
    int result = X509_VERIFY_PARAM_set1_ip_asc(param, hostOrAddress);
    if (result != 1) {
        ERR_clear_error();
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        result = X509_VERIFY_PARAM_set1_host(param, hostOrAddress, 0);
    }
    endCall();
    return result == 1 ? 1 : 0;
}

int SSL_setSession(TAMSEC_SSL_S* ssl, TAMSEC_SSL_SESSION_S* session) {
    if (ssl == nullptr || session == nullptr) {
        return 0;
    }
    beginCall();
    // OpenSSL takes its own reference, so the caller may release its own afterwards. The session
    // must be set before the handshake begins.
    const int result = SSL_set_session(ssl->ssl, native(session));
    endCall();
    return result == 1 ? 1 : 0;
}

int TAMSEC_SSL_state(const TAMSEC_SSL_S* ssl) {
    if (ssl == nullptr) {
        return -1;
    }
    return SSL_is_init_finished(ssl->ssl) ? TAMSEC_SSL_ST_OK : 1;
}

// On a non-blocking socket this is repeated: when SSL_getError gives 2 or 3, wait until the socket
// is readable or writable and call again.
int TAMSEC_SSL_connect(TAMSEC_SSL_S* ssl) {
    if (ssl == nullptr) {
        return -1;
    }
    beginCall();
    const int result = SSL_connect(ssl->ssl);
    endCall();
    return result;
}

// Does not go through beginCall, which would erase the very entries it has to inspect. Another
// engine call on the same thread, even for a different connection, also replaces them.
int SSL_getError(const TAMSEC_SSL_S* ssl, int result) {
    if (ssl == nullptr) {
        return TAMSEC_SSL_ERROR_SSL;
    }
    const int error = SSL_get_error(ssl->ssl, result);
    // An end of the stream without the close alert is told apart from other failures: callers that accept an
    // unclean end may take it as a close.
    const unsigned long queued = ERR_peek_error();
#ifdef SSL_R_UNEXPECTED_EOF_WHILE_READING
    // The oldest queued entry is tested, the same one SSL_get_error goes by. The check must
    // precede the switch, where this case would become a plain protocol failure.
    if (error == SSL_ERROR_SSL && ERR_GET_LIB(queued) == ERR_LIB_SSL &&
        ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        return TAMSEC_SSL_ERROR_EOF;
    }
#endif
    // The other form of an unclean end: result 0 with nothing queued. A result of -1 stays a
    // socket error.
    if (error == SSL_ERROR_SYSCALL && result == 0 && queued == 0) {
        return TAMSEC_SSL_ERROR_EOF;
    }
    switch (error) {
    case SSL_ERROR_NONE:
        return TAMSEC_SSL_ERROR_NONE;
    case SSL_ERROR_WANT_READ:
        return TAMSEC_SSL_ERROR_WANT_READ;
    case SSL_ERROR_WANT_WRITE:
        return TAMSEC_SSL_ERROR_WANT_WRITE;
    case SSL_ERROR_WANT_X509_LOOKUP:
        return TAMSEC_SSL_ERROR_WANT_X509_LOOKUP;
    case SSL_ERROR_SYSCALL:
        return TAMSEC_SSL_ERROR_SYSCALL;
    case SSL_ERROR_ZERO_RETURN:
        return TAMSEC_SSL_ERROR_ZERO_RETURN;
    default:
        return TAMSEC_SSL_ERROR_SSL;
    }
}

int TAMSEC_SSL_read(TAMSEC_SSL_S* ssl, void* buffer, int length) {
    if (ssl == nullptr || buffer == nullptr || length < 0) {
        return -1;
    }
    beginCall();
    const int result = SSL_read(ssl->ssl, buffer, length);
    endCall();
    return result;
}

int TAMSEC_SSL_write(TAMSEC_SSL_S* ssl, const void* buffer, int length) {
    if (ssl == nullptr || buffer == nullptr || length < 0) {
        return -1;
    }
    beginCall();
    // After a 2 or 3 from SSL_getError, the repeat must offer the same bytes and at least the same
    // length, since OpenSSL may already have encrypted part of them.
    const int result = SSL_write(ssl->ssl, buffer, length);
    endCall();
    return result;
}

int TAMSEC_SSL_peek(TAMSEC_SSL_S* ssl, void* buffer, int length) {
    if (ssl == nullptr || buffer == nullptr || length < 0) {
        return -1;
    }
    beginCall();
    const int result = SSL_peek(ssl->ssl, buffer, length);
    endCall();
    return result;
}

// Check this before waiting on the socket: one TLS record may hold more than the last read took,
// and the rest no longer makes the socket readable.
int TAMSEC_SSL_pending(const TAMSEC_SSL_S* ssl) { return ssl == nullptr ? 0 : SSL_pending(ssl->ssl); }

int TAMSEC_SSL_shutdown(TAMSEC_SSL_S* ssl) {
    if (ssl == nullptr) {
        return -1;
    }
    beginCall();
    // 0 means the alert went out but the peer's has not arrived; 1 means both were exchanged.
    const int result = SSL_shutdown(ssl->ssl);
    endCall();
    return result;
}

long SSL_getVerifyResult(const TAMSEC_SSL_S* ssl) {
    return ssl == nullptr ? X509_V_ERR_APPLICATION_VERIFICATION : SSL_get_verify_result(ssl->ssl);
}

X509_CERT_EXTENDED_S* SSL_getPeerCertificate(const TAMSEC_SSL_S* ssl) {
    if (ssl == nullptr) {
        return nullptr;
    }
    // The get1 form gives a reference of its own, which passes to the result or is freed when
    // decoding fails, so the copy outlives the connection.
    X509* x509 = SSL_get1_peer_certificate(ssl->ssl);
    if (x509 == nullptr) {
        return nullptr;
    }
    unsigned char* der = nullptr;
    // With a null output pointer i2d_X509 allocates the buffer itself, hence OPENSSL_free below
    // and not tamsec_free. On failure cert stays null and the call ends in the null return.
    const int length = i2d_X509(x509, &der);
    X509_CERT_S* cert = nullptr;
    if (length > 0) {
        uint32_t used = 0;
        cert = X509_decodeCert(der, static_cast<uint32_t>(length), &used);
    }
    OPENSSL_free(der);
    if (cert == nullptr) {
        X509_free(x509);
        return nullptr;
    }
    return makeExtended(cert, x509);
}

TAMSEC_SSL_SESSION_S* SSL_getSession(const TAMSEC_SSL_S* ssl) {
    // In TLS 1.3 the server sends its tickets after the handshake, so a session taken right after
    // connecting may not be resumable yet.
    return ssl == nullptr ? nullptr : reinterpret_cast<TAMSEC_SSL_SESSION_S*>(SSL_get_session(ssl->ssl));
}

int SSL_sessionReused(const TAMSEC_SSL_S* ssl) { return ssl != nullptr && SSL_session_reused(ssl->ssl) == 1 ? 1 : 0; }

int SSL_sessionUpRef(TAMSEC_SSL_SESSION_S* session) {
    return session != nullptr && SSL_SESSION_up_ref(native(session)) == 1 ? 1 : 0;
}

void SSL_sessionFree(TAMSEC_SSL_SESSION_S* session) {
    if (session != nullptr) {
        SSL_SESSION_free(native(session));
    }
}

const char* SSL_getVersionName(const TAMSEC_SSL_S* ssl) {
    // During the handshake OpenSSL may already name a version that is not settled, so nothing is
    // reported until it is finished.
    if (ssl == nullptr || !SSL_is_init_finished(ssl->ssl)) {
        return "";
    }
    return SSL_get_version(ssl->ssl);
}

uint32_t SSL_getCipherId(const TAMSEC_SSL_S* ssl) {
    const SSL_CIPHER* cipher = ssl == nullptr ? nullptr : SSL_get_current_cipher(ssl->ssl);
    // Gives the same form that SSL_ctxSetCipherList accepts: suite 0x1301 becomes 0x03001301.
    return cipher == nullptr ? 0 : 0x03000000u | SSL_CIPHER_get_protocol_id(cipher);
}

}  // extern "C"
