// The password cipher steps behind the encrypted records.
#pragma once

#include <cstdint>

#include "httptrans/kelto_http_pwd.h"

// Draws a fresh key and IV into out and encrypts length bytes of text (at most 287). 0; 1 too long or a null
// argument; else the random generator's or cipher's code.
uint32_t http_encrypt(const char* text, uint32_t length, kelto_http_enc_pwd* out);
// Decrypts into text when the plain length is below *size (NUL-terminated; *size = length): 0. 1 when it does not
// fit or on a null argument (nothing written); else the cipher's code. The temporary plain copy is wiped.
uint32_t http_decrypt(const kelto_http_enc_pwd* in, char* text, uint32_t* size);
