// RSA private key files: plain or password-protected "RSA PRIVATE KEY" PEM read and written through the PKI
// library. Decoded keys go back with CRYPT_PKEY_free; every buffer that held a key is wiped before release.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../encrypt/crypt_internal.h"
#include "commonlib/kelto_crypt.h"
#include "kelto_os_file.h"
#include "sec_common.h"
#include "sec_pem.h"
#include "sec_pkey.h"
#include "sec_sys.h"
#include "tamsec_osal.h"

namespace {

// The whole key file, NUL-terminated (the reader adds two zero bytes); wiped when it goes.
class KeyFile {
public:
    ~KeyFile() {
        if (data_ != nullptr) {
            tamsec_cleanseData(data_, static_cast<size_t>(length_) + 2);
            tamsec_free(data_);
        }
    }
    // True when the file exists and was read; false after logging.
    bool read(const char* path) {
        if (ZORP_Access(path, F_OK) != 0) {
            encrypt_log("Error file not exist\n");
            return false;
        }
        length_ = SEC_readDERCodeFromFile(&data_, path);
        if (data_ == nullptr) {
            encrypt_log("Error SEC_readDERCodeFromFile failed\n");
            return false;
        }
        return true;
    }
    // The key of the file, opened with the password (null: none); null when it does not decode.
    SEC_PKEY_S* key(const char* password, uint32_t passwordLength) const {
        return static_cast<SEC_PKEY_S*>(
            PEM_decode(reinterpret_cast<const char*>(data_), PEM_OBJTYPE_RSA_PRIVATE_KEY, password, passwordLength));
    }
    bool plain() const {
        SEC_PKEY_S* found = key(nullptr, 0);
        CRYPT_PKEY_free(found);
        return found != nullptr;
    }

private:
    uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
};

// Writes the text to path, created (or cut back) with mode 0600; the bytes written.
size_t saveKeyFile(const char* text, size_t length, const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return 0;
    }
    // An existing file keeps its mode on open: narrow it before the key goes in.
    if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        close(fd);
        return 0;
    }
    size_t written = 0;
    while (written < length) {
        ssize_t n = write(fd, text + written, length - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        return 0;
    }
    return written;
}

}  // namespace

extern "C" uint32_t KELTO_Pkey_Plaintext_Check(const char* path, uint32_t* flag) {
    if (path == nullptr || flag == nullptr) {
        encrypt_log("Error params NULL\n");
        return KELTO_CRYPT_ERR_PARAM;
    }
    KeyFile file;
    if (!file.read(path)) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    *flag = file.plain() ? 1 : 0;
    return 0;
}

extern "C" uint32_t KELTO_Pkey_Ciphertext_Passwd_Check(const char* path, const char* password, uint32_t passwordLength,
                                                       uint32_t* flag) {
    if (path == nullptr || password == nullptr || flag == nullptr) {
        encrypt_log("Error params NULL\n");
        return KELTO_CRYPT_ERR_PARAM;
    }
    KeyFile file;
    if (!file.read(path)) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    if (file.plain()) {
        encrypt_log("Error plaintext\n");
        return KELTO_CRYPT_ERR_PARAM;
    }
    SEC_PKEY_S* key = file.key(password, passwordLength);
    *flag = key != nullptr ? 1 : 0;
    CRYPT_PKEY_free(key);
    return 0;
}

extern "C" uint32_t KELTO_Pkey_Plaintext_Encode(const char* path, const char* password, uint32_t passwordLength,
                                                uint32_t index, const char* outPath) {
    if (path == nullptr || password == nullptr || outPath == nullptr) {
        encrypt_log("Error params NULL\n");
        return KELTO_CRYPT_ERR_PARAM;
    }
    KeyFile file;
    if (!file.read(path)) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    SEC_PKEY_S* key = file.key(nullptr, 0);
    if (key == nullptr) {
        encrypt_log("Error not plaintext\n");
        return KELTO_CRYPT_ERR_PARAM;
    }
    const uint32_t cipher = commonlib::cipherId(index);
    char* text = cipher != 0 ? PEM_encode(key, PEM_OBJTYPE_RSA_PRIVATE_KEY, PEM_PROCTYPE_ENCRYPTED, cipher, password,
                                          passwordLength)
                             : nullptr;
    CRYPT_PKEY_free(key);
    if (text == nullptr) {
        encrypt_log("Error PEM_encode failed enAlgId:%d, uiKeyLen:%d\n", static_cast<int>(index),
                    static_cast<int>(passwordLength));
        return KELTO_CRYPT_ERR_PARAM;
    }
    const size_t length = std::strlen(text);
    const size_t written = saveKeyFile(text, length, outPath);
    tamsec_cleanseData(text, length);
    tamsec_free(text);
    if (written < length) {
        encrypt_log("Error SEC_saveDERCodeToFile failed\n");
        return KELTO_CRYPT_ERR_PARAM;
    }
    return 0;
}
